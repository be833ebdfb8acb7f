# laminor_deflate: the whole-buffer inflater the module uses for ZIP channels
# small enough to hold, and LAMINOR_WHOLE_INFLATE_SOURCE, the file that
# reaches it. On Linux it is the system's libdeflate (libdeflate-dev) when
# found; elsewhere, or without it, zlib's streaming inflate does everything.
if(TARGET laminor_deflate)
  return()
endif()
add_library(laminor_deflate INTERFACE)
set(LAMINOR_WHOLE_INFLATE_SOURCE platform/whole_inflate_absent.cpp)
if(NOT WIN32)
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
