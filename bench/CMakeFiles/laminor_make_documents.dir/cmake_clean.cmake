file(REMOVE_RECURSE
  "CMakeFiles/laminor_make_documents.dir/document_writer.cpp.o"
  "CMakeFiles/laminor_make_documents.dir/document_writer.cpp.o.d"
  "CMakeFiles/laminor_make_documents.dir/make_documents.cpp.o"
  "CMakeFiles/laminor_make_documents.dir/make_documents.cpp.o.d"
  "CMakeFiles/laminor_make_documents.dir/picture_content.cpp.o"
  "CMakeFiles/laminor_make_documents.dir/picture_content.cpp.o.d"
  "laminor_make_documents"
  "laminor_make_documents.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/laminor_make_documents.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
