# Cross-build for 32-bit Windows with Debian's i686 mingw-w64 toolchain.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(LAMINOR_MINGW_PREFIX i686-w64-mingw32)

# The win32 thread model needs no libwinpthread, so a static link leaves the
# module importing only system DLLs; the plain names follow whichever model
# update-alternatives selected.
find_program(CMAKE_C_COMPILER NAMES ${LAMINOR_MINGW_PREFIX}-gcc-win32 ${LAMINOR_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${LAMINOR_MINGW_PREFIX}-g++-win32 ${LAMINOR_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${LAMINOR_MINGW_PREFIX}-windres REQUIRED)
find_program(CMAKE_AR NAMES ${LAMINOR_MINGW_PREFIX}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${LAMINOR_MINGW_PREFIX}-ranlib REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${LAMINOR_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${LAMINOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes go into each module and program, so that nothing but
# system DLLs has to lie beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
