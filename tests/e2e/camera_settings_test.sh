#!/usr/bin/env bash
# The camera's own settings across a restart, with the real program on the synthetic camera
# under a window manager, driven from the keyboard as a user would: Alt+C opens "Camera
# Settings", Up changes the first setting, Escape closes it, the window closes; the settings file
# then holds that camera's section with the changed setting, and the next start puts it back on
# the camera (the capture log says what the camera took).
# Usage: camera_settings_test.sh <pixmora executable>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/lib.sh"
e2e_x_session "$@"

mkdir -m 700 "$sandbox/run"
export XDG_CONFIG_HOME="$sandbox/config" XDG_RUNTIME_DIR="$sandbox/run"
export PIXMORA_CAPTURE=synthetic QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="pixmora.capture.info=true"
ini="$sandbox/config/TarnwickSoftware/lumivex/lumivex.ini"
log="$sandbox/log"

# Starts the program, waits for its main window and its first picture (the status bar's fps
# comes once a second; the log's "applied" line comes before the first picture).
start() {
    : >"$log"
    "$exe" >>"$log" 2>&1 &
    pid=$!
    pids+=("$pid")
    win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Pixmora$' | head -1)
    sleep 2
}
close_and_wait() {
    wmctrl -i -c "$win"
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "$1: the process still runs 10 s after its main window was closed"
        kill "$pid"
    fi
    wait "$pid" || fail "$1: exit code $?"
}

# 1. Change the first setting from the keyboard; the dialog is reached with Alt+C.
start
xdotool windowactivate --sync "$win" key alt+c
dialog=$(timeout 10 xdotool search --sync --onlyvisible --name '^Camera Settings$' | head -1) || true
if [ -z "$dialog" ]; then
    fail "Alt+C opened no \"Camera Settings\" window"
else
    xdotool windowactivate --sync "$dialog" key Up
    sleep 0.5
    xdotool key Escape
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name '^Camera Settings$' >/dev/null 2>&1 || break
        sleep 0.1
    done
fi
close_and_wait "after changing a setting"
changed=$(grep -m1 '^Control\.' "$ini" || true)
if [ -z "$changed" ]; then
    fail "no changed setting in the settings file: $(cat "$ini" 2>/dev/null)"
fi
grep -q '^\[Camera ' "$ini" || fail "no camera section in the settings file"
grep -q '^Last=' "$ini" || fail "the camera chosen last is not kept"

# 2. The next start puts it back on the camera.
if [ -n "$changed" ]; then
    start
    grep -q "applied:.* $changed\( \|\$\)" "$log" || fail "the next start did not apply $changed: $(grep -i 'profile' "$log")"
    close_and_wait "second start"
fi

if [ "$failures" -gt 0 ]; then
    echo "--- log"; cat "$log"; echo "--- settings"; cat "$ini" 2>/dev/null
    exit 1
fi
echo "camera settings kept across a restart: $changed"
