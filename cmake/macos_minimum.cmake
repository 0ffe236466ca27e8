# The oldest macOS the Mac build runs on, stated once: the target of the
# compiler (scripts/build-macos), minos in the executables' LC_BUILD_VERSION,
# and LSMinimumSystemVersion in Brenvolt.app's Info.plist. 11.0 is the oldest
# for which Zig 0.11 carries macOS headers and system library stubs.
# Prints it when run on its own (scripts/build-macos):
#   cmake [-DBRENVOLT_MACOS_MINIMUM=...] -P cmake/macos_minimum.cmake
set(BRENVOLT_MACOS_MINIMUM "11.0" CACHE STRING "Oldest macOS version the Mac build runs on (major.minor)")
if(NOT BRENVOLT_MACOS_MINIMUM MATCHES "^[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "BRENVOLT_MACOS_MINIMUM is \"${BRENVOLT_MACOS_MINIMUM}\": it must be a macOS version "
                      "as major.minor, such as 11.0")
endif()
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  message("${BRENVOLT_MACOS_MINIMUM}")
endif()
