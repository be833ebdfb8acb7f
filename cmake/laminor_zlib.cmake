# laminor_zlib: the zlib that every build of the project links, as one
# target. On Linux the system's shared libz; on Windows the static libz.a of
# Debian's mingw-w64 zlib (libz-mingw-w64-dev), so that a program or module
# that links it still imports only system DLLs.
# Included by the project and by the fuzz target, a project of its own.
if(TARGET laminor_zlib)
  return()
endif()

add_library(laminor_zlib INTERFACE)
if(WIN32)
  # The import library libz.dll.a lies beside it and would pull in
  # zlib1.dll: only the archive is looked for.
  find_library(LAMINOR_ZLIB_LIBRARY NAMES libz.a)
  find_path(LAMINOR_ZLIB_INCLUDE_DIR zlib.h)
  if(NOT LAMINOR_ZLIB_LIBRARY OR NOT LAMINOR_ZLIB_INCLUDE_DIR)
    message(FATAL_ERROR "no static mingw-w64 zlib (libz.a and zlib.h): "
      "run scripts/install-deps.sh, which installs libz-mingw-w64-dev")
  endif()
  target_include_directories(laminor_zlib INTERFACE ${LAMINOR_ZLIB_INCLUDE_DIR})
  target_link_libraries(laminor_zlib INTERFACE ${LAMINOR_ZLIB_LIBRARY})
else()
  find_package(ZLIB REQUIRED)
  target_link_libraries(laminor_zlib INTERFACE ZLIB::ZLIB)
endif()
