file(REMOVE_RECURSE
  "../laminor"
  "../laminor.pdb"
  "CMakeFiles/laminor.dir/main.cpp.o"
  "CMakeFiles/laminor.dir/main.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/laminor.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
