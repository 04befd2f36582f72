#!/usr/bin/env bash
# The commands as a script, cron or a service runs them: no display at all (DISPLAY,
# WAYLAND_DISPLAY and QT_QPA_PLATFORM unset), the test camera, real files, the real FFmpeg.
# list, snapshot, record (also cut short by Ctrl+C), watch on a motion scene (its outputs, the
# hook, the storage cap, SIGTERM during a recording), the error exits, and the settings file left
# untouched. Prints how long `pixmora snapshot` takes from start to picture.
# Usage: cli_test.sh <pixmora>
set -euo pipefail
exe=$(realpath "$1")
readme="$(dirname "$(realpath "$0")")/../../README.md"
sandbox=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    umount "$sandbox/tiny" 2>/dev/null || true
    rm -rf "$sandbox"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

mkdir -p "$sandbox/config/TarnwickSoftware/lumivex" "$sandbox/work"
export XDG_CONFIG_HOME="$sandbox/config" XDG_CACHE_HOME="$sandbox/cache" PIXMORA_CAPTURE=synthetic
unset PIXMORA_SYNTHETIC_DEVICES PIXMORA_SYNTHETIC_FILE PIXMORA_SYNTHETIC_FORMAT \
    PIXMORA_SYNTHETIC_FPS PIXMORA_SYNTHETIC_SCENE PIXMORA_SYNTHETIC_BUSY
printf 'XDG_PICTURES_DIR="%s/pictures"\nXDG_VIDEOS_DIR="%s/videos"\n' "$sandbox" "$sandbox" \
    >"$sandbox/config/user-dirs.dirs"
ini="$sandbox/config/TarnwickSoftware/lumivex/lumivex.ini"
settings() { printf '[Settings]\n%s\n' "$1" >"$ini"; }
work="$sandbox/work"
cd "$work"

# No display of any kind.
px() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" "$@"; }
# The width and height of a picture or video, "1920x1080".
size_of() { ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=s=x:p=0 "$1"; }
# Waits up to 60 s for a line matching $2 in file $1.
wait_line() {
    for _ in $(seq 600); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

# --- help, version -------------------------------------------------------------------------
px --help >help.txt || fail "--help exit code"
grep -q "Exit codes" help.txt || fail "--help names the exit codes"
grep -q "5  an output could not be written" help.txt || fail "--help: exit code 5"
for command in list snapshot record watch; do
    px "$command" --help >help.txt || fail "$command --help exit code"
    grep -q "Exit codes" help.txt || fail "$command --help names the exit codes"
    head -1 help.txt | grep -q "^Usage: pixmora $command " || fail "$command --help: $(head -1 help.txt)"
    ! grep -q "^Arguments:" help.txt || fail "$command --help lists the command as its argument"
done
px --version | grep -Eq '^pixmora [0-9]+\.[0-9]+' || fail "--version"

# --- list ----------------------------------------------------------------------------------
px list >list.txt || fail "list exit code"
grep -q "^0: Pixmora Test Camera$" list.txt || fail "list names the camera: $(cat list.txt)"
grep -q "MJPG 1920x1080" list.txt || fail "list gives the formats"
grep -q "I420 1280x720" list.txt || fail "list gives every format Pixmora converts"
px list --json | python3 -c '
import json, sys
cameras = json.load(sys.stdin)
assert cameras[0]["index"] == 0 and cameras[0]["name"] == "Pixmora Test Camera", cameras
assert {"format": "MJPG", "width": 1920, "height": 1080, "fps": [30, 15, 5]} in cameras[0]["formats"]
assert cameras[0]["identity"] == "synthetic:test-camera-1", cameras[0]["identity"]
' || fail "list --json"

# --- snapshot ------------------------------------------------------------------------------
start=$(date +%s%N)
px snapshot shot.png >out.txt || fail "snapshot exit code"
end=$(date +%s%N)
[ "$(cat out.txt)" = "$work/shot.png" ] || fail "snapshot prints the file: $(cat out.txt)"
[ "$(size_of shot.png)" = "1920x1080" ] || fail "snapshot at the size the window opens at"
echo "snapshot: $(((end - start) / 1000000)) ms from start to picture (load: $(cut -d' ' -f1-3 /proc/loadavg))"
px snapshot small.jpg --size 640x480 --format MJPG --skip 0 >/dev/null || fail "snapshot --size"
[ "$(size_of small.jpg)" = "640x480" ] || fail "snapshot --size 640x480"
# Every format list shows is taken.
px snapshot i420.png --size 1280x720 --format I420 --skip 0 >/dev/null 2>err.txt ||
    fail "snapshot --format I420: $(cat err.txt)"
[ "$(size_of i420.png)" = "1280x720" ] || fail "snapshot --format I420 --size 1280x720"
mkdir series
px snapshot series --count 2 --interval 0.2 --skip 0 >/dev/null || fail "snapshot series"
[ -s "series/Camera Capture_00000000.png" ] && [ -s "series/Camera Capture_00000001.png" ] ||
    fail "a series in a folder is named as the window names snapshots: $(ls series)"

# --- record --------------------------------------------------------------------------------
settings "OutputFrameSize=2"
ini_sum=$(md5sum <"$ini")
px record 3 clip.mp4 >out.txt 2>err.txt || fail "record exit code: $(cat err.txt)"
[ "$(cat out.txt)" = "$work/clip.mp4" ] || fail "record prints the file: $(cat out.txt)"
grep -q "Recording saved: \"$work/clip.mp4\"" err.txt || fail "the log names the file: $(cat err.txt)"
! grep -q "output_" err.txt || fail "a message names a file that is not there: $(cat err.txt)"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 clip.mp4 || echo 0)
python3 -c "import sys; sys.exit(0 if 2.0 <= $duration <= 5.0 else 1)" ||
    fail "a 3 s recording lasts $duration s"
