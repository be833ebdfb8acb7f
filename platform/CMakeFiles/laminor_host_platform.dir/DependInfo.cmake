
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/platform/dialog_watch_posix.cpp" "platform/CMakeFiles/laminor_host_platform.dir/dialog_watch_posix.cpp.o" "gcc" "platform/CMakeFiles/laminor_host_platform.dir/dialog_watch_posix.cpp.o.d"
  "/work/main/platform/host_files_posix.cpp" "platform/CMakeFiles/laminor_host_platform.dir/host_files_posix.cpp.o" "gcc" "platform/CMakeFiles/laminor_host_platform.dir/host_files_posix.cpp.o.d"
  "/work/main/platform/host_paths.cpp" "platform/CMakeFiles/laminor_host_platform.dir/host_paths.cpp.o" "gcc" "platform/CMakeFiles/laminor_host_platform.dir/host_paths.cpp.o.d"
  "/work/main/platform/module_aids.cpp" "platform/CMakeFiles/laminor_host_platform.dir/module_aids.cpp.o" "gcc" "platform/CMakeFiles/laminor_host_platform.dir/module_aids.cpp.o.d"
  "/work/main/platform/module_loader_posix.cpp" "platform/CMakeFiles/laminor_host_platform.dir/module_loader_posix.cpp.o" "gcc" "platform/CMakeFiles/laminor_host_platform.dir/module_loader_posix.cpp.o.d"
  "/work/main/platform/scratch_file_posix.cpp" "platform/CMakeFiles/laminor_host_platform.dir/scratch_file_posix.cpp.o" "gcc" "platform/CMakeFiles/laminor_host_platform.dir/scratch_file_posix.cpp.o.d"
  "/work/main/platform/terminal_posix.cpp" "platform/CMakeFiles/laminor_host_platform.dir/terminal_posix.cpp.o" "gcc" "platform/CMakeFiles/laminor_host_platform.dir/terminal_posix.cpp.o.d"
  "/work/main/platform/worker_process_knob.cpp" "platform/CMakeFiles/laminor_host_platform.dir/worker_process_knob.cpp.o" "gcc" "platform/CMakeFiles/laminor_host_platform.dir/worker_process_knob.cpp.o.d"
  "/work/main/platform/worker_process_posix.cpp" "platform/CMakeFiles/laminor_host_platform.dir/worker_process_posix.cpp.o" "gcc" "platform/CMakeFiles/laminor_host_platform.dir/worker_process_posix.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/platform/CMakeFiles/winui.dir/DependInfo.cmake"
  "/work/main/CMakeFiles/laminor_threads.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
