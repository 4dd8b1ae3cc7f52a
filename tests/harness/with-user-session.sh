#!/usr/bin/env bash
# Runs a command as an unprivileged user in a desktop session of its own: a home and a runtime folder that
# user owns, a D-Bus session bus and a PulseAudio daemon in that runtime folder (see with-pulseaudio.sh), and
# the X display the caller gives. Run as root, it first becomes QELO_SESSION_UID, by default the account
# "nobody" (the session bus asks the account database for its user), with a folder of its own in /media.
set -euo pipefail
harness=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" = 0 ]; then
    uid=${QELO_SESSION_UID:-$(id -u nobody)}
    base=$(mktemp -d)
    trap 'rm -rf "$base"' EXIT
    chown "$uid:$uid" "$base"
    # A folder of the user's among removable media, as a desktop mounts a drive; only inside a development root,
    # whose /media is the sandbox's own.
    if [ -e /.qelo-packages ] && [ -w /media ]; then
        drive=/media/$(id -un "$uid" 2>/dev/null || echo "$uid")
        mkdir -p "$drive" && chown "$uid:$uid" "$drive"
    fi
    status=0
    TMPDIR=$base setpriv --reuid "$uid" --regid "$uid" --clear-groups "$0" "$@" || status=$?
    exit "$status"
fi
command -v dbus-daemon >/dev/null || { echo "with-user-session: dbus-daemon is not installed" >&2; exit 1; }
base=$(mktemp -d)
export HOME=$base/home XDG_RUNTIME_DIR=$base/run
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_STATE_HOME PULSE_SERVER PULSE_RUNTIME_PATH PULSE_STATE_PATH
mkdir -m 700 "$HOME" "$XDG_RUNTIME_DIR"
bus_pid=$(dbus-daemon --session --address="unix:path=$XDG_RUNTIME_DIR/bus" --fork --print-pid) ||
    { echo "with-user-session: the session bus did not start" >&2; exit 1; }
trap 'kill "$bus_pid" 2>/dev/null; rm -rf "$base"' EXIT
export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
QELO_PULSE_SESSION=1 "$harness/with-pulseaudio.sh" "$@"
