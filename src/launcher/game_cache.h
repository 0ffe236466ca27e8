#pragma once
// Installing the game cache on first run and whenever a new one is announced.

#include "http/http_client.h"
#include "launcher/install_layout.h"
#include "launcher/launch_config.h"
#include "manifest/manifest.h"

namespace brenvolt {

/// A cache is installed whole: its marker is there and its record is not
/// that of an installation cut off (or of something that is no record).
bool hasInstalledCache(const InstallLayout& layout);

/// Installs, adopts or leaves the game cache as the manifest and the disk
/// decide; stops through fatal when an installation fails. `checkpoint`
/// (when set) is called with "cache unpacked" between an installation's
/// unpacking and its record. With `reusePrevious` a new archive is first
/// rebuilt from the previous verified one, and the installed one is kept
/// as the next one's base; without, no archive is kept.
void runGameCacheStage(HttpClient& client, const Manifest& manifest, const InstallLayout& layout,
                       bool reusePrevious, const CheckpointHook& checkpoint = {});

} // namespace brenvolt
