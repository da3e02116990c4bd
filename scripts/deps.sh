#!/usr/bin/env bash
# Installs the Debian packages (and, for tests, the npm packages) that Zolvi
# needs, skipping what is already there. Usage: deps.sh run|test|demo|package
set -euo pipefail
kind=${1:-run}
cd "$(dirname "$0")/.."

build_pkgs=(cmake ninja-build g++ pkg-config libcurl4-openssl-dev libsodium-dev nlohmann-json3-dev
  libbrotli-dev libzip-dev libasio-dev libgtk-3-dev libidn2-dev chromium)
# The system's proxy settings, as the updater reads them: libproxy's own
# program with its GNOME (GSettings) and PAC plug-ins.
build_pkgs+=(libproxy-tools libproxy1-plugin-gsettings libproxy1-plugin-webkit)
# Chromium's setuid sandbox helper: where the kernel gives no unprivileged
# user namespaces (a chroot, a hardened kernel), the runtime refuses to start
# for any user other than root without it.
build_pkgs+=(chromium-sandbox)
test_pkgs=(libgtest-dev libbenchmark-dev xvfb xauth minisign openssl nodejs npm brotli
  clang clang-format libclang-rt-dev xdotool imagemagick dbus-daemon x11-utils curl debootstrap sqlite3)
# The release tests run scripts/release: the installers' and signatures' tools.
test_pkgs+=(nsis wixl msitools osslsigncode)

# The Debian package (scripts/package-deb), which the tests build too.
package_pkgs=(dpkg-dev binutils lintian desktop-file-utils appstream)

# The demo (scripts/run --demo) signs a release and runs its own servers.
demo_pkgs=(minisign openssl nodejs)

pkgs=("${build_pkgs[@]}")
[ "$kind" = test ] && pkgs+=("${test_pkgs[@]}" "${package_pkgs[@]}")
[ "$kind" = package ] && pkgs+=("${package_pkgs[@]}")
[ "$kind" = demo ] && pkgs+=("${demo_pkgs[@]}")

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node and npm may come from elsewhere than Debian; a working pair is enough.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The browser tests' packages, installed again whenever the lock file changes.
if [ "$kind" = test ]; then
  (
    cd e2e
    stamp=node_modules/.zolvi-lock
    if ! [ -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
      npm ci --no-audit --no-fund
      cp package-lock.json "$stamp"
    fi
  )
fi
