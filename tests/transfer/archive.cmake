# Archive extraction: unzip and untarGz against archives made at test time.
add_library(brenvolt_archive_fixtures STATIC ${BRENVOLT_TEST_SUPPORT_DIR}/archive_fixtures.cpp)
target_link_libraries(brenvolt_archive_fixtures PUBLIC brenvolt_test_support)

brenvolt_add_tests(unit_archive unit
  SOURCES unzip_test.cpp untar_gz_test.cpp tar_links_test.cpp tar_records_test.cpp
  LIBS brenvolt_archive brenvolt_archive_fixtures)
