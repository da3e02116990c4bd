#!/usr/bin/env bash
# The Windows libraries are built from Debian's source packages, read by a
# private apt from the system's sources turned into deb-src entries. That
# must work whichever format the system's sources are written in: the
# one-line sources.list (debootstrap, older installers), the deb822
# debian.sources (today's installs), both, and with deb-src entries already
# there. Each case gives scripts/windows-deps.sh --source-lists a sample apt
# folder and checks the suites apt itself reads back, and that apt said
# nothing (a doubled entry would make it warn). Nothing is downloaded.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script="$here/../scripts/windows-deps.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# check NAME EXPECTED_SUITES SOURCES_LIST DEBIAN_SOURCES: either file may be
# "-" for none.
check() {
  local name=$1 expected=$2 list=$3 deb822=$4
  local etc="$work/$name/etc" out="$work/$name/out"
  mkdir -p "$etc/sources.list.d"
  [ "$list" = - ] || printf '%s\n' "$list" >"$etc/sources.list"
  [ "$deb822" = - ] || printf '%s\n' "$deb822" >"$etc/sources.list.d/debian.sources"
  local suites errors
  suites=$("$script" --source-lists "$etc" "$out" 2>"$work/$name/stderr" | tr '\n' ' ' | sed 's/ $//')
  errors=$(cat "$work/$name/stderr")
  if [ "$suites" != "$expected" ]; then
    echo "FAIL $name: apt read the suites '$suites', expected '$expected'${errors:+; stderr: $errors}"
    failures=$((failures + 1))
  elif [ -n "$errors" ]; then
    echo "FAIL $name: apt complained: $errors"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

check one-line "bookworm bookworm-updates bookworm-security" \
  "deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://security.debian.org/debian-security bookworm-security main" -

check deb822 "bookworm bookworm-updates bookworm-security" - \
  "Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: $keyring

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: $keyring"

check one-line-with-deb-src-options-comments-and-cdrom "bookworm bookworm-security" \
  "# deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm main
deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_ - Official amd64 DVD Binary-1]/ bookworm contrib main

deb [arch=amd64 signed-by=$keyring] http://deb.debian.org/debian bookworm main non-free-firmware
deb-src [arch=amd64 signed-by=$keyring] http://deb.debian.org/debian bookworm main non-free-firmware
deb [ arch=amd64 ] http://security.debian.org/debian-security bookworm-security main # security
deb-src [ arch=amd64 ] http://security.debian.org/debian-security bookworm-security main" -

check deb822-with-deb-src "bookworm" - \
  "Types: deb deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: $keyring"

check both-formats "bookworm-security bookworm" \
  "deb http://security.debian.org/debian-security bookworm-security main" \
  "Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main"

# No Debian source at all: the script stops with its own message.
mkdir -p "$work/none/etc"
if message=$("$script" --source-lists "$work/none/etc" "$work/none/out" 2>&1); then
  echo "FAIL none: succeeded without sources"
  failures=$((failures + 1))
elif [ "$message" != "windows-deps: found no Debian sources in $work/none/etc to read source packages from" ]; then
  echo "FAIL none: said '$message'"
  failures=$((failures + 1))
else
  echo "ok   none"
fi

[ "$failures" -eq 0 ]
