file(REMOVE_RECURSE
  "../libwinui.pdb"
  "../libwinui.so"
  "CMakeFiles/winui.dir/winui_standin.cpp.o"
  "CMakeFiles/winui.dir/winui_standin.cpp.o.d"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/winui.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
