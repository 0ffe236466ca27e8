brenvolt_add_tests(unit_manifest unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/manifest_decode_test.cpp
  LIBS brenvolt_manifest)
