
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/bench/bench_inputs.cpp" "bench/CMakeFiles/laminor_bench.dir/bench_inputs.cpp.o" "gcc" "bench/CMakeFiles/laminor_bench.dir/bench_inputs.cpp.o.d"
  "/work/main/bench/channel_bench.cpp" "bench/CMakeFiles/laminor_bench.dir/channel_bench.cpp.o" "gcc" "bench/CMakeFiles/laminor_bench.dir/channel_bench.cpp.o.d"
  "/work/main/bench/heap_counter.cpp" "bench/CMakeFiles/laminor_bench.dir/heap_counter.cpp.o" "gcc" "bench/CMakeFiles/laminor_bench.dir/heap_counter.cpp.o.d"
  "/work/main/bench/module_read.cpp" "bench/CMakeFiles/laminor_bench.dir/module_read.cpp.o" "gcc" "bench/CMakeFiles/laminor_bench.dir/module_read.cpp.o.d"
  "/work/main/bench/picture_content.cpp" "bench/CMakeFiles/laminor_bench.dir/picture_content.cpp.o" "gcc" "bench/CMakeFiles/laminor_bench.dir/picture_content.cpp.o.d"
  "/work/main/bench/read_bench.cpp" "bench/CMakeFiles/laminor_bench.dir/read_bench.cpp.o" "gcc" "bench/CMakeFiles/laminor_bench.dir/read_bench.cpp.o.d"
  "/work/main/bench/zip_bench.cpp" "bench/CMakeFiles/laminor_bench.dir/zip_bench.cpp.o" "gcc" "bench/CMakeFiles/laminor_bench.dir/zip_bench.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/CMakeFiles/laminor_core.dir/DependInfo.cmake"
  "/work/main/host/CMakeFiles/laminor_drive.dir/DependInfo.cmake"
  "/work/main/platform/CMakeFiles/laminor_host_platform.dir/DependInfo.cmake"
  "/work/main/bench/CMakeFiles/bench_psd_builder.dir/DependInfo.cmake"
  "/work/main/platform/CMakeFiles/winui.dir/DependInfo.cmake"
  "/work/main/CMakeFiles/laminor_threads.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
