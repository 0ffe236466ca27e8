# The manifest writer, for whoever publishes a release.
add_executable(brenvolt-manifest manifest_writer.cpp)
target_link_libraries(brenvolt-manifest PRIVATE brenvolt_http nlohmann_json::nlohmann_json)
