# Toolchain file of the cross builds (the Mac build's slices, the arm64
# Linux build of the tests): Zig's clang, its system library stubs and its
# libc++ (linked in statically), against the static dependencies that
# scripts/lib/cross_build.sh builds for one target into BRENVOLT_ZIG_PREFIX.
# That folder holds the compiler wrappers (toolchain/) that fix the target
# and its minimum system version, toolchain/target.cmake that names the
# system and processor, and lib/ and include/.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/zig_cross.cmake -DBRENVOLT_ZIG_PREFIX=... -S . -B ...

# try_compile projects read this file again and need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRENVOLT_ZIG_PREFIX)
if(NOT EXISTS "${BRENVOLT_ZIG_PREFIX}/toolchain/target.cmake")
  message(FATAL_ERROR "BRENVOLT_ZIG_PREFIX must name a dependency folder made by scripts/lib/cross_build.sh")
endif()
include("${BRENVOLT_ZIG_PREFIX}/toolchain/target.cmake")

set(CMAKE_C_COMPILER "${BRENVOLT_ZIG_PREFIX}/toolchain/cc")
set(CMAKE_CXX_COMPILER "${BRENVOLT_ZIG_PREFIX}/toolchain/c++")
set(CMAKE_AR "${BRENVOLT_ZIG_PREFIX}/toolchain/ar" CACHE FILEPATH "Archiver of the target")
set(CMAKE_RANLIB "${BRENVOLT_ZIG_PREFIX}/toolchain/ranlib" CACHE FILEPATH "Archive indexer of the target")
# No SDK is looked up through xcrun: Zig carries the headers and stubs.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")

# Libraries, headers and packages only from the prefix, never this machine's.
set(CMAKE_FIND_ROOT_PATH "${BRENVOLT_ZIG_PREFIX}")
set(CMAKE_PREFIX_PATH "${BRENVOLT_ZIG_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_FRAMEWORK NEVER)
set(CMAKE_FIND_APPBUNDLE NEVER)
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)
# pkg-config reads only the prefix's .pc files and takes their prefix from
# where they lie, so the folder can be moved after it was built.
set(ENV{PKG_CONFIG_LIBDIR} "${BRENVOLT_ZIG_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --define-prefix)
