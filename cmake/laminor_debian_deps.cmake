# Libraries the Windows build carries inside its programs: Debian's source
# packages (cmake/debian-source.sh), cross-built here with the project's own
# toolchain as static libraries, so that the programs still import only
# system DLLs. They are built once into deps/ of the build tree, which later
# builds reuse.
#
# laminor_debian_library(NAME DEBIAN_SOURCE LIBRARY ARG...): one library,
# fetched, then built and installed into deps_prefix as the ExternalProject
# arguments ARG... say (CMAKE_ARGS for a CMake project, BUILD_COMMAND and
# INSTALL_COMMAND for another), and the static imported target laminor_NAME
# over lib/LIBRARY.
include_guard(GLOBAL)
include(ExternalProject)

set(LAMINOR_DEPS_DIR ${CMAKE_BINARY_DIR}/deps)
set(deps_prefix ${LAMINOR_DEPS_DIR}/install)
# The imported targets name these folders before anything is built.
file(MAKE_DIRECTORY ${deps_prefix}/include ${deps_prefix}/lib)

function(laminor_debian_library name source library)
  set(location ${deps_prefix}/lib/${library})
  ExternalProject_Add(laminor_${name}_build
    PREFIX ${LAMINOR_DEPS_DIR}/${name}
    SOURCE_DIR ${LAMINOR_DEPS_DIR}/${name}/source
    DOWNLOAD_COMMAND sh ${CMAKE_SOURCE_DIR}/cmake/debian-source.sh ${source}
      ${LAMINOR_DEPS_DIR}/${name}/source
    UPDATE_COMMAND ""
    PATCH_COMMAND ""
    ${ARGN}
    BUILD_BYPRODUCTS ${location}
    # The compile lines show; the rest goes to logs in deps/NAME/src/.
    LOG_DOWNLOAD ON
    LOG_CONFIGURE ON
    LOG_INSTALL ON
    LOG_OUTPUT_ON_FAILURE ON)
  add_library(laminor_${name} STATIC IMPORTED GLOBAL)
  set_target_properties(laminor_${name} PROPERTIES
    IMPORTED_LOCATION ${location}
    INTERFACE_INCLUDE_DIRECTORIES ${deps_prefix}/include)
  add_dependencies(laminor_${name} laminor_${name}_build)
endfunction()
