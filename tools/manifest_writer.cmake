# The publisher's tool: writes and signs the manifest, makes the signing key,
# checks a published release. The signing key is a library of its own, so
# the tests sign with the same code.
add_library(brenvolt_signing STATIC signing_key.cpp)
target_link_libraries(brenvolt_signing PUBLIC brenvolt_system PRIVATE OpenSSL::Crypto)
target_include_directories(brenvolt_signing PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

add_executable(brenvolt-manifest manifest_writer.cpp release_check.cpp)
target_link_libraries(brenvolt-manifest PRIVATE brenvolt_signing brenvolt_manifest brenvolt_archive
                      PkgConfig::LIBZIP nlohmann_json::nlohmann_json)
