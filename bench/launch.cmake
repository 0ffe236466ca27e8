# Whole-launch benchmark: the launcher as a process (up-to-date launch, first
# run, Java runtime installation) against curl, sha256sum, openssl and bsdtar.
# Run bench/launch.sh BUILD_FOLDER (it builds this).
add_custom_target(launch_bench)
add_dependencies(launch_bench brenvolt-test-launcher brenvolt-manifest)
