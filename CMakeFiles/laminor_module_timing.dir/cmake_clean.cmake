file(REMOVE_RECURSE
  "CMakeFiles/laminor_module_timing.dir/bench/module_timing.cpp.o"
  "CMakeFiles/laminor_module_timing.dir/bench/module_timing.cpp.o.d"
  "laminor_module_timing"
  "laminor_module_timing.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/laminor_module_timing.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
