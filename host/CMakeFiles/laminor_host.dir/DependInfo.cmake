
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/host/batch.cpp" "host/CMakeFiles/laminor_host.dir/batch.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/batch.cpp.o.d"
  "/work/main/host/chooser_driver.cpp" "host/CMakeFiles/laminor_host.dir/chooser_driver.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/chooser_driver.cpp.o.d"
  "/work/main/host/document_json.cpp" "host/CMakeFiles/laminor_host.dir/document_json.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/document_json.cpp.o.d"
  "/work/main/host/document_metadata.cpp" "host/CMakeFiles/laminor_host.dir/document_metadata.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/document_metadata.cpp.o.d"
  "/work/main/host/document_outputs.cpp" "host/CMakeFiles/laminor_host.dir/document_outputs.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/document_outputs.cpp.o.d"
  "/work/main/host/exif_directory.cpp" "host/CMakeFiles/laminor_host.dir/exif_directory.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/exif_directory.cpp.o.d"
  "/work/main/host/file_names.cpp" "host/CMakeFiles/laminor_host.dir/file_names.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/file_names.cpp.o.d"
  "/work/main/host/json_writer.cpp" "host/CMakeFiles/laminor_host.dir/json_writer.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/json_writer.cpp.o.d"
  "/work/main/host/lost_rows.cpp" "host/CMakeFiles/laminor_host.dir/lost_rows.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/lost_rows.cpp.o.d"
  "/work/main/host/matte.cpp" "host/CMakeFiles/laminor_host.dir/matte.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/matte.cpp.o.d"
  "/work/main/host/messages.cpp" "host/CMakeFiles/laminor_host.dir/messages.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/messages.cpp.o.d"
  "/work/main/host/options.cpp" "host/CMakeFiles/laminor_host.dir/options.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/options.cpp.o.d"
  "/work/main/host/ordered_jobs.cpp" "host/CMakeFiles/laminor_host.dir/ordered_jobs.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/ordered_jobs.cpp.o.d"
  "/work/main/host/picture.cpp" "host/CMakeFiles/laminor_host.dir/picture.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/picture.cpp.o.d"
  "/work/main/host/plane_store.cpp" "host/CMakeFiles/laminor_host.dir/plane_store.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/plane_store.cpp.o.d"
  "/work/main/host/png_filters.cpp" "host/CMakeFiles/laminor_host.dir/png_filters.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/png_filters.cpp.o.d"
  "/work/main/host/png_idat.cpp" "host/CMakeFiles/laminor_host.dir/png_idat.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/png_idat.cpp.o.d"
  "/work/main/host/png_writer.cpp" "host/CMakeFiles/laminor_host.dir/png_writer.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/png_writer.cpp.o.d"
  "/work/main/host/progress.cpp" "host/CMakeFiles/laminor_host.dir/progress.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/progress.cpp.o.d"
  "/work/main/host/read_document.cpp" "host/CMakeFiles/laminor_host.dir/read_document.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/read_document.cpp.o.d"
  "/work/main/host/record_json.cpp" "host/CMakeFiles/laminor_host.dir/record_json.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/record_json.cpp.o.d"
  "/work/main/host/run.cpp" "host/CMakeFiles/laminor_host.dir/run.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/run.cpp.o.d"
  "/work/main/host/sha256.cpp" "host/CMakeFiles/laminor_host.dir/sha256.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/sha256.cpp.o.d"
  "/work/main/host/srgb_conversion.cpp" "host/CMakeFiles/laminor_host.dir/srgb_conversion.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/srgb_conversion.cpp.o.d"
  "/work/main/host/tiff_exif.cpp" "host/CMakeFiles/laminor_host.dir/tiff_exif.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/tiff_exif.cpp.o.d"
  "/work/main/host/tiff_strip_deflate.cpp" "host/CMakeFiles/laminor_host.dir/tiff_strip_deflate.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/tiff_strip_deflate.cpp.o.d"
  "/work/main/host/tiff_writer.cpp" "host/CMakeFiles/laminor_host.dir/tiff_writer.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/tiff_writer.cpp.o.d"
  "/work/main/host/verdict.cpp" "host/CMakeFiles/laminor_host.dir/verdict.cpp.o" "gcc" "host/CMakeFiles/laminor_host.dir/verdict.cpp.o.d"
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