[ "$(size_of clip.mp4)" = "960x540" ] || fail "record at the settings' size"
px record 2 small.mp4 --size 896x504 --rate 10 >/dev/null 2>&1 || fail "record --size --rate"
[ "$(size_of small.mp4)" = "896x504" ] || fail "record --size 896x504"
px record 1 raw.mjpeg >/dev/null 2>&1 || fail "record into .mjpeg"
[ "$(head -c 2 raw.mjpeg | od -An -tx1 | tr -d ' ')" = "ffd8" ] || fail "a .mjpeg file starts with a JPEG"

# No FFmpeg set: the motion-JPEG file, named after the one asked for, done.
settings "FFMpegLocation="
px record 1 noff.mp4 >out.txt 2>err.txt || fail "record without FFmpeg exit code"
[ -s noff.mjpeg ] && [ ! -e noff.mp4 ] || fail "without FFmpeg the motion-JPEG file is kept"
[ "$(cat out.txt)" = "$work/noff.mjpeg" ] || fail "without FFmpeg, prints the file: $(cat out.txt)"
grep -q "motion-JPEG" err.txt || fail "without FFmpeg, says so"
# The motion-JPEG name taken: never replaced, the next free name beside it.
touch taken.mjpeg
px record 1 taken.mp4 >out.txt 2>err.txt || fail "record beside a taken name: $(cat err.txt)"
[ "$(cat out.txt)" = "$work/taken_0000000.mjpeg" ] && [ -s taken_0000000.mjpeg ] && [ ! -s taken.mjpeg ] ||
    fail "a taken motion-JPEG name is kept: $(cat out.txt)"
! grep -q "output_" err.txt || fail "a message names a file that is not there: $(cat err.txt)"
# FFmpeg failing: the motion-JPEG file kept, exit 5.
settings "FFMpegLocation=/bin/false"
code=0
px record 1 bad.mp4 >/dev/null 2>err.txt || code=$?
[ "$code" = 5 ] || fail "a failing FFmpeg: exit $code, expected 5"
[ -s bad.mjpeg ] && [ ! -e bad.mp4 ] || fail "a failing FFmpeg keeps the motion-JPEG file"
grep -q "could not be converted" err.txt || fail "a failing FFmpeg is said: $(cat err.txt)"
grep -q "It was saved as $work/bad.mjpeg" err.txt || fail "a failing FFmpeg names the file kept: $(cat err.txt)"
! grep -q "output_" err.txt || fail "a message names a file that is not there: $(cat err.txt)"

# Ctrl+C ends the recording cleanly and keeps what was recorded.
settings "OutputFrameSize=2"
# Started directly (not through the px function), so that $! is the program itself.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" record 60 cut.mp4 >out.txt 2>err.txt &
pid=$!
pids+=("$pid")
for _ in $(seq 600); do
    [ -s "$(ls "$sandbox"/cache/pixmora/command-*.mjpeg 2>/dev/null | head -1)" ] && break
    sleep 0.1
done
sleep 1
kill -INT "$pid"
code=0
wait "$pid" || code=$?
[ "$code" = 0 ] || fail "record ended by Ctrl+C: exit $code ($(cat err.txt))"
[ -s cut.mp4 ] && ffprobe -v error cut.mp4 || fail "record ended by Ctrl+C keeps a playable MP4"
[ -z "$(ls "$sandbox"/cache/pixmora/ 2>/dev/null)" ] || fail "no temporary file left"

