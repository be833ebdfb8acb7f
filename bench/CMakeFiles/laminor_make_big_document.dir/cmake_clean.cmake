file(REMOVE_RECURSE
  "CMakeFiles/laminor_make_big_document.dir/__/host/sha256.cpp.o"
  "CMakeFiles/laminor_make_big_document.dir/__/host/sha256.cpp.o.d"
  "CMakeFiles/laminor_make_big_document.dir/make_big_document.cpp.o"
  "CMakeFiles/laminor_make_big_document.dir/make_big_document.cpp.o.d"
  "laminor_make_big_document"
  "laminor_make_big_document.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/laminor_make_big_document.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
