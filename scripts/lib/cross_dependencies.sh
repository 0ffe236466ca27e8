# Sourced by scripts/lib/cross_build.sh: how each dependency of the cross
# builds is built from its Debian source package for a target (macOS on
# x86-64 or arm64, for the Mac build's two slices; Linux on arm64, where the
# tests run the arm64 code), as a static library with only what the
# launcher, the publisher's tool and the tests use. A change here changes
# the dependency folders' keys, so the next run builds them again.
#
# Each build_NAME SOURCE_FOLDER builds in $work/NAME and installs into
# $prefix, with the compilers of $prefix/toolchain and $jobs jobs. Their
# commands are chained with && (set -e does not act inside a tested
# function), so the first that fails is the step's failure.

# cross_target TARGET: the target's names for each build system.
#   zig_target       Zig's -target, with the oldest system version it runs on
#   openssl_target   OpenSSL's Configure target (with its assembly)
#   host             the GNU triple for curl's configure
#   cmake_system, cmake_processor   CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR
#   ca_bundle        the system's bundle of trusted roots
# Linux on arm64 asks for glibc 2.36 (Debian 12's); Zig 0.11 links against
# its symbols up to 2.34 and says so, and the programs run on Debian's 2.36
# (libc6-arm64-cross), so the tests see the same system error texts as the
# Linux build.
cross_target() {
  case $1 in
    x86_64-macos)
      zig_target=x86_64-macos.$minimum openssl_target=darwin64-x86_64-cc host=x86_64-apple-darwin
      cmake_system=Darwin cmake_processor=x86_64 ca_bundle=/etc/ssl/cert.pem ;;
    aarch64-macos)
      zig_target=aarch64-macos.$minimum openssl_target=darwin64-arm64-cc host=aarch64-apple-darwin
      cmake_system=Darwin cmake_processor=arm64 ca_bundle=/etc/ssl/cert.pem ;;
    aarch64-linux)
      zig_target=aarch64-linux-gnu.2.36 openssl_target=linux-aarch64 host=aarch64-linux-gnu
      cmake_system=Linux cmake_processor=aarch64 ca_bundle=/etc/ssl/certs/ca-certificates.crt ;;
    *) echo "unknown target $1" >&2; return 1 ;;
  esac
}

# source_package DEPENDENCY: the Debian source package it is built from.
source_package() {
  case $1 in
    isal) echo libisal ;;
    nlohmann-json) echo nlohmann-json3 ;;
    *) echo "$1" ;;
  esac
}

toolchain() { echo "$prefix/toolchain/$1"; }

build_zlib() {
  cp -a "$1" "$work/zlib" && cd "$work/zlib" &&
    CC="$(toolchain cc)" AR="$(toolchain ar)" RANLIB="$(toolchain ranlib)" CFLAGS=-O2 \
      ./configure --static --prefix="$prefix" &&
    make -j"$jobs" libz.a &&
    make install
}

# libcrypto and libssl only, with the target's assembly; no engines or
# loadable modules. OPENSSLDIR is /etc/ssl, where macOS keeps its cert.pem. The prefix compiled
# into the library is the final folder's (installed through DESTDIR), never
# the temporary one. Zig carries no CommonCrypto headers, so randomness
# comes from getentropy or /dev/urandom instead of CCRandomGenerateBytes
# (the same kernel source).
build_openssl() {
  cp -a "$1" "$work/openssl" && cd "$work/openssl" &&
    ./Configure "$openssl_target" no-shared no-tests no-module no-engine no-legacy no-comp \
      --prefix="$final" --libdir=lib --openssldir=/etc/ssl \
      CC="$(toolchain cc)" AR="$(toolchain ar)" RANLIB="$(toolchain ranlib)" \
      CFLAGS="-O2 -DOPENSSL_NO_APPLE_CRYPTO_RANDOM" &&
    make -j"$jobs" build_libs &&
    make install_dev DESTDIR="$work/openssl-root" &&
    cp -a "$work/openssl-root$final/." "$prefix/"
}

