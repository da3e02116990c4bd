# Cross-builds 64-bit Windows programs with Debian's mingw-w64 (posix thread
# model, so std::thread and std::mutex work) and runs them with Wine.
#
#   cmake -G Ninja -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DZOLVI_MINGW_PREFIX="$(scripts/windows-deps.sh)"
#
# ZOLVI_MINGW_PREFIX is the prefix that scripts/windows-deps.sh builds; the
# libraries are searched there and in the mingw-w64 sysroot only, never in
# the host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZOLVI_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZOLVI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZOLVI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZOLVI_MINGW_TRIPLE}-windres)

# try_compile() projects read this file again without our cache entries.
if(NOT ZOLVI_MINGW_PREFIX AND DEFINED ENV{ZOLVI_MINGW_PREFIX})
  set(ZOLVI_MINGW_PREFIX "$ENV{ZOLVI_MINGW_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZOLVI_MINGW_PREFIX)
if(ZOLVI_MINGW_PREFIX AND NOT IS_DIRECTORY "${ZOLVI_MINGW_PREFIX}")
  message(FATAL_ERROR "ZOLVI_MINGW_PREFIX is not a folder: ${ZOLVI_MINGW_PREFIX} (run scripts/windows-deps.sh)")
endif()

set(CMAKE_FIND_ROOT_PATH ${ZOLVI_MINGW_PREFIX} /usr/${ZOLVI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the prefix's and the sysroot's .pc files and nothing else.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/${ZOLVI_MINGW_TRIPLE}/lib/pkgconfig")
if(ZOLVI_MINGW_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${ZOLVI_MINGW_PREFIX}/lib/pkgconfig:$ENV{PKG_CONFIG_LIBDIR}")
endif()
set(ENV{PKG_CONFIG_PATH} "")

# One self-contained .exe: libgcc, libstdc++ and winpthread linked in, so it
# runs without the mingw DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# The sysroot has zlib's import library too; find_package(ZLIB) takes the archive.
set(ZLIB_USE_STATIC_LIBS ON)

# Tests and build-time programs run through Wine; quiet unless WINEDEBUG was
# set when configuring.
find_program(ZOLVI_WINE NAMES wine wine64 REQUIRED)
if(DEFINED ENV{WINEDEBUG})
  set(ZOLVI_WINEDEBUG "$ENV{WINEDEBUG}")
else()
  set(ZOLVI_WINEDEBUG "-all")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env "WINEDEBUG=${ZOLVI_WINEDEBUG}" ${ZOLVI_WINE})
