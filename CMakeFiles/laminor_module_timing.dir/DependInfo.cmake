
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/bench/module_timing.cpp" "CMakeFiles/laminor_module_timing.dir/bench/module_timing.cpp.o" "gcc" "CMakeFiles/laminor_module_timing.dir/bench/module_timing.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/host/CMakeFiles/laminor_drive.dir/DependInfo.cmake"
  "/work/main/platform/CMakeFiles/laminor_host_platform.dir/DependInfo.cmake"
  "/work/main/platform/CMakeFiles/winui.dir/DependInfo.cmake"
  "/work/main/CMakeFiles/laminor_threads.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
