file(REMOVE_RECURSE
  "CMakeFiles/laminor_host_platform.dir/dialog_watch_posix.cpp.o"
  "CMakeFiles/laminor_host_platform.dir/dialog_watch_posix.cpp.o.d"
  "CMakeFiles/laminor_host_platform.dir/host_files_posix.cpp.o"
  "CMakeFiles/laminor_host_platform.dir/host_files_posix.cpp.o.d"
  "CMakeFiles/laminor_host_platform.dir/host_paths.cpp.o"
  "CMakeFiles/laminor_host_platform.dir/host_paths.cpp.o.d"
  "CMakeFiles/laminor_host_platform.dir/module_aids.cpp.o"
  "CMakeFiles/laminor_host_platform.dir/module_aids.cpp.o.d"
  "CMakeFiles/laminor_host_platform.dir/module_loader_posix.cpp.o"
  "CMakeFiles/laminor_host_platform.dir/module_loader_posix.cpp.o.d"
  "CMakeFiles/laminor_host_platform.dir/scratch_file_posix.cpp.o"
  "CMakeFiles/laminor_host_platform.dir/scratch_file_posix.cpp.o.d"
  "CMakeFiles/laminor_host_platform.dir/terminal_posix.cpp.o"
  "CMakeFiles/laminor_host_platform.dir/terminal_posix.cpp.o.d"
  "CMakeFiles/laminor_host_platform.dir/worker_process_knob.cpp.o"
  "CMakeFiles/laminor_host_platform.dir/worker_process_knob.cpp.o.d"
  "CMakeFiles/laminor_host_platform.dir/worker_process_posix.cpp.o"
  "CMakeFiles/laminor_host_platform.dir/worker_process_posix.cpp.o.d"
  "liblaminor_host_platform.a"
  "liblaminor_host_platform.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/laminor_host_platform.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
