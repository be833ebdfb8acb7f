file(REMOVE_RECURSE
  "CMakeFiles/laminor_png_document.dir/document_writer.cpp.o"
  "CMakeFiles/laminor_png_document.dir/document_writer.cpp.o.d"
  "CMakeFiles/laminor_png_document.dir/picture_content.cpp.o"
  "CMakeFiles/laminor_png_document.dir/picture_content.cpp.o.d"
  "CMakeFiles/laminor_png_document.dir/png_document.cpp.o"
  "CMakeFiles/laminor_png_document.dir/png_document.cpp.o.d"
  "laminor_png_document"
  "laminor_png_document.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/laminor_png_document.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