# A full disk while recording (the temporary file's folder on a 512 KiB file system, where one
# can be mounted): what was recorded is kept up to its last whole picture, exit 5. Small enough
# that a few pictures fill it, also where a busy machine or a sanitizer build handles a frame a
# second.
mkdir -p "$sandbox/tiny"
if mount -t tmpfs -o size=512k tmpfs "$sandbox/tiny" 2>/dev/null; then
    code=0
    XDG_CACHE_HOME="$sandbox/tiny" px record 60 full.mjpeg >/dev/null 2>err.txt || code=$?
    [ "$code" = 5 ] || fail "a full disk: exit $code, expected 5 ($(cat err.txt))"
    grep -q "stopped early" err.txt || fail "a full disk is said: $(cat err.txt)"
    ! grep -q "output_" err.txt || fail "a message names a file that is not there: $(cat err.txt)"
    python3 -c '
import sys
data = open(sys.argv[1], "rb").read()
sys.exit(0 if len(data) > 1000 and data[:2] == b"\xff\xd8" and data[-2:] == b"\xff\xd9" else 1)
' full.mjpeg || fail "a full disk keeps the recording up to its last whole picture"
    umount "$sandbox/tiny"
else
    echo "full disk: skipped (no file system can be mounted here)"
fi

# --- watch: outputs, hook, storage cap -----------------------------------------------------
settings "DetectMakeSnapshot=1
DetectMakeVideo=1
FFMpegLocation=
OutputFrameSize=1"
mkdir -p "$sandbox/pictures" "$sandbox/videos"
# Older files of Pixmora's own, one MiB each (so that the first new file puts them over the cap
# of one MiB), and files of others that must stay.
for old in "pictures/Camera Capture_00000007.png" "videos/output_0000007.mjpeg"; do
    head -c 1048576 /dev/zero >"$sandbox/$old"
    touch -d '2020-01-01' "$sandbox/$old"
done
head -c 1048576 /dev/zero >"$sandbox/pictures/holiday.png"
head -c 1048576 /dev/zero >"$sandbox/videos/output_0000009.mkv"
touch -d '2019-01-01' "$sandbox/pictures/holiday.png" "$sandbox/videos/output_0000009.mkv"
cat >hook.sh <<HOOK
#!/bin/sh
printf '%s|%s\n' "\$1" "\$2" >>"$work/hook.log"
HOOK
chmod +x hook.sh
ini_sum=$(md5sum <"$ini")
# In a zone one hour east of UTC (POSIX's sign is the other way round).
TZ=XYZ-1 px watch --for 6 --keep 1M --on-event "\"$work/hook.sh\" extra" >watch.txt 2>err.txt ||
    fail "watch exit code: $(cat err.txt)"
! grep -Ev '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\+01:00 ' watch.txt ||
    fail "every event line starts with its time and offset from UTC"
grep -q " watching Pixmora Test Camera$" watch.txt || fail "watch says what it watches"
grep -q " motion$" watch.txt || fail "watch sees the motion: $(cat watch.txt)"
snapshots=$(grep -c " snapshot $sandbox/pictures/Camera Capture motion_[0-9]*\.png$" watch.txt || true)
videos=$(grep -c " video $sandbox/videos/output_motion_[0-9]*\.mjpeg$" watch.txt || true)
[ "$snapshots" -ge 1 ] || fail "watch takes snapshots on motion: $(cat watch.txt)"
[ "$videos" -ge 1 ] || fail "watch records videos on motion: $(cat watch.txt)"
[ "$(wc -l <hook.log)" = $((snapshots + videos)) ] || fail "the hook runs once per file: $(cat hook.log)"
grep -q "^extra|$sandbox/pictures/Camera Capture motion_00000000.png$" hook.log ||
    fail "the hook gets its arguments and the file: $(cat hook.log)"
[ ! -e "$sandbox/pictures/Camera Capture_00000007.png" ] && [ ! -e "$sandbox/videos/output_0000007.mjpeg" ] ||
    fail "the storage cap removes the oldest own files first: $(ls "$sandbox"/pictures "$sandbox"/videos)"
grep -q " removed $sandbox/pictures/Camera Capture_00000007.png$" watch.txt || fail "a removal is said"
[ -e "$sandbox/pictures/holiday.png" ] && [ -e "$sandbox/videos/output_0000009.mkv" ] ||
    fail "the storage cap never touches other files"
