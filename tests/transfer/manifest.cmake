brenvolt_add_tests(unit_manifest unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/manifest_decode_test.cpp
  LIBS brenvolt_manifest)

# Runs the built manifest writer on temporary files.
brenvolt_add_tests(unit_manifest_writer unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/manifest_writer_test.cpp
  LIBS brenvolt_manifest)
target_compile_definitions(unit_manifest_writer PRIVATE
  BRENVOLT_MANIFEST_WRITER="$<TARGET_FILE:brenvolt-manifest>")
add_dependencies(unit_manifest_writer brenvolt-manifest)

# fetchManifest against nginx on loopback.
brenvolt_add_tests(unit_manifest_fetch unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/manifest_fetch_test.cpp
  LIBS brenvolt_manifest)
target_include_directories(unit_manifest_fetch PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# Signed manifests: signature, expiry, serial; keys made at test time.
brenvolt_add_tests(unit_signed_manifest unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/signed_manifest_test.cpp
  LIBS brenvolt_manifest brenvolt_signing)
target_include_directories(unit_signed_manifest PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The publisher's tool: keys, signing and the check of a published release.
brenvolt_add_tests(unit_manifest_tool unit
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/manifest_tool_test.cpp
  LIBS brenvolt_manifest brenvolt_signing)
target_compile_definitions(unit_manifest_tool PRIVATE
  BRENVOLT_MANIFEST_WRITER="$<TARGET_FILE:brenvolt-manifest>")
add_dependencies(unit_manifest_tool brenvolt-manifest)
