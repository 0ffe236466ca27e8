# Download benchmark: downloadAndVerify against curl (and curl + sha256sum),
# fileSHA256 against openssl dgst. Run bench/download.sh BUILD_FOLDER (it
# builds this).
add_executable(download_bench ${CMAKE_CURRENT_SOURCE_DIR}/download.cpp)
target_link_libraries(download_bench PRIVATE brenvolt_download)
