# Cross build for Windows x86-64 with MinGW-w64, posix thread model (std::thread, std::mutex and Asio need
# it; the plain compiler names default to the win32 model). The libraries come from the prefix that
# scripts/build-windows-deps fills: pass it as TINTWELL_WINDOWS_DEPS (cache variable or environment).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_host}-g++-posix)
set(CMAKE_RC_COMPILER ${_host}-windres)
set(CMAKE_AR ${_host}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_host}-ranlib CACHE FILEPATH "")

if(NOT TINTWELL_WINDOWS_DEPS AND DEFINED ENV{TINTWELL_WINDOWS_DEPS})
  set(TINTWELL_WINDOWS_DEPS $ENV{TINTWELL_WINDOWS_DEPS})
endif()
set(TINTWELL_WINDOWS_DEPS "${TINTWELL_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built Windows libraries")
# try_compile projects see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TINTWELL_WINDOWS_DEPS)

# Whole programs: libstdc++, libgcc and winpthread linked in, so an executable needs only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

set(CMAKE_FIND_ROOT_PATH /usr/${_host} ${TINTWELL_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The prefix's headers as the system's own: plain-header libraries (Asio, stb) and those found by name
# (libarchive) are included as on Linux.
if(TINTWELL_WINDOWS_DEPS)
  set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES ${TINTWELL_WINDOWS_DEPS}/include)
  set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${TINTWELL_WINDOWS_DEPS}/include)
endif()

# pkg-config answers for the prefix only, with the static link lines (Libs.private) of every library.
if(TINTWELL_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} ${TINTWELL_WINDOWS_DEPS}/lib/pkgconfig:${TINTWELL_WINDOWS_DEPS}/share/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
set(PKG_CONFIG_ARGN --static CACHE STRING "")

# Test programs run under Wine, in a Wine prefix of the build folder's own (scripts/test creates it once:
# the first start of a prefix takes half a minute).
find_program(TINTWELL_WINE wine)
if(TINTWELL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all ${TINTWELL_WINE})
endif()
