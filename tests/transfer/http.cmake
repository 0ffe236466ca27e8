# The HTTP client, verified downloads and file digests, against real local
# servers (nginx, the fault server, tinyproxy).
brenvolt_add_tests(unit_http unit
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/file_digest_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/http_client_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/http_proxy_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/download_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/locked_replace_test.cpp
  LIBS brenvolt_download)
target_include_directories(unit_http PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