python3 - "$sandbox" <<'PY' || fail "the own files fit the cap (the newest aside)"
import os, re, sys
root = sys.argv[1]
own = []
for folder, pattern in (("pictures", r"Camera Capture( motion)?_\d{8,}\.(png|jpg|bmp)"),
                        ("videos", r"output(_motion)?_\d{7,}\.(mp4|mjpeg)")):
    for name in os.listdir(os.path.join(root, folder)):
        if re.fullmatch(pattern, name):
            st = os.stat(os.path.join(root, folder, name))
            own.append((st.st_mtime_ns, st.st_size))
own.sort()
sys.exit(0 if sum(size for _, size in own[:-1]) <= 1048576 else 1)
PY
[ "$(md5sum <"$ini")" = "$ini_sum" ] || fail "watch changed the settings file"

# SIGTERM during a motion recording finishes it before the end.
settings "DetectMakeVideo=1
FFMpegLocation="
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" watch >term.txt 2>err.txt &
pid=$!
pids+=("$pid")
wait_line term.txt " motion$" || fail "watch saw no motion before SIGTERM"
kill -TERM "$pid"
code=0
wait "$pid" || code=$?
[ "$code" = 0 ] || fail "watch ended by SIGTERM: exit $code"
video=$(sed -n 's/.* video //p' term.txt | tail -1)
[ -n "$video" ] && [ -s "$video" ] || fail "SIGTERM finishes the running recording: $(cat term.txt)"

# A hook that cannot be started is refused at the start, with the reason.
chmod -x hook.sh
for hook in "$work/no-such-hook" "$work/hook.sh" "$work" no-such-program-pixmora; do
    code=0
    px watch --for 1 --on-event "$hook" >/dev/null 2>err.txt || code=$?
    [ "$code" = 2 ] && grep -q -- "--on-event: \"$hook\"" err.txt ||
        fail "a hook that cannot start ($hook): exit $code, $(cat err.txt)"
done

# --- error exits ---------------------------------------------------------------------------
touch taken.png
settings "DetectMakeSnapshot=0"
while IFS='|' read -r expected environment arguments; do
    code=0
    env "$environment" bash -c "$(declare -f px); exe='$exe'; px $arguments" >/dev/null 2>err.txt ||
        code=$?
    [ "$code" = "$expected" ] || fail "pixmora $arguments ($environment): exit $code, expected $expected"
    [ "$code" = 0 ] || [ -s err.txt ] || fail "pixmora $arguments: no reason given"
done <<'CASES'
2|X=1|frobnicate
2|X=1|snapshot
2|X=1|snapshot a.gif
2|X=1|snapshot a.png --size 12
2|X=1|snapshot a.png --size 800x600
2|X=1|record 0 a.mp4
2|X=1|record 5 a.avi
2|X=1|record 5 a.mp4 --rate 24
2|X=1|watch --keep lots
2|X=1|watch
3|X=1|snapshot a.png --camera Nope
3|X=1|record 5 a.mp4 --camera 3
3|PIXMORA_SYNTHETIC_DEVICES=;|list
4|PIXMORA_SYNTHETIC_BUSY=Pixmora Test Camera|snapshot a.png
4|PIXMORA_SYNTHETIC_BUSY=Pixmora Test Camera|record 5 a.mp4
4|PIXMORA_SYNTHETIC_SCENE=unplug:5|record 30 unplugged.mp4
5|X=1|snapshot taken.png
5|X=1|snapshot taken.png/a.png
5|X=1|record 5 taken.png/a.mp4
CASES
[ ! -e a.png ] && [ ! -e a.mp4 ] || fail "a refused command made a file"
grep -q "in use by another program" <(PIXMORA_SYNTHETIC_BUSY="Pixmora Test Camera" px snapshot a.png 2>&1) ||
    fail "busy: the plain reason on standard error"

# Settings that take neither snapshots nor videos: watch refuses, and the README says how to turn
# one on.
code=0
px watch >/dev/null 2>err.txt || code=$?
[ "$code" = 2 ] && grep -q "Take a snapshot when motion is detected" err.txt ||
    fail "watch without snapshots or videos: exit $code, $(cat err.txt)"
for caption in "Take a snapshot when motion is detected" "Take a video when motion is detected"; do
    grep -q "neither it refuses to start (exit 2)" "$readme" && tr '\n' ' ' <"$readme" |
        sed 's/  */ /g' | grep -q "$caption" || fail "the README names \"$caption\""
done

if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
