#!/usr/bin/env bash
# Cross-builds the libraries that zolvi.exe links statically and Debian ships
# only for Linux (libsodium, brotli, curl with Schannel, libzip, libidn2, and
# GoogleTest for the tests) from Debian's source packages, into a prefix kept
# outside the clone. Prints that prefix as the last line of stdout; progress
# and errors go to stderr, build output to log files.
#
#   prefix=$(scripts/windows-deps.sh)
#   cmake -G Ninja -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DZOLVI_MINGW_PREFIX="$prefix"
#
# The prefix is named after a hash of the chosen source package versions, this
# script, the toolchain file and the compiler, so a run that finds it built
# only prints it. Debian's source lists are read with an apt state of our own
# in the cache (the system's apt configuration is left alone) and re-read
# once a week, or now with ZOLVI_MINGW_DEPS_REFRESH=1.
#
# `--source-lists` runs only the conversion of the system's apt sources (see
# the end of this file).
#
# Environment: ZOLVI_CACHE_DIR (default ${XDG_CACHE_HOME:-$HOME/.cache}/zolvi);
# the build logs are in its mingw-deps/logs.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
script="$here/$(basename "${BASH_SOURCE[0]}")"
toolchain="$here/../cmake/mingw-w64-x86_64.cmake"
cache_root=${ZOLVI_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/zolvi}
deps_root="$cache_root/mingw-deps"
apt_dir="$deps_root/apt"
sources_dir="$deps_root/sources"
logs_dir="$deps_root/logs"
host=x86_64-w64-mingw32
jobs=2
source_packages=(libsodium brotli curl libzip libidn2)
# What the Windows build needs on this machine: the cross compiler, Wine to
# run what it builds, the tools that build the libraries, and the sources of
# the libraries that are used from Debian's packages as they are.
tool_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  wine wine64 autoconf automake libtool make cmake ninja-build dpkg-dev xz-utils
  googletest nlohmann-json3-dev libasio-dev)
# Packages whose files end up in, or shape, the prefix: part of its name.
keyed_packages=(mingw-w64-x86-64-dev libz-mingw-w64-dev googletest nlohmann-json3-dev libasio-dev cmake)

say() { echo "windows-deps: $*" >&2; }
die() {
  say "$*"
  exit 1
}

install_missing_packages() {
  local missing=() package
  for package in "${tool_packages[@]}"; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  say "installing ${missing[*]}"
  "${sudo[@]}" apt-get update -qq -o DPkg::Lock::Timeout=900 >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=900 \
    --no-install-recommends "${missing[@]}" >&2
}

private_apt() {
  apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts="$apt_dir/parts" \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" "$@"
}

# The system's Debian sources (every suite, so that the security suite's
# patched versions are seen) as deb-src entries, each in the format it was
# written in, in files whose names tell apt that format: the deb822 stanzas
# of sources.list.d/debian.sources (today's installs) and the one-line
# entries of sources.list (what debootstrap and older installers write).
# Entries that are deb-src already are kept; a line written twice is read
# once. cdrom: entries hold no sources and are left out. $1 is the apt
# configuration folder, /etc/apt unless a test names another.
write_source_list() {
  local etc=${1:-/etc/apt}
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/empty"
  # Our own main list stays empty; the layout before this one kept its lists
  # beside it.
  : >"$apt_dir/sources.list"
  rm -f "$apt_dir/debian.sources" "$apt_dir/debian.list" "$apt_dir/parts/"*
  if [ -f "$etc/sources.list.d/debian.sources" ]; then
    sed -E 's/^Types:.*/Types: deb-src/' "$etc/sources.list.d/debian.sources" >"$apt_dir/parts/debian.sources"
  fi
  if [ -f "$etc/sources.list" ]; then
    # type [options] URI suite components... ; "#" starts a comment.
    awk '{
      sub(/#.*/, "")
      if ($1 != "deb" && $1 != "deb-src") next
      i = 2
      if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if (i + 1 > NF || $i ~ /^cdrom:/) next
      line = "deb-src"
      for (j = 2; j <= NF; j++) line = line " " $j
      if (!seen[line]++) print line
    }' "$etc/sources.list" >"$apt_dir/parts/debian.list"
  fi
  [ -n "$(suites)" ] || die "found no Debian sources in $etc to read source packages from"
}

