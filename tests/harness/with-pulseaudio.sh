#!/usr/bin/env bash
# Runs a command against a private PulseAudio daemon whose default sink is a null sink ("qelo_null") and
# whose default source, "qelo_mic", hears whatever is played into that sink: a microphone the tests can
# speak into. (Qt lists no monitor sources as inputs, hence the remapped source.) The daemon lives only as
# long as the command.
#
# With QELO_PULSE_MICROPHONE=none the daemon has the null sink and no microphone: a desktop with speakers
# and nothing to record from.
#
# With QELO_PULSE_SESSION=1 the daemon lives in the caller's own $XDG_RUNTIME_DIR/pulse, as a desktop
# session's does, and clients find it there by themselves.
set -euo pipefail
command -v pulseaudio >/dev/null || { echo "with-pulseaudio: pulseaudio is not installed" >&2; exit 1; }
work=$(mktemp -d)
if [ "${QELO_PULSE_SESSION:-}" = 1 ]; then
    runtime=$XDG_RUNTIME_DIR
else
    runtime=$work
    export XDG_RUNTIME_DIR=$runtime
    export PULSE_RUNTIME_PATH=$runtime/pulse
    export PULSE_STATE_PATH=$runtime/state
    export PULSE_SERVER=unix:$runtime/pulse/native
    export HOME=$runtime/home
    mkdir -p "$HOME"
fi
mkdir -p "$runtime/pulse"
cleanup() {
    local pid
    pid=$(cat "$runtime/pulse/pid" 2>/dev/null || true)
    # A daemon that ended before the command did explains the failures that followed: its last words are told.
    if [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
        echo "with-pulseaudio: the sound server ended during the test; the end of its log:" >&2
        tail -n 5 "$work/pulse.log" >&2
    fi
    pactl exit >/dev/null 2>&1 || true
    if [ -n "$pid" ]; then
        for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
        kill -9 "$pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
cat >"$work/default.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$runtime/pulse/native
load-module module-null-sink sink_name=qelo_null rate=48000 channels=2
set-default-sink qelo_null
PA
if [ "${QELO_PULSE_MICROPHONE:-}" != none ]; then
    cat >>"$work/default.pa" <<PA
load-module module-remap-source source_name=qelo_mic master=qelo_null.monitor source_properties=device.description=QELO-Test-Microphone
set-default-source qelo_mic
PA
fi
# Clients send their sound over the socket, not in shared memory: when a client that shared memory with the
# daemon goes away while the sink still plays its blocks (a player ended mid-sound), PulseAudio 17's daemon can
# abort on an assertion (memblock_replace_import), and every later stream of the test finds no server. A daemon run
# by root hides that race behind real-time scheduling, which a normal user's daemon does not get; the daemon runs
# without it for every user, so that the suite meets the same daemon whoever runs it.
pulseaudio --system=false --daemonize=yes --exit-idle-time=-1 -n --use-pid-file=yes \
    --disable-shm=yes --realtime=no --high-priority=no \
    --file="$work/default.pa" --log-target=file:"$work/pulse.log" 2>>"$work/pulse.log" ||
    { cat "$work/pulse.log" >&2; echo "with-pulseaudio: the daemon did not start" >&2; exit 1; }
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.05
done
pactl info >/dev/null 2>&1 || { cat "$work/pulse.log" >&2; echo "with-pulseaudio: no answer from the daemon" >&2; exit 1; }
"$@"
