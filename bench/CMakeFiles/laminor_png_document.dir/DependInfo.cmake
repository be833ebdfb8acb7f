
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/bench/document_writer.cpp" "bench/CMakeFiles/laminor_png_document.dir/document_writer.cpp.o" "gcc" "bench/CMakeFiles/laminor_png_document.dir/document_writer.cpp.o.d"
  "/work/main/bench/picture_content.cpp" "bench/CMakeFiles/laminor_png_document.dir/picture_content.cpp.o" "gcc" "bench/CMakeFiles/laminor_png_document.dir/picture_content.cpp.o.d"
  "/work/main/bench/png_document.cpp" "bench/CMakeFiles/laminor_png_document.dir/png_document.cpp.o" "gcc" "bench/CMakeFiles/laminor_png_document.dir/png_document.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/bench/CMakeFiles/bench_psd_builder.dir/DependInfo.cmake"
  "/work/main/CMakeFiles/laminor_core.dir/DependInfo.cmake"
  "/work/main/CMakeFiles/laminor_threads.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
