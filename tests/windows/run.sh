#!/usr/bin/env bash
# Runs the Windows build's tests under Wine through CTest: the cross-built
# C++ unit tests, and the Wine tests of this folder (zolvi.exe, the hand-off,
# the updater, the opener). They get a Wine prefix of the build's own (made
# on the first run) and an X server of their own (Xvfb), so dialogs and file
# manager windows have somewhere to show.
#
#   tests/windows/run.sh BUILD_FOLDER [ctest arguments...]
#
# Screenshots land in BUILD_FOLDER/wine-artifacts.
set -euo pipefail
build=$(cd "${1:?usage: run.sh BUILD_FOLDER [ctest arguments...]}" && pwd)
shift

if [ -z "${ZOLVI_WINE_TESTS_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp -noreset" \
    env ZOLVI_WINE_TESTS_DISPLAY=1 "$0" "$build" "$@"
fi

export WINEPREFIX="$build/wine-prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
# A server left from a run without this display would give later windows
# none; this prefix's own server is ended and waited for.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Making the Wine prefix $WINEPREFIX" >&2
  wine wineboot --init </dev/null >/dev/null 2>&1
  wineserver -w
fi
# CTest runs many short Wine processes; a server that stays, started before
# them, keeps them from waiting on each other's start.
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?
wineserver -k >/dev/null 2>&1 || true
exit $status
