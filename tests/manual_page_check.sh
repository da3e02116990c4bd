#!/usr/bin/env bash
# Fails when the manual page (release/deb/zolvi.1) leaves out what a user of
# the Linux client needs to know: an environment variable that the client's
# Linux code reads, one of its exit statuses (0, 101, 128 + signal), or what
# to do as root; or when man warns about the page's markup.
#
#   tests/manual_page_check.sh [SOURCE_FOLDER]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
page=release/deb/zolvi.1

# The text of one section of the page's source, from its .SH line to the next,
# with its escaped hyphens (\-) plain.
section() { awk -v name="$1" '/^\.SH /{on = ($0 == ".SH " name)} on' "$page" | sed 's/\\-/-/g'; }

failures=()

# Every variable read by name in the product's code for Linux: through
# getenv and the small readers around it (env, setting) or the platform's
# environment_variable. Tests, their helpers and fuzz targets are not the
# product; platform/windows is not the Linux client.
# SYSTEMROOT: Windows' own folder, read only to hand an installer to Windows.
not_for_linux=(SYSTEMROOT)
mapfile -t read < <(grep -rhoE '\b(getenv|environment_variable|env|setting)\("[A-Za-z_0-9]+"\)' \
  app base bridge content opener updater platform/*.cc platform/linux \
  --include='*.cc' --include='*.h' --exclude='*_test.cc' --exclude-dir=testing --exclude-dir=fuzz |
  sed -E 's/.*\("([^"]+)"\)/\1/' | sort -u)
[ ${#read[@]} -ge 5 ] || failures+=("found only ${#read[@]} variables in the code: the search is broken")
environment=$(section ENVIRONMENT)
for name in "${read[@]}"; do
  [[ " ${not_for_linux[*]} " == *" $name "* ]] && continue
  grep -qE "^\.B[RI]? .*\b${name}\b" <<<"$environment" || failures+=("ENVIRONMENT does not name $name")
done

statuses=$(section "EXIT STATUS")
for status in '^\.B 0$' '^\.B 101$' '^\.BI 128\+ n$'; do
  grep -qE "$status" <<<"$statuses" || failures+=("EXIT STATUS has no entry matching $status")
done

root=$(section "RUNNING AS ROOT")
grep -q -- '--no-sandbox' <<<"$root" || failures+=("RUNNING AS ROOT does not say how to run as root")

if command -v man >/dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || failures+=("man warns: $warnings")
fi

if [ ${#failures[@]} -gt 0 ]; then
  for failure in "${failures[@]}"; do echo "$page: $failure" >&2; done
  exit 1
fi
echo "$page: ${#read[@]} variables in the code, every one described; exit statuses and root covered"
