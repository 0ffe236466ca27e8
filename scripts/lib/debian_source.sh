# Sourced by the scripts that build a dependency from its Debian source
# package (fuzz/build-instrumented, scripts/build-macos): the source of the
# version installed here, fetched with apt-get source, and quiet build steps.
# Debian only; enables deb-src in the apt sources if none is there (as root,
# or through sudo).

# quietly LOG COMMAND...: runs COMMAND with its output in LOG, shown if it fails.
quietly() {
  local log=$1
  shift
  "$@" >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "failed: $*" >&2; return 1; }
}

# source_version BINARY_PACKAGE: the source version of the installed package.
source_version() { dpkg-query -W -f='${source:Version}' "$1"; }

# A deb-src twin of the Debian sources, so apt-get source finds packages.
enable_deb_src() {
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then return; fi
  local sudo="" list=/etc/apt/sources.list.d/debian.sources
  [ "$(id -u)" = 0 ] || sudo=sudo
  if [ -f "$list" ]; then
    sed 's/^Types: deb$/Types: deb-src/' "$list" | $sudo tee /etc/apt/sources.list.d/deb-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | $sudo tee /etc/apt/sources.list.d/deb-src.list >/dev/null
  fi
  $sudo apt-get update -qq
}

# newest_source_version PACKAGE: the newest version of source package
# PACKAGE that apt-get source would fetch (security updates included).
newest_source_version() {
  enable_deb_src
  local newest="" candidate
  for candidate in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p'); do
    if [ -z "$newest" ] || dpkg --compare-versions "$candidate" gt "$newest"; then newest=$candidate; fi
  done
  echo "$newest"
}

# fetch_debian_source SOURCES PACKAGE VERSION: unpacks that version of source
# package PACKAGE under SOURCES (once) and prints its folder. The folder
# appears only when the unpacking is complete.
fetch_debian_source() {
  local sources=$1 package=$2 version=$3 folder
  folder=$sources/$package-$version
  if [ ! -d "$folder" ]; then
    enable_deb_src
    mkdir -p "$sources"
    local work
    work=$(mktemp -d "$sources/.fetch-XXXXXX")
    (cd "$work" && apt-get source -qq "$package=$version" >&2) || { rm -rf "$work"; return 1; }
    mv "$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n1)" "$folder"
    rm -rf "$work"
  fi
  echo "$folder"
}
