file(REMOVE_RECURSE
  "CMakeFiles/laminor_bench.dir/bench_inputs.cpp.o"
  "CMakeFiles/laminor_bench.dir/bench_inputs.cpp.o.d"
  "CMakeFiles/laminor_bench.dir/channel_bench.cpp.o"
  "CMakeFiles/laminor_bench.dir/channel_bench.cpp.o.d"
  "CMakeFiles/laminor_bench.dir/heap_counter.cpp.o"
  "CMakeFiles/laminor_bench.dir/heap_counter.cpp.o.d"
  "CMakeFiles/laminor_bench.dir/module_read.cpp.o"
  "CMakeFiles/laminor_bench.dir/module_read.cpp.o.d"
  "CMakeFiles/laminor_bench.dir/picture_content.cpp.o"
  "CMakeFiles/laminor_bench.dir/picture_content.cpp.o.d"
  "CMakeFiles/laminor_bench.dir/read_bench.cpp.o"
  "CMakeFiles/laminor_bench.dir/read_bench.cpp.o.d"
  "CMakeFiles/laminor_bench.dir/zip_bench.cpp.o"
  "CMakeFiles/laminor_bench.dir/zip_bench.cpp.o.d"
  "laminor_bench"
  "laminor_bench.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/laminor_bench.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
