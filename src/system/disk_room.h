#pragma once
// The room a download or an unpacking has on the player's disk: it never
// fills the volume it writes to, but leaves a reserve free (the smaller of
// 1 GiB and 5 % of the volume).

#include <cstdint>
#include <string>
#include <utility>

#include "system/error.h"
#include "system/volume_space.h"

namespace brenvolt {

/// The free space a download leaves on a volume of `volumeSize` bytes.
int64_t diskReserve(int64_t volumeSize);

/// What a download (or an unpacking) into one folder may write, measured when its body
/// (or its first entry) starts. The errors read "not enough free disk space for WHAT: needs
/// 812.4 MB, 301.0 MB free" (the body and the reserve), or, for a body
/// without an announced length, "...: needs more than the 301.0 MB free".
class DiskRoom {
public:
  /// For files written into `folder`; `what` names the download in messages ("the game cache").
  DiskRoom(std::string folder, std::string what) : folder_(std::move(folder)), what_(std::move(what)) {}

  /// Measures the volume afresh for a body of `length` bytes (-1: not
  /// announced); one that would leave less than the reserve free is
  /// refused before its first byte.
  Error claim(int64_t length);
  /// After a claim, whether the file may grow to `size` bytes: a body
  /// without an announced length stops where it would reach the reserve.
  Error allows(int64_t size) const;

private:
  std::string folder_;
  std::string what_;
  VolumeSpace space_;   ///< as measured by the last claim
  int64_t reserve_ = 0; ///< what stays free on that volume
};

} // namespace brenvolt
