# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain.
#
#   cmake -S . -B build-win -G Ninja \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVELMARO_WIN_DEPS=<prefix printed by scripts/build-windows-deps>
#
# The programs link statically (C and C++ runtimes, winpthreads and every library), so
# an .exe needs nothing beside it but the DLLs of Windows itself. Libraries are searched
# only in the mingw sysroot and the dependency prefix, never among the build machine's
# own. Programs run through wine when CMake or CTest has to execute one.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELMARO_MINGW_TRIPLET x86_64-w64-mingw32)

# The -posix flavour: its GCC is built with the winpthreads thread model, which
# std::thread, std::mutex and std::condition_variable need.
set(CMAKE_C_COMPILER ${VELMARO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELMARO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELMARO_MINGW_TRIPLET}-windres)

# The prefix with SQLite, libzip, libcurl, GoogleTest and nlohmann-json built for the
# target. Taken from the environment when not given on the command line; forwarded to
# the try_compile projects, which read this file again without the cache.
if(NOT DEFINED VELMARO_WIN_DEPS AND DEFINED ENV{VELMARO_WIN_DEPS})
  set(VELMARO_WIN_DEPS "$ENV{VELMARO_WIN_DEPS}")
endif()
set(VELMARO_WIN_DEPS "${VELMARO_WIN_DEPS}" CACHE PATH
    "Prefix with the libraries built for Windows by scripts/build-windows-deps")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMARO_WIN_DEPS)

set(VELMARO_MINGW_SYSROOT /usr/${VELMARO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${VELMARO_MINGW_SYSROOT})
if(VELMARO_WIN_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${VELMARO_WIN_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static archives only: the sysroot also holds import libraries (libz.dll.a) that
# would tie the program to a DLL. CMake's Windows platform module sets the library
# suffixes after this file has been read, so the override is loaded after it.
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64-rules.cmake")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# pkg-config: only the .pc files of the target, never the build machine's.
set(PKG_CONFIG_EXECUTABLE pkg-config CACHE FILEPATH "pkg-config")
set(_velmaro_pc_dirs "${VELMARO_MINGW_SYSROOT}/lib/pkgconfig")
if(VELMARO_WIN_DEPS)
  set(_velmaro_pc_dirs "${VELMARO_WIN_DEPS}/lib/pkgconfig:${VELMARO_WIN_DEPS}/share/pkgconfig:${_velmaro_pc_dirs}")
endif()
set(ENV{PKG_CONFIG_LIBDIR} "${_velmaro_pc_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
unset(_velmaro_pc_dirs)

# Running a target program (try_run, CTest, custom commands) goes through wine. The
# 64-bit loader directly when it is installed apart (Debian's wine64 keeps it out of
# PATH), otherwise the wine launcher, which picks it.
find_program(VELMARO_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VELMARO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${VELMARO_WINE}")
endif()
