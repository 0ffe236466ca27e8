# Extraction benchmark: the launcher's unzip and untarGz against bsdtar, tar
# and Info-ZIP unzip. Run bench/extract.sh BUILD_FOLDER (it builds this).
add_executable(extract_bench ${CMAKE_CURRENT_SOURCE_DIR}/extract.cpp)
target_link_libraries(extract_bench PRIVATE brenvolt_archive)