# Suites named in our source lists, in the order apt reads them.
suites() {
  private_apt indextargets --no-release-info --format '$(RELEASE)' | awk 'NF && !seen[$0]++'
}

# Picks, for each source package, the newest version whose files can be
# downloaded (a suite can list a version its pool does not serve), downloads
# it into $sources_dir and writes "package version suite dsc-sha256" lines to
# $apt_dir/chosen.
choose_sources() {
  local chosen="$apt_dir/chosen.new" package suite line version dsc_sha candidates best
  : >"$chosen"
  mkdir -p "$sources_dir"
  for package in "${source_packages[@]}"; do
    candidates=()
    while read -r suite; do
      line=$(cd "$apt_dir/empty" && private_apt source --print-uris "$package/$suite" 2>/dev/null) || continue
      version=$(sed -nE "s/^Selected version '([^']+)'.*/\1/p" <<<"$line")
      dsc_sha=$(awk '$2 ~ /\.dsc$/ {print $4}' <<<"$line")
      [ -n "$version" ] && [ -n "$dsc_sha" ] && candidates+=("$version $suite $dsc_sha")
    done < <(suites)
    if [ ${#candidates[@]} -eq 0 ]; then
      say "no source package $package in $(suites | tr '\n' ' ')"
      return 1
    fi
    best=""
    while [ ${#candidates[@]} -gt 0 ]; do
      # Newest first; dpkg decides what newer means.
      local i top=0
      for i in "${!candidates[@]}"; do
        dpkg --compare-versions "${candidates[$i]%% *}" gt "${candidates[$top]%% *}" && top=$i
      done
      read -r version suite dsc_sha <<<"${candidates[$top]}"
      if (cd "$sources_dir" && private_apt source --download-only -qq "$package/$suite" >>"$logs_dir/download.log" 2>&1)
      then
        best="$package $version $suite $dsc_sha"
        break
      fi
      say "$package $version ($suite) is listed but could not be downloaded; trying an older version"
      unset "candidates[$top]"
      candidates=("${candidates[@]}")
    done
    if [ -z "$best" ]; then
      say "could not download any version of $package; see $logs_dir/download.log"
      return 1
    fi
    echo "$best" >>"$chosen"
  done
  mv "$chosen" "$apt_dir/chosen"
}

refresh_sources() {
  write_source_list
  say "reading Debian's source lists"
  if ! private_apt update -qq >"$logs_dir/apt-update.log" 2>&1; then
    [ -f "$apt_dir/chosen" ] || { tail -n 20 "$logs_dir/apt-update.log" >&2; die "apt-get update failed"; }
    say "apt-get update failed; keeping the source versions chosen before"
    return
  fi
  if ! choose_sources; then
    [ -f "$apt_dir/chosen" ] || die "found no source package to build"
    say "keeping the source versions chosen before"
    return
  fi
  touch "$apt_dir/stamp"
}

sources_are_fresh() {
  [ -z "${ZOLVI_MINGW_DEPS_REFRESH:-}" ] && [ -f "$apt_dir/chosen" ] && [ -f "$apt_dir/stamp" ] &&
    [ -z "$(find "$apt_dir/stamp" -mmin +$((7 * 24 * 60)))" ]
}

prefix_key() {
  {
    cat "$apt_dir/chosen"
    sha256sum <"$script"
    sha256sum <"$toolchain"
    "$host-g++-posix" --version | head -n 1
    "$host-gcc-posix" -dumpfullversion
    dpkg-query -W -f='${Package} ${Version}\n' "${keyed_packages[@]}"
  } | sha256sum | cut -c 1-16
}

# Runs a build step with its output in a log file; on failure shows the tail.
# The step runs as a background subshell that is waited for: inside an if or
# after || bash would ignore set -e, and a failed configure would go unseen.
step() {
  local name=$1
  shift
  local log="$logs_dir/$key-$name.log" started=$SECONDS
  ("$@") >>"$log" 2>&1 &
  if ! wait $!; then
    say "$name failed; the end of $log:"
    tail -n 40 "$log" >&2
    exit 1
  fi
  say "$name done in $((SECONDS - started)) s"
}

# apt checked the files against Debian's signed lists when it downloaded
# them; the .dsc, which holds the other files' checksums, is checked again
# here since it may have sat in the cache since.
unpack() {
  local package=$1 version=$2 suite=$3 dsc_sha=$4
  local dsc="$sources_dir/${package}_${version#*:}.dsc"
  [ -f "$dsc" ] || (cd "$sources_dir" && private_apt source --download-only -qq "$package/$suite")
  [ "SHA256:$(sha256sum <"$dsc" | cut -d ' ' -f 1)" = "$dsc_sha" ] || die "$dsc is not the file apt listed"
  dpkg-source -x "$dsc" "$work/src/$package"
}

cmake_build() {
  local source=$1 build=$2
  shift 2
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$build" -j "$jobs"
  DESTDIR="$stage" cmake --install "$build"
}

build_libsodium() {
  cd "$work/src/libsodium"
  ./autogen.sh -s
  ./configure --host="$host" CC="$host-gcc-posix" --prefix="$prefix" --disable-shared --enable-static \
    --disable-dependency-tracking
  make -j "$jobs"
  make install DESTDIR="$stage"
}

build_brotli() {
  cmake_build "$work/src/brotli" "$work/build/brotli" -DBROTLI_DISABLE_TESTS=ON
  # brotli installs DLLs beside its static archives whatever BUILD_SHARED_LIBS
  # says; keep the archives under the names the .pc files and -l flags use.
  local library
  for library in brotlicommon brotlidec brotlienc; do
    mv "$stage$prefix/lib/lib$library-static.a" "$stage$prefix/lib/lib$library.a"
    rm -f "$stage$prefix/lib/lib$library.dll.a" "$stage$prefix/bin/lib$library.dll"
  done
}

build_curl() {
  cmake_build "$work/src/curl" "$work/build/curl" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DHTTP_ONLY=ON -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF \
    -DENABLE_MANUAL=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
}

build_libzip() {
  cmake_build "$work/src/libzip" "$work/build/libzip" -DZLIB_LIBRARY="/usr/$host/lib/libz.a" \
    -DZLIB_INCLUDE_DIR="/usr/$host/include" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF \
    -DENABLE_LZMA=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  # libzip's exported target names ZLIB::ZLIB without looking for it.
  local config="$stage$prefix/lib/cmake/libzip/libzip-config.cmake"
  printf '%s\n' 'include(CMakeFindDependencyMacro)' 'find_dependency(ZLIB)' | cat - "$config" >"$config.new"
  mv "$config.new" "$config"
}

build_libidn2() {
  cd "$work/src/libidn2"
  ./configure --host="$host" CC="$host-gcc-posix" --prefix="$prefix" --disable-shared --enable-static \
    --disable-dependency-tracking --with-included-unistring --disable-nls --disable-doc
  # Only the library: the command-line tool and the documentation need more
  # than the cross toolchain has.
  make -j "$jobs" -C gl
  make -j "$jobs" -C unistring
  make -j "$jobs" -C lib
  make -C lib install DESTDIR="$stage"
  make install-pkgconfigDATA DESTDIR="$stage"
}

build_googletest() {
  cmake_build /usr/src/googletest "$work/build/googletest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# Headers-only libraries come from Debian's packages: link just their folders,
# so /usr/include itself never reaches the cross compiler. zlib is Debian's
# mingw build; its archive is linked in here because the sysroot also has
# zlib's import library, which find_library would take for libzip.pc's -lz.
link_debian_libraries() {
  local include="$stage$prefix/include" config="$stage$prefix/share/cmake/nlohmann_json"
  ln -s "/usr/$host/lib/libz.a" "$stage$prefix/lib/libz.a"
  ln -s /usr/include/nlohmann "$include/nlohmann"
  ln -s /usr/include/asio "$include/asio"
  ln -s /usr/include/asio.hpp "$include/asio.hpp"
  # Debian's package config finds its headers relative to itself, so a copy
  # here points find_package(nlohmann_json) at the links above.
  mkdir -p "$config"
  cp /usr/share/cmake/nlohmann_json/*.cmake "$config/"
}

# Everything in the prefix is a static archive, so what pkg-config calls
# private (the libraries an archive needs, brotlicommon for brotlidec) is what
# every user links; and the headers need telling that the library is static.
make_pkg_config_static() {
  local pc
  for pc in "$stage$prefix"/lib/pkgconfig/*.pc; do
    awk '
      /^Libs\.private:/ { sub(/^Libs\.private:[ \t]*/, ""); libs = $0; next }
      /^Requires\.private:/ { sub(/^Requires\.private:[ \t]*/, ""); requires = $0; next }
      { line[n++] = $0 }
      END {
        for (i = 0; i < n; i++) {
          if (line[i] ~ /^Libs:/ && libs != "" && index(line[i], libs) == 0) line[i] = line[i] " " libs
          if (line[i] ~ /^Requires:/ && requires != "") {
            line[i] = line[i] ~ /^Requires:[ \t]*$/ ? "Requires: " requires : line[i] ", " requires
            requires = ""
          }
          print line[i]
        }
        if (requires != "") print "Requires: " requires
      }' "$pc" >"$pc.new"
    mv "$pc.new" "$pc"
  done
  sed -i -E '/^Cflags:/{/SODIUM_STATIC/!s/$/ -DSODIUM_STATIC/}' "$stage$prefix/lib/pkgconfig/libsodium.pc"
  sed -i -E '/^Cflags:/{/CURL_STATICLIB/!s/$/ -DCURL_STATICLIB/}' "$stage$prefix/lib/pkgconfig/libcurl.pc"
}

build_prefix() {
  # Left by a build that was killed; we hold the lock, so none is running.
  rm -rf "$deps_root"/.build-*
  work=$(mktemp -d "$deps_root/.build-$key.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  stage="$work/stage"
  mkdir -p "$work/src" "$work/build" "$stage$prefix/include"
  rm -f "$logs_dir/$key-"*.log
  say "building into $prefix (logs in $logs_dir)"
  local started=$SECONDS package version suite dsc_sha
  while read -r package version suite dsc_sha; do
    step "unpack-$package" unpack "$package" "$version" "$suite" "$dsc_sha"
  done <"$apt_dir/chosen"
  step libsodium build_libsodium
  step brotli build_brotli
  step curl build_curl
  step libzip build_libzip
  step libidn2 build_libidn2
  step googletest build_googletest
  link_debian_libraries
  make_pkg_config_static
  local staged="$stage$prefix"
  rm -rf "${staged:?}/share/man" "${staged:?}/share/doc" "${staged:?}/share/info" "${staged:?}/bin"
  find "$staged/lib" -name '*.la' -delete
  {
    echo "# Debian source packages built into this prefix: package version suite dsc-sha256"
    cat "$apt_dir/chosen"
  } >"$stage$prefix/SOURCES"
  # One rename, so an interrupted build never leaves a prefix that looks done.
  mv -T "$stage$prefix" "$prefix"
  say "built in $((SECONDS - started)) s"
}

main() {
  install_missing_packages
  mkdir -p "$deps_root" "$logs_dir"
  exec 9>"$deps_root/.lock"
  flock 9
  sources_are_fresh || refresh_sources
  key=$(prefix_key)
  prefix="$deps_root/$key"
  if [ ! -d "$prefix" ]; then
    build_prefix
    # Prefixes nobody asked for in a month go.
    find "$deps_root" -mindepth 1 -maxdepth 1 -type d -regextype posix-extended -regex '.*/[0-9a-f]{16}' \
      ! -path "$prefix" -mtime +30 -exec rm -rf {} + || true
  fi
  touch "$prefix"
  echo "$prefix"
}

# For the tests of the conversion: `--source-lists ETC_APT OUT` writes the
# deb-src lists made from the apt folder ETC_APT into the private apt folder
# OUT and prints the suites apt reads from them; nothing is downloaded.
if [ "${1:-}" = --source-lists ]; then
  [ $# -eq 3 ] || die "usage: $0 --source-lists ETC_APT OUT"
  apt_dir=$3
  write_source_list "$2"
  suites
  exit 0
fi
main "$@"
