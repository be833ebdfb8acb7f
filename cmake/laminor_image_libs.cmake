# laminor_png and laminor_tiff: libpng and libtiff for the host's writers,
# each defined only when this build has it.
#
# On Linux, the system's (libpng-dev, libtiff-dev), when found.
#
# On Windows, Debian's source packages (cmake/debian-source.sh), cross-built
# here with the project's own toolchain as static libraries, so that the host
# program carries them and still imports only system DLLs. They are built once
# into deps/ of the build tree, which later builds reuse. libtiff is built
# with deflate (through laminor_zlib) and without every codec that would need
# another library. Needs laminor_zlib (cmake/laminor_zlib.cmake) first.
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
  return()
endif()

include(ExternalProject)

set(LAMINOR_DEPS_DIR ${CMAKE_BINARY_DIR}/deps)
set(deps_prefix ${LAMINOR_DEPS_DIR}/install)
# The imported targets name these folders before anything is built.
file(MAKE_DIRECTORY ${deps_prefix}/include ${deps_prefix}/lib)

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

# laminor_dependency(NAME DEBIAN_SOURCE LIBRARY CMAKE_ARG...): one library,
# fetched, configured, built and installed into deps_prefix, and the static
# imported target laminor_NAME over lib/LIBRARY.
function(laminor_dependency name source library)
  set(location ${deps_prefix}/lib/${library})
  ExternalProject_Add(laminor_${name}_build
    PREFIX ${LAMINOR_DEPS_DIR}/${name}
    SOURCE_DIR ${LAMINOR_DEPS_DIR}/${name}/source
    DOWNLOAD_COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/debian-source.sh ${source}
      ${LAMINOR_DEPS_DIR}/${name}/source
    UPDATE_COMMAND ""
    PATCH_COMMAND ""
    CMAKE_ARGS ${deps_common_args} ${ARGN}
    BUILD_BYPRODUCTS ${location}
    # The compile lines show; the rest goes to logs in deps/NAME/src/.
    LOG_DOWNLOAD ON
    LOG_CONFIGURE ON
    LOG_INSTALL ON
    LOG_OUTPUT_ON_FAILURE ON)
  add_library(laminor_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(laminor_${name} PROPERTIES
    IMPORTED_LOCATION ${location}
    INTERFACE_INCLUDE_DIRECTORIES ${deps_prefix}/include
    INTERFACE_LINK_LIBRARIES laminor_zlib)
  add_dependencies(laminor_${name} laminor_${name}_build)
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