# libcurl with HTTP and HTTPS only (proxies, gzip through zlib, OpenSSL for
# TLS). Trust: the system's CA bundle (macOS's /etc/ssl/cert.pem), which the
# launcher replaces with SSL_CERT_FILE and SSL_CERT_DIR when they are set.
# Zig carries no macOS frameworks, so curl's one call into
# SystemConfiguration (SCDynamicStoreCopyProxies, made before resolving an
# IPv4 literal so that a NAT64 network synthesises its IPv6 address) and the
# frameworks' link flags are taken out of the copy that is built.
build_curl() {
  # configure asks pkg-config for OpenSSL under the host's name; this one
  # reads only the prefix's .pc files.
  local pkg_config=$work/pkg-config-bin/$host-pkg-config
  cp -a "$1" "$work/curl" && cd "$work/curl" && mkdir -p "$work/pkg-config-bin" &&
    sed -i 's/ -framework CoreFoundation -framework SystemConfiguration//' configure &&
    sed -i '/define CURL_OSX_CALL_COPYPROXIES 1/d' lib/curl_setup.h &&
    printf '#!/bin/sh\nexec pkgconf --define-prefix "$@"\n' >"$pkg_config" && chmod +x "$pkg_config" &&
    PATH="$work/pkg-config-bin:$PATH" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" ./configure --host="$host" --prefix="$prefix" --disable-shared --enable-static \
    CC="$(toolchain cc)" AR="$(toolchain ar)" RANLIB="$(toolchain ranlib)" CFLAGS=-O2 \
    --with-openssl="$prefix" --with-zlib="$prefix" --with-ca-bundle="$ca_bundle" --without-ca-path \
    --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict \
    --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp \
    --disable-gopher --disable-mqtt --disable-manual --disable-ntlm-wb --disable-unix-sockets \
    --without-librtmp --without-libidn2 --without-libpsl --without-nghttp2 --without-brotli \
    --without-zstd --without-libssh2 --without-libgsasl --without-hyper --without-ngtcp2 --without-nghttp3 &&
    make -C lib -j"$jobs" &&
    make -C lib install &&
    make -C include install
}

cmake_dependency() { # NAME SOURCE_FOLDER CMAKE_OPTIONS...
  local name=$1 folder=$2
  shift 2
  cmake -S "$folder" -B "$work/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/zig_cross.cmake" -DBRENVOLT_ZIG_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" &&
    cmake --build "$work/$name" -j"$jobs" &&
    cmake --install "$work/$name"
}

build_libzip() {
  cmake_dependency libzip "$1" -DBUILD_SHARED_LIBS=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF \
    -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF
}

build_nlohmann_json() {
  cmake_dependency nlohmann-json "$1" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

# GoogleTest and GoogleMock, for the test programs of the arm64 run.
build_googletest() {
  cmake_dependency googletest "$1" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# ISA-L's deflate decoding: with its x86-64 assembly on x86-64, its
# portable C code on arm64 (docs/macos.md says why).
build_isal() {
  local version=${1##*libisal-}
  cp -a "$1" "$work/isal" && cd "$work/isal" &&
    case $zig_target in
      x86_64-macos*) isal_x86_64_macos ;;
      *) make_isal arch=noarch ;;
    esac &&
    mkdir -p "$prefix/include/isa-l" "$prefix/lib/pkgconfig" &&
    cp include/*.h "$prefix/include/isa-l/" &&
    cp bin/isa-l.a "$prefix/lib/libisal.a" &&
    "$(toolchain ranlib)" "$prefix/lib/libisal.a" &&
    printf '%s\n' "prefix=$prefix" 'Name: libisal' "Description: ISA-L for $zig_target" "Version: ${version%%-*}" \
      'Libs: -L${prefix}/lib -lisal' 'Cflags: -I${prefix}/include' >"$prefix/lib/pkgconfig/libisal.pc"
}
make_isal() {
  make -f Makefile.unx -j"$jobs" units=igzip CC="$(toolchain cc)" AR="$(toolchain ar)" "$@" lib
}
# The x86-64 assembly is assembled by nasm as Mach-O objects (symbols with
# macOS's leading underscore). nasm writes each constant of the assembly as
# a local absolute symbol, which Zig 0.11's linker refuses; they are dropped
# from the objects and the library is made again from them.
isal_x86_64_macos() {
  make_isal arch=Darwin host_cpu=x86_64 AS=nasm &&
    python3 "$root/scripts/lib/drop_absolute_symbols.py" bin/*.o &&
    rm bin/isa-l.a && make_isal arch=Darwin host_cpu=x86_64 AS=nasm
}
