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

# source_versions_newest_first PACKAGE: the versions of source package
# PACKAGE that apt knows, newest first.
source_versions_newest_first() {
  local sorted=() version i
  for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -u); do
    i=${#sorted[@]}
    while [ "$i" -gt 0 ] && dpkg --compare-versions "$version" gt "${sorted[i - 1]}"; do
      sorted[i]=${sorted[i - 1]}
      i=$((i - 1))
    done
    sorted[i]=$version
  done
  printf '%s\n' "${sorted[@]}"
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

# fetch_newest_debian_source SOURCES PACKAGE: unpacks the newest version of
# source package PACKAGE that can be fetched (security updates included)
# and prints its folder. A version unpacked before is taken without asking
# the archive; a version the archive lists but doesn't serve is passed over,
# and not asked for again for a day.
fetch_newest_debian_source() {
  local sources=$1 package=$2 version unserved
  enable_deb_src
  mkdir -p "$sources/.unserved"
  for version in $(source_versions_newest_first "$package"); do
    unserved=$sources/.unserved/$package-$version
    if [ -n "$(find "$unserved" -mmin -1440 2>/dev/null)" ]; then continue; fi
    fetch_debian_source "$sources" "$package" "$version" && return 0
    touch "$unserved"
    echo "$package $version could not be fetched; trying the version before it" >&2
  done
  echo "no version of source package $package could be fetched" >&2
  return 1
}
