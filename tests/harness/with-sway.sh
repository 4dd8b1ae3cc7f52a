#!/usr/bin/env bash
# Runs a command in a Wayland desktop of its own: a headless sway with XWayland, as an unprivileged user in a
# session of its own (with-user-session.sh: home, runtime folder, session bus, sound server). sway refuses to run
# as root. The command gets WAYLAND_DISPLAY, DISPLAY (sway's XWayland), SWAYSOCK and XDG_SESSION_TYPE=wayland;
# sway's one output is 1920 × 1080 and it has no input devices of its own.
set -euo pipefail
harness=$(cd "$(dirname "$0")" && pwd)
# Every user's sway runs in a session of its own, which with-user-session.sh makes and then starts this script
# again in (root becomes an unprivileged user there); builds and tests have no runtime folder or bus of the user's.
if [ -z "${QELO_SWAY_SESSION:-}" ]; then
    export QELO_SWAY_SESSION=1
    exec "$harness/with-user-session.sh" "$0" "$@"
fi
unset QELO_SWAY_SESSION
for tool in sway swaymsg Xwayland; do
    command -v "$tool" >/dev/null || { echo "with-sway: $tool is not installed" >&2; exit 1; }
done
: "${XDG_RUNTIME_DIR:?with-sway: needs a runtime folder of this user}"
workdir=$(mktemp -d)
cat >"$workdir/config" <<'EOF'
xwayland force
output HEADLESS-1 mode 1920x1080
focus_follows_mouse no
EOF
unset DISPLAY WAYLAND_DISPLAY SWAYSOCK
export WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
export SWAYSOCK=$XDG_RUNTIME_DIR/sway-ipc.sock
sway --config "$workdir/config" >"$workdir/sway.log" 2>&1 &
sway=$!
trap 'kill "$sway" 2>/dev/null; wait "$sway" 2>/dev/null; rm -rf "$workdir"' EXIT
failed() {
    cat "$workdir/sway.log" >&2
    echo "with-sway: $1" >&2
    exit 1
}
# sway answers on its socket once the output is up; XWayland's display number is in sway's environment once
# XWayland is ready, which `exec` hands to the commands it starts.
for _ in $(seq 200); do
    kill -0 "$sway" 2>/dev/null || failed "sway did not start"
    if swaymsg -t get_version >/dev/null 2>&1; then
        swaymsg exec "echo \"\$WAYLAND_DISPLAY \$DISPLAY\" >$workdir/displays.new && mv $workdir/displays.new $workdir/displays" >/dev/null
        [ -s "$workdir/displays" ] && read -r wayland x11 <"$workdir/displays"
        [ -n "${x11:-}" ] && break
    fi
    sleep 0.05
done
[ -n "${x11:-}" ] || failed "XWayland did not start"
export WAYLAND_DISPLAY=$wayland DISPLAY=$x11 XDG_SESSION_TYPE=wayland
status=0
"$@" || status=$?
exit "$status"
