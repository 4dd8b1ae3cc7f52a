#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server that lives only as long as the command.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "with-xvfb: Xvfb is not installed" >&2; exit 1; }
workdir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$workdir"' EXIT
exec 3>"$workdir/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp +extension XInputExtension +extension XTEST \
    +extension RECORD -noreset >"$workdir/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do
    [ -s "$workdir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$workdir/xvfb.log" >&2; echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
[ -s "$workdir/display" ] || { echo "with-xvfb: Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$workdir/display")"
unset WAYLAND_DISPLAY
"$@"
