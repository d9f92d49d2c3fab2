# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix): the posix
# thread model, so std::thread and std::mutex work as on Linux.
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLVA_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVA_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVA_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVA_MINGW_PREFIX}-windres)

# Headers and libraries of the target only; programs (the generators) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TOLVA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the target only: the build machine's .pc files (liblo, RtMidi) would
# name Linux libraries. The target has none of those, so those parts are left out.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${TOLVA_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The runtime goes into every executable, so it starts without libgcc, libstdc++ or
# libwinpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests run under Wine on the build machine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
