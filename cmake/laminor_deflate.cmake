# laminor_deflate: the whole-buffer inflater the module uses for ZIP channels
# small enough to hold, and LAMINOR_WHOLE_INFLATE_SOURCE, the file that
# reaches it: libdeflate, its decompressor only.
#
# On Linux, the system's (libdeflate-dev), when found. On Windows, Debian's
# source package, cross-built into deps/ of the build tree
# (cmake/laminor_debian_deps.cmake), so that the module carries it and still
# imports only system DLLs. Without it, zlib's streaming inflate does every
# channel.
if(TARGET laminor_deflate)
  return()
endif()
add_library(laminor_deflate INTERFACE)
set(LAMINOR_WHOLE_INFLATE_SOURCE platform/whole_inflate_absent.cpp)

if(WIN32)
  # Debian's 1.14 has no CMake build, and nothing to configure: its own
  # Makefile makes the archive. (An empty command would be lost on the way
  # through the function's arguments.)
  include(${CMAKE_CURRENT_LIST_DIR}/laminor_debian_deps.cmake)
  laminor_debian_library(libdeflate libdeflate libdeflatestatic.lib
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -E true
    BUILD_IN_SOURCE 1
    BUILD_COMMAND make CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR} libdeflatestatic.lib
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy libdeflatestatic.lib ${deps_prefix}/lib/
      COMMAND ${CMAKE_COMMAND} -E copy libdeflate.h ${deps_prefix}/include/)
  target_link_libraries(laminor_deflate INTERFACE laminor_libdeflate)
  set(LAMINOR_WHOLE_INFLATE_SOURCE platform/whole_inflate_libdeflate.cpp)
else()
  find_library(LAMINOR_DEFLATE_LIBRARY NAMES deflate)
  find_path(LAMINOR_DEFLATE_INCLUDE_DIR libdeflate.h)
  if(LAMINOR_DEFLATE_LIBRARY AND LAMINOR_DEFLATE_INCLUDE_DIR)
    target_include_directories(laminor_deflate INTERFACE ${LAMINOR_DEFLATE_INCLUDE_DIR})
    target_link_libraries(laminor_deflate INTERFACE ${LAMINOR_DEFLATE_LIBRARY})
    set(LAMINOR_WHOLE_INFLATE_SOURCE platform/whole_inflate_libdeflate.cpp)
  else()
    message(STATUS "laminor: libdeflate not found, zlib inflates every ZIP channel")
  endif()
endif()
