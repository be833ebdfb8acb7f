file(REMOVE_RECURSE
  "CMakeFiles/laminor_drive.dir/drive.cpp.o"
  "CMakeFiles/laminor_drive.dir/drive.cpp.o.d"
  "liblaminor_drive.a"
  "liblaminor_drive.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/laminor_drive.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
