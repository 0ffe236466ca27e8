# Checks of the build settings, so that a value the launcher can't use stops
# the configure step with a clear message instead of breaking the C++ build
# or shipping a launcher that can never update.
#
# Also runs on its own, for the tests:
#   cmake -DBRENVOLT_MANIFEST_URL=... [-D...] -P cmake/build_settings.cmake

set(BRENVOLT_ADDRESS_SETTINGS BRENVOLT_MANIFEST_URL BRENVOLT_WEB_ADDRESS BRENVOLT_RUNTIME_URL
                              BRENVOLT_RUNTIME_URL_ARM64 BRENVOLT_JAVA_DOWNLOAD_PAGE)

# Fails the configure step when the address in `name` is not an absolute
# http(s) URL, or holds a character that can't stand in a C++ string as it
# is or in an address: a quote, a backslash, a space or a control character.
function(brenvolt_check_address name)
  set(value "${${name}}")
  if(NOT value MATCHES "^https?://[^/?#]+")
    message(FATAL_ERROR "${name} is \"${value}\": it must be an absolute http:// or https:// address "
                        "with a host, such as https://updates.example.org/version.json")
  endif()
  # By code, not as a list: a backslash in a list would escape its separator.
  foreach(code RANGE 1 32)
    list(APPEND forbidden ${code})
  endforeach()
  list(APPEND forbidden 34 39 92 127) # " ' \ and DEL
  foreach(code IN LISTS forbidden)
    string(ASCII ${code} character)
    string(FIND "${value}" "${character}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${name} must not hold quotes, backslashes, spaces or control characters; "
                          "percent-encode them in the address")
    endif()
  endforeach()
endfunction()

# Fails the configure step unless the public key is empty (manifests taken
# unsigned) or the base64 of 32 bytes (43 letters, the last with its two
# unused bits zero, and one "=") that encode a point signatures can be
# checked against. The point is checked by check_public_key.py, the same
# check the launcher makes at run time: CMake's arithmetic stops at 64 bits,
# and a program built here could not run when cross-compiling.
function(brenvolt_check_public_key)
  set(value "${BRENVOLT_MANIFEST_PUBLIC_KEY}")
  if(value STREQUAL "")
    return()
  endif()
  string(LENGTH "${value}" length)
  if(NOT length EQUAL 44 OR NOT value MATCHES "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
    message(FATAL_ERROR "BRENVOLT_MANIFEST_PUBLIC_KEY must be empty or an Ed25519 public key as base64 of its "
                        "32 bytes (44 characters ending in \"=\"), as printed by "
                        "\"brenvolt-manifest public-key PRIVATE.pem\"")
  endif()
  find_program(BRENVOLT_PYTHON3 python3)
  if(NOT BRENVOLT_PYTHON3)
    message(FATAL_ERROR "python3 is needed to check BRENVOLT_MANIFEST_PUBLIC_KEY")
  endif()
  execute_process(COMMAND "${BRENVOLT_PYTHON3}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_public_key.py" "${value}"
                  RESULT_VARIABLE refused OUTPUT_VARIABLE reason OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT refused EQUAL 0)
    message(FATAL_ERROR "BRENVOLT_MANIFEST_PUBLIC_KEY is refused: ${reason}. Use the public key that "
                        "\"brenvolt-manifest keygen\" printed")
  endif()
endfunction()

# Fails the configure step unless the launcher's version is one to three
# numbers joined by dots (what macOS takes as CFBundleShortVersionString) and
# the bundle identifier is reverse DNS: letters, digits, hyphens and dots.
function(brenvolt_check_mac_identity)
  if(NOT BRENVOLT_VERSION MATCHES "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?$")
    message(FATAL_ERROR "BRENVOLT_VERSION is \"${BRENVOLT_VERSION}\": it must be one to three numbers "
                        "joined by dots, such as 1.4.2")
  endif()
  if(NOT BRENVOLT_BUNDLE_IDENTIFIER MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$")
    message(FATAL_ERROR "BRENVOLT_BUNDLE_IDENTIFIER is \"${BRENVOLT_BUNDLE_IDENTIFIER}\": it must be reverse "
                        "DNS of letters, digits and hyphens joined by dots, such as org.studio.launcher")
  endif()
endfunction()

function(brenvolt_check_build_settings)
  foreach(name IN LISTS BRENVOLT_ADDRESS_SETTINGS)
    brenvolt_check_address(${name})
  endforeach()
  brenvolt_check_public_key()
  brenvolt_check_mac_identity()
  if(BRENVOLT_MANIFEST_URL MATCHES "^https?://([^/?#:]*\\.)?example(:[0-9]*)?([/?#]|$)")
    message(WARNING "BRENVOLT_MANIFEST_URL is ${BRENVOLT_MANIFEST_URL}: a .example address can never reach an "
                    "update server, so this launcher will never update. Set your own with "
                    "-DBRENVOLT_MANIFEST_URL=https://.../version.json")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  brenvolt_check_build_settings()
endif()
