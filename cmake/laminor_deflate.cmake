# laminor_deflate: the whole-buffer inflater the module uses for ZIP channels
# small enough to hold, and LAMINOR_WHOLE_INFLATE_SOURCE, the file that
# reaches it: libdeflate, its decompressor only.
#
# On Linux, the system's (libdeflate-dev), when found. On Windows, Debian's
# source package (cmake/debian-source.sh), cross-built here with the
# project's own compiler by its own Makefile into a static library, so that
# the module carries it and still imports only system DLLs; it is built once
# into deps/ of the build tree. Without it, zlib's streaming inflate does
# every channel.
if(TARGET laminor_deflate)
  return()
endif()
add_library(laminor_deflate INTERFACE)
set(LAMINOR_WHOLE_INFLATE_SOURCE platform/whole_inflate_absent.cpp)

if(WIN32)
  include(ExternalProject)
  set(deflate_dir ${CMAKE_BINARY_DIR}/deps/deflate)
  set(deflate_prefix ${CMAKE_BINARY_DIR}/deps/install)
  set(deflate_library ${deflate_prefix}/lib/libdeflatestatic.lib)
  file(MAKE_DIRECTORY ${deflate_prefix}/include ${deflate_prefix}/lib)
  ExternalProject_Add(laminor_deflate_build
    PREFIX ${deflate_dir}
    SOURCE_DIR ${deflate_dir}/source
    DOWNLOAD_COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/debian-source.sh libdeflate ${deflate_dir}/source
    UPDATE_COMMAND ""
    PATCH_COMMAND ""
    CONFIGURE_COMMAND ""
    BUILD_IN_SOURCE 1
    BUILD_COMMAND make CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR} libdeflatestatic.lib
    INSTALL_COMMAND ${CMAKE_COMMAND} -E copy libdeflatestatic.lib ${deflate_prefix}/lib/
      COMMAND ${CMAKE_COMMAND} -E copy libdeflate.h ${deflate_prefix}/include/
    BUILD_BYPRODUCTS ${deflate_library}
    LOG_DOWNLOAD ON
    LOG_BUILD ON
    LOG_INSTALL ON
    LOG_OUTPUT_ON_FAILURE ON)
  add_library(laminor_deflate_static STATIC IMPORTED GLOBAL)
  set_target_properties(laminor_deflate_static PROPERTIES
    IMPORTED_LOCATION ${deflate_library}
    INTERFACE_INCLUDE_DIRECTORIES ${deflate_prefix}/include)
  add_dependencies(laminor_deflate_static laminor_deflate_build)
  target_link_libraries(laminor_deflate INTERFACE laminor_deflate_static)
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
