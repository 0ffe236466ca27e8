# Toolchain file of the Mac build: macOS on x86-64 with Zig's clang, its
# macOS system library stubs and its libc++ (linked in statically), against
# the static dependencies that scripts/build-macos builds into
# BRENVOLT_MACOS_PREFIX. That folder holds the compiler wrappers (toolchain/)
# that fix the target and its minimum macOS version, and lib/ and include/.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/macos_x86_64_zig.cmake -DBRENVOLT_MACOS_PREFIX=... -S . -B ...

set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
# try_compile projects read this file again and need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BRENVOLT_MACOS_PREFIX)
if(NOT IS_DIRECTORY "${BRENVOLT_MACOS_PREFIX}/toolchain")
  message(FATAL_ERROR "BRENVOLT_MACOS_PREFIX must name the dependency folder made by scripts/build-macos")
endif()

set(CMAKE_C_COMPILER "${BRENVOLT_MACOS_PREFIX}/toolchain/cc")
set(CMAKE_CXX_COMPILER "${BRENVOLT_MACOS_PREFIX}/toolchain/c++")
set(CMAKE_AR "${BRENVOLT_MACOS_PREFIX}/toolchain/ar" CACHE FILEPATH "Archiver for macOS")
set(CMAKE_RANLIB "${BRENVOLT_MACOS_PREFIX}/toolchain/ranlib" CACHE FILEPATH "Archive indexer for macOS")
# No SDK is looked up through xcrun: Zig carries the headers and stubs.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "")

# Libraries, headers and packages only from the prefix, never the Linux ones.
set(CMAKE_FIND_ROOT_PATH "${BRENVOLT_MACOS_PREFIX}")
set(CMAKE_PREFIX_PATH "${BRENVOLT_MACOS_PREFIX}")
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
set(ENV{PKG_CONFIG_LIBDIR} "${BRENVOLT_MACOS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --define-prefix)
