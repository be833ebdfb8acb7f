file(REMOVE_RECURSE
  "CMakeFiles/psd-report.dir/host/psd_report.cpp.o"
  "CMakeFiles/psd-report.dir/host/psd_report.cpp.o.d"
  "psd-report"
  "psd-report.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/psd-report.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
