# laminor_png, laminor_tiff and laminor_lcms: libpng and libtiff for the
# host's writers and LittleCMS for the colours PNG takes converted, each
# defined only when this build has it.
#
# On Linux, the system's (libpng-dev, libtiff-dev, liblcms2-dev), when found.
#
# On Windows, Debian's source packages, cross-built into deps/ of the build
# tree (cmake/laminor_debian_deps.cmake), so that the host program carries
# them and still imports only system DLLs. libtiff is built with deflate
# (through laminor_zlib) and without every codec that would need another
# library. LittleCMS is built by its own configure script, its library only,
# with the project's floating point settings, so that the Windows host
# converts colours as the Linux one does. Needs laminor_zlib
# (cmake/laminor_zlib.cmake) first.
if(NOT WIN32)
  find_package(PNG QUIET)
  find_package(TIFF QUIET)
  if(PNG_FOUND)
    add_library(laminor_png INTERFACE)
    target_link_libraries(laminor_png INTERFACE PNG::PNG)
  endif()
  if(TIFF_FOUND)
    add_library(laminor_tiff INTERFACE)
    target_link_libraries(laminor_tiff INTERFACE TIFF::TIFF)
  endif()
  find_library(LAMINOR_LCMS_LIBRARY NAMES lcms2)
  find_path(LAMINOR_LCMS_INCLUDE_DIR lcms2.h)
  if(LAMINOR_LCMS_LIBRARY AND LAMINOR_LCMS_INCLUDE_DIR)
    add_library(laminor_lcms INTERFACE)
    target_include_directories(laminor_lcms INTERFACE ${LAMINOR_LCMS_INCLUDE_DIR})
    target_link_libraries(laminor_lcms INTERFACE ${LAMINOR_LCMS_LIBRARY})
  endif()
  return()
endif()

include(${CMAKE_SOURCE_DIR}/cmake/laminor_debian_deps.cmake)

# The toolchain as CMake found it: a relative path names a file under the
# build tree if there is one, otherwise under the source tree. The same text
# on every configure keeps the libraries' configure step from running again.
set(deps_toolchain "${CMAKE_TOOLCHAIN_FILE}")
if(NOT IS_ABSOLUTE "${deps_toolchain}")
  if(EXISTS "${CMAKE_BINARY_DIR}/${deps_toolchain}")
    set(deps_toolchain "${CMAKE_BINARY_DIR}/${deps_toolchain}")
  else()
    set(deps_toolchain "${CMAKE_SOURCE_DIR}/${deps_toolchain}")
  endif()
endif()
get_filename_component(deps_toolchain "${deps_toolchain}" ABSOLUTE)
set(deps_common_args
  -DCMAKE_TOOLCHAIN_FILE=${deps_toolchain}
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${deps_prefix}
  -DCMAKE_INSTALL_LIBDIR=lib
  -DCMAKE_INSTALL_MESSAGE=NEVER
  -DBUILD_SHARED_LIBS=OFF
  -DZLIB_LIBRARY=${LAMINOR_ZLIB_LIBRARY}
  -DZLIB_INCLUDE_DIR=${LAMINOR_ZLIB_INCLUDE_DIR})

# laminor_dependency(NAME DEBIAN_SOURCE LIBRARY CMAKE_ARG...): one library
# with a CMake build, configured with the toolchain and CMAKE_ARG..., over
# laminor_zlib.
function(laminor_dependency name source library)
  laminor_debian_library(${name} ${source} ${library} CMAKE_ARGS ${deps_common_args} ${ARGN})
  set_property(TARGET laminor_${name} PROPERTY INTERFACE_LINK_LIBRARIES laminor_zlib)
endfunction()

laminor_dependency(png libpng1.6 libpng16.a
  -DPNG_SHARED=OFF
  -DPNG_STATIC=ON
  -DPNG_EXECUTABLES=OFF
  -DPNG_TESTS=OFF
  -DPNG_HARDWARE_OPTIMIZATIONS=OFF)

laminor_dependency(tiff tiff libtiff.a
  -Dtiff-tools=OFF
  -Dtiff-tests=OFF
  -Dtiff-contrib=OFF
  -Dtiff-docs=OFF
  -Dtiff-opengl=OFF
  -Dsphinx=OFF
  -Dcxx=OFF
  -Dzlib=ON
  -Dlibdeflate=OFF
  -Djpeg=OFF
  -Dold-jpeg=OFF
  -Djpeg12=OFF
  -Djbig=OFF
  -Dlerc=OFF
  -Dlzma=OFF
  -Dzstd=OFF
  -Dwebp=OFF)

# Debian's lcms2 has an autotools build. Only src/ (the library) and
# include/ (its headers) are built and installed: the tools need libjpeg and
# libtiff of their own.
laminor_debian_library(lcms lcms2 liblcms2.a
  CONFIGURE_COMMAND <SOURCE_DIR>/configure --host=${LAMINOR_MINGW_PREFIX}
    --prefix=${deps_prefix} --libdir=${deps_prefix}/lib --disable-shared --enable-static
    --without-jpeg --without-tiff --without-zlib --without-threads
    CC=${CMAKE_C_COMPILER} AR=${CMAKE_AR} RANLIB=${CMAKE_RANLIB}
    "CFLAGS=-O2 -msse2 -mfpmath=sse -ffp-contract=off"
  BUILD_COMMAND make -C src
  INSTALL_COMMAND make -C src install
    COMMAND make -C include install)
