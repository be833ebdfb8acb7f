file(REMOVE_RECURSE
  "CMakeFiles/bench_psd_builder.dir/__/tests/support/psd_builder.cpp.o"
  "CMakeFiles/bench_psd_builder.dir/__/tests/support/psd_builder.cpp.o.d"
  "CMakeFiles/bench_psd_builder.dir/__/tests/support/test_io.cpp.o"
  "CMakeFiles/bench_psd_builder.dir/__/tests/support/test_io.cpp.o.d"
  "libbench_psd_builder.a"
  "libbench_psd_builder.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/bench_psd_builder.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
