#!/usr/bin/env bash
# The real program under a real window manager (Xvfb + openbox), driven as a user would: Record
# and Stop give an MP4 in the videos folder; closing the window during a recording makes the
# MP4 before the process ends and the settings are written, as does closing it while FFmpeg
# converts; a videos folder that cannot be made
# keeps the recording, which the next start saves and reports. Usage: recording_test.sh <pixmora>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/lib.sh"
e2e_x_session "$@"

mkdir -p -m 700 "$sandbox/run"
mkdir -p "$sandbox/config"
export XDG_CONFIG_HOME="$sandbox/config" XDG_RUNTIME_DIR="$sandbox/run"
export XDG_CACHE_HOME="$sandbox/cache" PIXMORA_CAPTURE=synthetic QT_QPA_PLATFORM=xcb
ini="$sandbox/config/TarnwickSoftware/lumivex/lumivex.ini"
videos_in() {
    printf 'XDG_PICTURES_DIR="%s/pictures"\nXDG_VIDEOS_DIR="%s"\n' "$sandbox" "$1" \
        >"$sandbox/config/user-dirs.dirs"
}
videos="$sandbox/videos"
videos_in "$videos"

# Starts the program and waits for its main window: sets pid and win.
start() {
    "$exe" >>"$sandbox/log" 2>&1 &
    pid=$!
    pids+=("$pid")
    timeout 20 xdotool search --sync --onlyvisible --name '^Pixmora$' >/dev/null
    sleep 2 # the camera opens and frames arrive
    win=$(main_window)
}
# The main window among the program's windows (a message box has the same title): the widest.
main_window() {
    local id w best="" best_w=0
    for id in $(xdotool search --onlyvisible --name '^Pixmora$'); do
        w=$(xdotool getwindowgeometry "$id" | awk '/Geometry/ {split($2, a, "x"); print a[1]}')
        if [ "${w:-0}" -gt "$best_w" ]; then
            best=$id
            best_w=$w
        fi
    done
    echo "$best"
}
record_button() { xdotool mousemove --window "$win" 989 471 click 1; }
# Waits up to 60 s for a file to exist.
wait_file() {
    for _ in $(seq 600); do
        [ -s "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
# Waits up to 120 s until the program has logged its n-th finished recording.
wait_saved() {
    for _ in $(seq 1200); do
        [ "$(grep -c 'Recording saved' "$sandbox/log" || true)" -ge "$1" ] && return 0
        sleep 0.1
    done
    return 1
}
# A message box over the main window: its text is not readable here, so its presence is checked
# and it is answered with Enter.
answer_message() {
    local box
    for _ in $(seq 300); do
        box=$(xdotool search --onlyvisible --name '^Pixmora$' | grep -v "^$win$" | head -1 || true)
        [ -n "$box" ] && break
        sleep 0.1
    done
    [ -n "$box" ] || return 1
    xdotool windowactivate --sync "$box" key Return
}
close_and_wait() {
    wmctrl -i -c "$win"
    for _ in $(seq 600); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        fail "$1: the process still runs 60 s after its main window was closed"
        kill "$pid"
    fi
    wait "$pid" || fail "$1: exit code $?"
}

# 1. Record, Stop: an MP4 (FFmpeg is on the search path at the first start).
start
record_button
sleep 3
record_button
wait_saved 1 || fail "Record and Stop finished no recording"
[ -s "$videos/output_0000000.mp4" ] || fail "Record and Stop made no MP4"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$videos/output_0000000.mp4" || echo 0)
awk -v d="$duration" 'BEGIN { exit !(d > 1) }' || fail "the MP4 lasts $duration s"

# 2. Closed during a recording: the MP4 is there when the process has ended.
record_button
sleep 2
close_and_wait "closing while recording"
[ -s "$videos/output_0000001.mp4" ] || fail "closing while recording lost the recording"
[ -f "$ini" ] || fail "no settings were written"

# 3. Closed while FFmpeg converts (an FFmpeg that takes its time before it starts): the window
#    stays until the MP4 is made, then the process ends by itself.
real_ffmpeg=$(command -v ffmpeg)
cat >"$sandbox/slow-ffmpeg" <<EOS
#!/bin/sh
echo running >"$sandbox/converting"
sleep 3
exec "$real_ffmpeg" "\$@"
EOS
chmod +x "$sandbox/slow-ffmpeg"
sed -i "s|^FFMpegLocation=.*|FFMpegLocation=$sandbox/slow-ffmpeg|" "$ini"
start
record_button
sleep 2
record_button
wait_file "$sandbox/converting" || fail "FFmpeg was not started"
close_and_wait "closing while FFmpeg runs"
[ -s "$videos/output_0000002.mp4" ] || fail "closing while FFmpeg ran lost the recording"
[ -s "$sandbox/cache/pixmora/tmp.mjpeg" ] && fail "closing while FFmpeg ran kept the temporary file"
sed -i "s|^FFMpegLocation=.*|FFMpegLocation=$real_ffmpeg|" "$ini"

# 4. A videos folder that cannot be made (a file stands in its place): one message, the
#    recording kept; the next start with a usable folder saves it and says so.
touch "$sandbox/blocker"
videos_in "$sandbox/blocker/videos"
start
record_button
sleep 2
record_button
wait_saved 4 || true # logged once the file stays where it is
answer_message || fail "no message about the recording that could not be saved"
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the program ended after the failed save"
close_and_wait "after the failed save"
[ -s "$sandbox/cache/pixmora/tmp.mjpeg" ] || fail "the recording was not kept"
videos_in "$videos"
start
answer_message || fail "the next start said nothing about the saved recording"
wait_file "$videos/output_0000000.mjpeg" || fail "the kept recording was not saved at the next start"
close_and_wait "after the recovery"

if [ "$failures" -ne 0 ]; then
    echo "--- program output"
    cat "$sandbox/log"
    echo "recording test: $failures failed"
    exit 1
fi
echo "recording test passed"
