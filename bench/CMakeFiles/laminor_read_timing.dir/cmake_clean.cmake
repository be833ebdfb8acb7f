file(REMOVE_RECURSE
  "CMakeFiles/laminor_read_timing.dir/bench_inputs.cpp.o"
  "CMakeFiles/laminor_read_timing.dir/bench_inputs.cpp.o.d"
  "CMakeFiles/laminor_read_timing.dir/heap_counter.cpp.o"
  "CMakeFiles/laminor_read_timing.dir/heap_counter.cpp.o.d"
  "CMakeFiles/laminor_read_timing.dir/read_timing.cpp.o"
  "CMakeFiles/laminor_read_timing.dir/read_timing.cpp.o.d"
  "laminor_read_timing"
  "laminor_read_timing.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/laminor_read_timing.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
