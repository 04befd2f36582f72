#!/usr/bin/env bash
# The camera's settings kept across a restart, on a real V4L2 driver: run inside the test VM
# (vivid loaded; root; the built program shared in) as
#     <vm runner> tests/vm/camera_profile_run.sh OUTDIR
# The program starts on vivid under Xvfb and openbox; once it shows its first picture, "Camera
# Settings" is opened with Alt+C and the first setting (vivid's Brightness, focused when the
# dialog opens) is raised by three steps from the keyboard; automatic gain is switched off and
# on again from outside (the dialog follows; see the screenshots); the dialog and the program
# are closed. From outside the program the brightness is then put back to the driver's default
# with v4l2-ctl, the program is started again and closed once it shows a picture, and
# v4l2-ctl reads the brightness back: the program must have set it again. Screenshots, the
# settings file, the program's log and summary.txt go to OUTDIR. Exit status 0 when the value
# came back.
#
# Environment: PMX_BUILD (build folder holding program/pixmora; default build/release of the
# current folder), KCAM_DISPLAY (X display number, default 97).
set -u
OUT=${1:-/tmp/kcam-share/camera-profile}
BUILD=${PMX_BUILD:-$PWD/build/release}
EXE=$BUILD/program/pixmora
DISPLAY_NO=${KCAM_DISPLAY:-97}
[ -x "$EXE" ] || { echo "no program at $EXE (set PMX_BUILD)" >&2; exit 2; }
mkdir -p "$OUT"
rm -f "$OUT"/*.png "$OUT"/*.log "$OUT"/*.txt "$OUT"/*.ini
SUMMARY=$OUT/summary.txt
T0=$EPOCHREALTIME
note() {
    printf '%6.1fs %s\n' "$(awk -v a="$T0" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')" "$*" |
        tee -a "$SUMMARY"
}
shot() { import -window root "$OUT/$1.png" 2>/dev/null && note "screenshot $1.png"; }
for tool in Xvfb openbox xdotool v4l2-ctl import; do
    command -v "$tool" >/dev/null || { note "missing tool: $tool"; exit 2; }
done

export DISPLAY=:$DISPLAY_NO
rm -f /tmp/.X$DISPLAY_NO-lock /tmp/.X11-unix/X$DISPLAY_NO
Xvfb :$DISPLAY_NO -screen 0 1280x900x24 -nolisten tcp >"$OUT/xvfb.log" 2>&1 &
XVFB=$!
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X$DISPLAY_NO ] && break; sleep 0.1; done
openbox >"$OUT/openbox.log" 2>&1 &
WM=$!
trap 'kill $WM $XVFB 2>/dev/null' EXIT
sleep 1

H=/tmp/pmx-profile-home
rm -rf "$H"
mkdir -p "$H/config" "$H/cache" "$H/data"
export XDG_CONFIG_HOME=$H/config XDG_CACHE_HOME=$H/cache XDG_DATA_HOME=$H/data
INI=$H/config/TarnwickSoftware/lumivex/lumivex.ini
NODE=/dev/video0
default=$(v4l2-ctl -d $NODE -l 2>/dev/null | awk '$1 == "brightness" { for (i = 1; i <= NF; i++) if ($i ~ /^default=/) { sub("default=", "", $i); print $i } }')
note "brightness on $NODE before: $(v4l2-ctl -d $NODE -C brightness 2>&1), default ${default:-?}"

# Starts the program (log in $OUT/$1.log) and waits for its first picture: sets PID and WIN.
start() {
    PIXMORA_STATS=1 QT_LOGGING_RULES="pixmora.capture.info=true" "$EXE" >"$OUT/$1.log" 2>&1 &
    PID=$!
    for _ in $(seq 240); do
        grep -qE 'stats: shown=[1-9]' "$OUT/$1.log" && break
        kill -0 $PID 2>/dev/null || break
        sleep 0.5
    done
    WIN=$(timeout 30 xdotool search --sync --onlyvisible --name '^Pixmora$' | head -n1)
    if [ -z "$WIN" ]; then
        note "$1: no Pixmora window"
        return 1
    fi
    note "$1: first picture shown"
}
stop() {
    xdotool windowactivate --sync "$WIN" 2>/dev/null
    wmctrl -i -c "$WIN" 2>/dev/null || xdotool windowclose "$WIN"
    for _ in $(seq 100); do kill -0 $PID 2>/dev/null || break; sleep 0.2; done
    if kill -0 $PID 2>/dev/null; then
        note "$1: still running 20 s after closing; killed"
        kill $PID
    fi
    wait $PID
    note "$1: ended with status $?"
}

# ---- first run: change the brightness through the dialog ----
start first || exit 1
xdotool windowactivate --sync "$WIN" key alt+c
DIALOG=$(timeout 30 xdotool search --sync --onlyvisible --name '^Camera Settings$' | head -n1)
if [ -z "$DIALOG" ]; then
    note "Alt+C opened no Camera Settings window"
    shot no-dialog
    stop first
    exit 1
fi
sleep 1
xdotool windowactivate --sync "$DIALOG" key Up Up Up
sleep 1
shot camera-settings-vivid
note "brightness while the dialog is open: $(v4l2-ctl -d $NODE -C brightness 2>&1)"
# Another program switches automatic gain off: the dialog hears it (control event) and makes
# Gain settable; seen on the screenshot. Put back afterwards; the program keeps nothing of it.
v4l2-ctl -d $NODE -c gain_automatic=0
sleep 2
shot camera-settings-after-outside-change
v4l2-ctl -d $NODE -c gain_automatic=1
sleep 1
xdotool key Escape
sleep 1
stop first
cp "$INI" "$OUT/settings-after-first-run.ini" 2>/dev/null
kept=$(grep -m1 '^Control\.brightness=' "$INI" | cut -d= -f2)
note "kept in the settings file: Control.brightness=${kept:-none}; section $(grep -m1 '^\[Camera ' "$INI")"
[ -n "$kept" ] || { note "FAIL: the changed brightness was not kept"; exit 1; }

# ---- from outside: the driver's default again ----
v4l2-ctl -d $NODE -c brightness="${default:-128}"
note "set from outside: $(v4l2-ctl -d $NODE -C brightness 2>&1)"

# ---- second run: the program puts it back ----
start second || exit 1
sleep 2
stop second
now=$(v4l2-ctl -d $NODE -C brightness 2>&1 | awk '{print $2}')
note "brightness after the second run, read with v4l2-ctl: $now"
grep -h 'applied' "$OUT/second.log" | sed 's/^/    /' | tee -a "$SUMMARY"
if [ "$now" = "$kept" ]; then
    note "PASS: the changed brightness ($kept) came back after a restart"
    exit 0
fi
note "FAIL: brightness is $now, the program kept $kept"
exit 1
