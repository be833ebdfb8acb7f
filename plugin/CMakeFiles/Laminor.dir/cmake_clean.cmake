file(REMOVE_RECURSE
  "../Laminor.pdb"
  "../Laminor.so"
  "CMakeFiles/Laminor.dir/__/platform/module_attach_posix.cpp.o"
  "CMakeFiles/Laminor.dir/__/platform/module_attach_posix.cpp.o.d"
  "CMakeFiles/Laminor.dir/channel_prefetch.cpp.o"
  "CMakeFiles/Laminor.dir/channel_prefetch.cpp.o.d"
  "CMakeFiles/Laminor.dir/chooser.cpp.o"
  "CMakeFiles/Laminor.dir/chooser.cpp.o.d"
  "CMakeFiles/Laminor.dir/composite_read.cpp.o"
  "CMakeFiles/Laminor.dir/composite_read.cpp.o.d"
  "CMakeFiles/Laminor.dir/document_facts.cpp.o"
  "CMakeFiles/Laminor.dir/document_facts.cpp.o.d"
  "CMakeFiles/Laminor.dir/entry.cpp.o"
  "CMakeFiles/Laminor.dir/entry.cpp.o.d"
  "CMakeFiles/Laminor.dir/read_cycle.cpp.o"
  "CMakeFiles/Laminor.dir/read_cycle.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/Laminor.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
