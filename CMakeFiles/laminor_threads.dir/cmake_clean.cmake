file(REMOVE_RECURSE
  "CMakeFiles/laminor_threads.dir/platform/threads_common.cpp.o"
  "CMakeFiles/laminor_threads.dir/platform/threads_common.cpp.o.d"
  "CMakeFiles/laminor_threads.dir/platform/threads_posix.cpp.o"
  "CMakeFiles/laminor_threads.dir/platform/threads_posix.cpp.o.d"
  "liblaminor_threads.a"
  "liblaminor_threads.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/laminor_threads.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
