#!/bin/sh
# Runs a Windows program of the cross build under wine: wine-run.sh WINE64 PROGRAM ARGS...
#
# The first wine program of a session starts the wine server and its service
# processes, which stay alive a while after the program ends. Started from a
# test they would keep ctest's output pipe open and every test would wait for
# them; so the server is started here once, detached from our output, and
# stays for a minute after the last program.
set -eu
wine=$1
shift
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=wineserver

lock=${TMPDIR:-/tmp}/orvelant-wine-$(id -u).lock
exec 9>"$lock"
flock 9
mkdir -p "${WINEPREFIX:-$HOME/.wine}"
if "$wineserver" -p60 </dev/null >/dev/null 2>&1; then
  "$wine" wineboot </dev/null >/dev/null 2>&1 || true
fi
flock -u 9
exec 9>&-

exec "$wine" "$@"
