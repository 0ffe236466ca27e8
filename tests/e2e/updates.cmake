add_library(brenvolt_update_world STATIC update_world.cpp)
target_link_libraries(brenvolt_update_world PUBLIC brenvolt_e2e_support PRIVATE OpenSSL::Crypto)
target_compile_definitions(brenvolt_update_world PRIVATE
  BRENVOLT_MANIFEST_WRITER="$<TARGET_FILE:brenvolt-manifest>")
add_dependencies(brenvolt_update_world brenvolt-manifest)

brenvolt_add_tests(e2e_updates e2e
  SOURCES client_update_test.cpp game_cache_test.cpp java_install_test.cpp signed_update_test.cpp
  LIBS brenvolt_update_world brenvolt_signing)
