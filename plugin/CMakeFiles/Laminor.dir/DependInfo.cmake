
# Consider dependencies only in project.
set(CMAKE_DEPENDS_IN_PROJECT_ONLY OFF)

# The set of languages for which implicit dependencies are needed:
set(CMAKE_DEPENDS_LANGUAGES
  )

# The set of dependency files which are needed:
set(CMAKE_DEPENDS_DEPENDENCY_FILES
  "/work/main/platform/module_attach_posix.cpp" "plugin/CMakeFiles/Laminor.dir/__/platform/module_attach_posix.cpp.o" "gcc" "plugin/CMakeFiles/Laminor.dir/__/platform/module_attach_posix.cpp.o.d"
  "/work/main/plugin/channel_prefetch.cpp" "plugin/CMakeFiles/Laminor.dir/channel_prefetch.cpp.o" "gcc" "plugin/CMakeFiles/Laminor.dir/channel_prefetch.cpp.o.d"
  "/work/main/plugin/chooser.cpp" "plugin/CMakeFiles/Laminor.dir/chooser.cpp.o" "gcc" "plugin/CMakeFiles/Laminor.dir/chooser.cpp.o.d"
  "/work/main/plugin/composite_read.cpp" "plugin/CMakeFiles/Laminor.dir/composite_read.cpp.o" "gcc" "plugin/CMakeFiles/Laminor.dir/composite_read.cpp.o.d"
  "/work/main/plugin/document_facts.cpp" "plugin/CMakeFiles/Laminor.dir/document_facts.cpp.o" "gcc" "plugin/CMakeFiles/Laminor.dir/document_facts.cpp.o.d"
  "/work/main/plugin/entry.cpp" "plugin/CMakeFiles/Laminor.dir/entry.cpp.o" "gcc" "plugin/CMakeFiles/Laminor.dir/entry.cpp.o.d"
  "/work/main/plugin/read_cycle.cpp" "plugin/CMakeFiles/Laminor.dir/read_cycle.cpp.o" "gcc" "plugin/CMakeFiles/Laminor.dir/read_cycle.cpp.o.d"
  )

# Targets to which this target links.
set(CMAKE_TARGET_LINKED_INFO_FILES
  "/work/main/CMakeFiles/laminor_core.dir/DependInfo.cmake"
  "/work/main/platform/CMakeFiles/winui.dir/DependInfo.cmake"
  "/work/main/CMakeFiles/laminor_threads.dir/DependInfo.cmake"
  )

# Fortran module output directory.
set(CMAKE_Fortran_TARGET_MODULE_DIR "")
