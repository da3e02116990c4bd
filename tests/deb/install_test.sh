#!/usr/bin/env bash
# The Debian package as a user's machine gets it: packages the client built in
# BUILD (scripts/package-deb --from), installs the package with apt in a bare
# Debian 12 root made here (debootstrap, minbase), checks what it installed,
# starts `zolvi` there without a display until its start page answers, and
# removes the package again, which must leave none of its files behind (the
# user's profile stays).
#
#   tests/deb/install_test.sh BUILD
#
# Needs root (chroot and mounts); exit status 77 (skipped) without. The base
# root is made once and kept as a tar in ${XDG_CACHE_HOME:-~/.cache}/zolvi/,
# beside the packages apt downloads into it, so later runs only unpack it and
# ask Debian's mirror for fresh package lists. One run at a time uses them.
set -uo pipefail
[ $# -eq 1 ] || { echo "usage: tests/deb/install_test.sh BUILD" >&2; exit 2; }
build=$(cd "$1" && pwd) || exit 2
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: a Debian root for the package needs root"
  exit 77
fi

id=al.zolvi.app
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
step() { echo "[$SECONDS s] $*"; }

step "packaging the client of $build"
"$top/scripts/package-deb" --from "$build" --dist "$build/deb-dist" >"$build/deb-package.log" 2>&1 ||
  { cat "$build/deb-package.log" >&2; fail "scripts/package-deb failed"; }
deb=$(tail -n 1 "$build/deb-package.log")
[ -f "$deb" ] || fail "scripts/package-deb named no package"

cache=${XDG_CACHE_HOME:-$HOME/.cache}/zolvi
archives=$cache/debian12-apt-archives
mkdir -p "$archives/partial"
exec 9>"$cache/debian12-root.lock"
flock 9
base=$cache/debian12-minbase.tar
if [ ! -s "$base" ]; then
  step "making the base root with debootstrap (once)"
  mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null)
  [ -n "$mirror" ] || mirror=$(awk '$1=="deb"{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
  [ -n "$mirror" ] || mirror=http://deb.debian.org/debian
  # A mirror that drops one download fails the whole debootstrap; it gets
  # three tries.
  for try in 1 2 3; do
    rm -rf "$cache/debootstrap"
    debootstrap --variant=minbase bookworm "$cache/debootstrap" "$mirror" >"$build/deb-debootstrap.log" 2>&1 &&
      break
    [ "$try" -lt 3 ] || fail "debootstrap failed: see $build/deb-debootstrap.log"
    step "debootstrap failed ($(tail -n 1 "$build/deb-debootstrap.log")); trying again"
  done
  tar -C "$cache/debootstrap" -cf "$base.part" . && mv "$base.part" "$base" && rm -rf "$cache/debootstrap" ||
    fail "cannot keep the base root in $base"
fi

root=$build/deb-root
mounts=(proc sys dev dev/pts dev/shm var/cache/apt/archives)
mounted() { grep -q " $root/" /proc/mounts; }
cleanup() {
  # Nothing may still run in the root when its mounts go.
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  sleep 0.2
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount "$root/${mounts[i]}" 2>/dev/null; done
  # Never remove a root that still has the machine's /dev or the cache in it.
  if mounted; then
    echo "left $root in place: something is still mounted in it" >&2
  else
    rm -rf "$root"
  fi
}
cleanup
trap cleanup EXIT
step "unpacking the base root"
mkdir -p "$root" && tar -C "$root" -xf "$base" || fail "cannot unpack $base"
# The machine's mirrors and name service, as a new machine of this kind has them.
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/" && rm -f "$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/" 2>/dev/null
mount -t proc proc "$root/proc" && mount -t sysfs sys "$root/sys" && mount --bind /dev "$root/dev" &&
  mount --bind /dev/pts "$root/dev/pts" && mount --bind /dev/shm "$root/dev/shm" &&
  mount --bind "$archives" "$root/var/cache/apt/archives" || fail "cannot mount the root's file systems"

in_root() {
  chroot "$root" env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

step "installing $(basename "$deb") with apt"
cp "$deb" "$root/tmp/" || fail "cannot copy the package into the root"
in_root apt-get -o Acquire::Retries=3 update -qq >"$build/deb-apt.log" 2>&1 || { cat "$build/deb-apt.log" >&2; fail "apt-get update failed"; }
in_root apt-get -o Acquire::Retries=3 install -y -qq --no-install-recommends "/tmp/$(basename "$deb")" >>"$build/deb-apt.log" 2>&1 ||
  { tail -n 30 "$build/deb-apt.log" >&2; fail "apt-get install of the package failed"; }

step "checking what the package installed"
[ "$(readlink "$root/usr/bin/zolvi")" = ../lib/zolvi/zolvi ] && [ -x "$root/usr/lib/zolvi/zolvi" ] ||
  fail "/usr/bin/zolvi does not lead to /usr/lib/zolvi/zolvi"
[ "$(LC_ALL=C grep -caF __ZOLVI_BUNDLE_MARKER_v1DEB "$root/usr/lib/zolvi/zolvi")" -eq 1 ] &&
  [ "$(LC_ALL=C grep -caF __ZOLVI_BUNDLE_MARKER_v1NSS "$root/usr/lib/zolvi/zolvi")" -eq 0 ] ||
  fail "the installed client is not marked deb"
entry=$root/usr/share/applications/$id.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate finds faults in $id.desktop"
for line in "Exec=zolvi" "Icon=$id" "StartupWMClass=$id" "Name=Zolvi"; do
  grep -qx "$line" "$entry" || fail "$id.desktop lacks the line $line"
done
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [ "$(identify -format '%m %wx%h' "$icon" 2>/dev/null)" = "PNG ${size}x${size}" ] ||
    fail "no ${size}x${size} PNG icon at ${icon#"$root"}"
done
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "appstreamcli finds faults in the metainfo file"

step "starting zolvi without a display"
profile=$root/root/.local/share/$id
in_root env WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS="--headless=new --no-sandbox --remote-debugging-port=0" \
  zolvi >"$build/deb-client.log" 2>&1 &
client=$!
# The start page's own title shows that the local origin answered with the
# compiled-in page (an unanswered one shows the host name instead).
answered="" pages=""
for _ in $(seq 1 600); do
  kill -0 "$client" 2>/dev/null || break
  port=$(head -n 1 "$profile/DevToolsActivePort" 2>/dev/null)
  if [ -n "$port" ] && pages=$(curl -sf "http://127.0.0.1:$port/json/list") &&
    grep -Eq '"url": *"http://zolvi\.localhost/"' <<<"$pages" &&
    grep -Eq '"title": *"Zolvi"' <<<"$pages"; then
    answered=yes
    break
  fi
  sleep 0.1
done
kill -TERM "$client" 2>/dev/null
wait "$client"
status=$?
[ -n "$answered" ] || { cat "$build/deb-client.log" >&2; fail "the installed client's start page did not answer; its pages: ${pages:-none}"; }
[ "$status" -eq 143 ] || { cat "$build/deb-client.log" >&2; fail "zolvi ended with $status on SIGTERM, not 143"; }

step "removing the package"
in_root dpkg-query -L zolvi >"$build/deb-files.txt" || fail "dpkg does not know the package"
in_root apt-get remove -y -qq zolvi >>"$build/deb-apt.log" 2>&1 || fail "apt-get remove zolvi failed"
while IFS= read -r path; do
  [ "$path" = /. ] && continue
  if [ -L "$root$path" ] || [ -f "$root$path" ]; then
    fail "apt-get remove left $path behind"
  elif [ -d "$root$path" ] && ! in_root dpkg-query -S "$path" >/dev/null 2>&1; then
    fail "apt-get remove left the folder $path behind"
  fi
done <"$build/deb-files.txt"
[ -d "$profile" ] || fail "removing the package took the user's profile with it"
step "passed"
