# Sourced by scripts/build-macos: how each dependency of the Mac build is
# built for macOS x86-64 from its Debian source package, as a static library
# with only what the launcher and the publisher's tool use. A change here
# changes the dependency folder's key, so the next run builds them again.
#
# Each build_NAME SOURCE_FOLDER builds in $work/NAME and installs into
# $prefix, with the compilers of $toolchain and $jobs jobs. Their commands
# are chained with && (set -e does not act inside a tested function), so the
# first that fails is the step's failure.

build_zlib() {
  cp -a "$1" "$work/zlib" && cd "$work/zlib" &&
    CC="$toolchain/cc" AR="$toolchain/ar" RANLIB="$toolchain/ranlib" CFLAGS=-O2 \
      ./configure --static --prefix="$prefix" &&
    make -j"$jobs" libz.a &&
    make install
}

# libcrypto and libssl only; no engines or loadable modules. OPENSSLDIR is
# macOS's /etc/ssl, where the system keeps its cert.pem. The prefix compiled
# into the library is the final folder's (installed through DESTDIR), never
# the temporary one. Zig carries no CommonCrypto headers, so randomness
# comes from getentropy or /dev/urandom instead of CCRandomGenerateBytes
# (the same kernel source).
build_openssl() {
  cp -a "$1" "$work/openssl" && cd "$work/openssl" &&
    ./Configure darwin64-x86_64-cc no-shared no-tests no-module no-engine no-legacy no-comp \
      --prefix="$final" --libdir=lib --openssldir=/etc/ssl \
      CC="$toolchain/cc" AR="$toolchain/ar" RANLIB="$toolchain/ranlib" \
      CFLAGS="-O2 -DOPENSSL_NO_APPLE_CRYPTO_RANDOM" &&
    make -j"$jobs" build_libs &&
    make install_dev DESTDIR="$work/openssl-root" &&
    cp -a "$work/openssl-root$final/." "$prefix/"
}

# libcurl with HTTP and HTTPS only (proxies, gzip through zlib, OpenSSL for
# TLS). Trust: macOS's /etc/ssl/cert.pem as the CA bundle, which the
# launcher replaces with SSL_CERT_FILE and SSL_CERT_DIR when they are set.
# Zig carries no macOS frameworks, so curl's one call into
# SystemConfiguration (SCDynamicStoreCopyProxies, made before resolving an
# IPv4 literal so that a NAT64 network synthesises its IPv6 address) and the
# frameworks' link flags are taken out of the copy that is built.
build_curl() {
  # configure asks pkg-config for OpenSSL under the host's name; this one
  # reads only the prefix's .pc files.
  local pkg_config=$work/pkg-config-bin/x86_64-apple-darwin-pkg-config
  cp -a "$1" "$work/curl" && cd "$work/curl" && mkdir -p "$work/pkg-config-bin" &&
    sed -i 's/ -framework CoreFoundation -framework SystemConfiguration//' configure &&
    sed -i '/define CURL_OSX_CALL_COPYPROXIES 1/d' lib/curl_setup.h &&
    printf '#!/bin/sh\nexec pkgconf --define-prefix "$@"\n' >"$pkg_config" && chmod +x "$pkg_config" &&
    PATH="$work/pkg-config-bin:$PATH" PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" ./configure --host=x86_64-apple-darwin --prefix="$prefix" --disable-shared --enable-static \
    CC="$toolchain/cc" AR="$toolchain/ar" RANLIB="$toolchain/ranlib" CFLAGS=-O2 \
    --with-openssl="$prefix" --with-zlib="$prefix" --with-ca-bundle=/etc/ssl/cert.pem --without-ca-path \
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
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/macos_x86_64_zig.cmake" -DBRENVOLT_MACOS_PREFIX="$prefix" \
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

# ISA-L's deflate decoding with its x86-64 assembly, assembled by nasm as
# Mach-O objects (symbols with macOS's leading underscore). nasm writes each
# constant of the assembly as a local absolute symbol, which Zig 0.11's
# linker refuses; they are dropped from the objects and the library is made
# again from them.
build_isal() {
  local version=${1##*libisal-}
  make_isal() {
    make -f Makefile.unx -j"$jobs" arch=Darwin host_cpu=x86_64 units=igzip \
      CC="$toolchain/cc" AR="$toolchain/ar" AS=nasm lib
  }
  cp -a "$1" "$work/isal" && cd "$work/isal" &&
    make_isal &&
    python3 "$root/scripts/lib/drop_absolute_symbols.py" bin/*.o &&
    rm bin/isa-l.a && make_isal &&
    mkdir -p "$prefix/include/isa-l" "$prefix/lib/pkgconfig" &&
    cp include/*.h "$prefix/include/isa-l/" &&
    cp bin/isa-l.a "$prefix/lib/libisal.a" &&
    "$toolchain/ranlib" "$prefix/lib/libisal.a" &&
    printf '%s\n' "prefix=$prefix" 'Name: libisal' 'Description: ISA-L for macOS x86-64' "Version: ${version%%-*}" \
      'Libs: -L${prefix}/lib -lisal' 'Cflags: -I${prefix}/include' >"$prefix/lib/pkgconfig/libisal.pc"
}
