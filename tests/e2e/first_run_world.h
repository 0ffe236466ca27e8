#pragma once
// A whole first run against a real update server: a client jar, a game
// cache and a Java runtime to install (no Java anywhere, the dialog
// accepted, the recording java stand-in as the runtime's java). Each part
// can be served at a trickle, and the cache and the runtime each hold a
// large entry after their marker (the cache marker file, bin/java), so that
// a run can be cut off at every step of a first installation.

#include <chrono>
#include <functional>
#include <string>

#include "child_run.h"
#include "update_world.h"

namespace brenvolt::testing {

/// Which downloads of a run come at a trickle.
struct Trickle {
  bool Jar = false;
  bool Cache = false;
  bool Runtime = false;
};

class FirstRunWorld {
public:
  FirstRunWorld();

  LauncherRun& run() { return world_.run(); }
  UpdateWorld& world() { return world_; }
  std::string install() { return world_.run().install(); }
  const std::string& jarContent() const { return jar_; }
  /// Serves the manifest and the runtime address with the parts in `slow` at a trickle.
  void serve(const Trickle& slow);
  /// Removes the install folder: the next run is a first run again.
  void forget();

private:
  UpdateWorld world_;
  std::string jar_;
  std::string cacheDigest_;
};

/// Everything beneath `folder`, one line per entry in byte order: its path,
/// its kind and mode, and for a file the digest of its content.
std::string treeOf(const std::string& folder);

/// Polls until `condition` holds (true), or gives false when `child` ended
/// first or a minute passed.
bool waitUntil(RunningChild& child, const std::function<bool()>& condition);

/// The size of the file at `path`, -1 when it can't be read.
long long sizeOf(const std::string& path);

} // namespace brenvolt::testing
