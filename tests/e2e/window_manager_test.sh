#!/usr/bin/env bash
# The real program under a real window manager (Xvfb + openbox), driven as a user would: the
# main window's frame is centred at the first start and kept reachable when restored from a far
# placement; closing the main window the normal way (the window manager's close) while the help
# window is open ends the process; a window saved maximized comes back maximized with its normal
# place, and one started and closed maximized keeps its stored normal place; the captions of the
# windows and dialogs are exact texts.
# Usage: window_manager_test.sh <pixmora executable>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/lib.sh"
e2e_x_session "$@"
screen_w=1280
screen_h=1024

mkdir -m 700 "$sandbox/run"
export XDG_CONFIG_HOME="$sandbox/config" XDG_RUNTIME_DIR="$sandbox/run"
export PIXMORA_CAPTURE=synthetic QT_QPA_PLATFORM=xcb
ini="$sandbox/config/TarnwickSoftware/lumivex/lumivex.ini"

# Starts the program and waits for its framed main window: sets pid and win.
start() {
    "$exe" >>"$sandbox/log" 2>&1 &
    pid=$!
    pids+=("$pid")
    win=$(timeout 20 xdotool search --sync --onlyvisible --name '^Pixmora$' | head -1)
    for _ in $(seq 100); do
        xprop -id "$win" _NET_FRAME_EXTENTS 2>/dev/null | grep -q "=" && break
        sleep 0.1
    done
}

# Waits up to 10 s until the frame satisfies the test "$1" (on fx fy fw fh), then reads it.
settle() {
    for _ in $(seq 100); do
        read -r fx fy fw fh <<<"$(frame)"
        eval "$1" && return 0
        sleep 0.1
    done
    return 0
}

# The frame the user sees: fx fy fw fh.
frame() {
    local info extents l r t b x y w h
    info=$(xwininfo -id "$win")
    x=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    w=$(awk '/^  Width:/ {print $2}' <<<"$info")
    h=$(awk '/^  Height:/ {print $2}' <<<"$info")
    extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed -n 's/.*= //; s/,//gp')
    read -r l r t b <<<"${extents:-0 0 0 0}"
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

# Closes the main window as the window manager's close button does; the process must end.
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

# 1. First start: the frame is centred on the screen.
start
settle '[ "$fx" -eq $((screen_w / 2 - fw / 2)) ] && [ "$fy" -eq $((screen_h / 2 - fh / 2)) ]'
cx=$((screen_w / 2 - fw / 2))
cy=$((screen_h / 2 - fh / 2))
if [ "$fx" -ne "$cx" ] || [ "$fy" -ne "$cy" ]; then
    fail "first start: frame at $fx,$fy ($fw x $fh), centred would be $cx,$cy"
fi

# 2. The help window open, the main window closed: the process ends, the settings are written.
xdotool mousemove --window "$win" 989 680 click 1
if ! timeout 10 xdotool search --sync --onlyvisible --name '^Help' >/dev/null; then
    fail "the Help button showed no help window"
fi
close_and_wait "closing with the help window open"
[ -f "$ini" ] || fail "no settings were written"
grep -q "^Left=$fx$" "$ini" || fail "stored Left is not the frame's ($fx): $(grep Left "$ini")"

# 3. Restored from far off: the frame comes back reachable, title bar on the screen.
sed -i 's/^Left=.*/Left=-5000/; s/^Top=.*/Top=-5000/' "$ini"
start
settle '[ "$fx" -eq 0 ] && [ "$fy" -eq 0 ]'
[ "$fx" -eq 0 ] && [ "$fy" -eq 0 ] || fail "stored far up left: frame at $fx,$fy instead of 0,0"
close_and_wait "restored from far up left"

sed -i 's/^Left=.*/Left=5000/; s/^Top=.*/Top=5000/' "$ini"
start
settle '[ $((fx + fw)) -eq "$screen_w" ] && [ $((fy + fh)) -eq "$screen_h" ]'
if [ $((fx + fw)) -ne "$screen_w" ] || [ $((fy + fh)) -ne "$screen_h" ]; then
    fail "stored far down right: frame $fx,$fy $fw x $fh does not end at the screen's corner"
fi
close_and_wait "restored from far down right"

# 4. Saved maximized: it comes back maximized, and restoring it puts the frame where it was.
sed -i 's/^Left=.*/Left=100/; s/^Top=.*/Top=80/; s/^Maximized=.*/Maximized=1/' "$ini"
start
xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED_HORZ || fail "saved maximized: not maximized"
xdotool mousemove --window "$win" 300 300 click --repeat 2 1 # double-click: normal again
settle '[ "$fx" -eq 100 ] && [ "$fy" -eq 80 ]'
[ "$fx" -eq 100 ] && [ "$fy" -eq 80 ] || fail "restored from maximized: frame at $fx,$fy, not 100,80"
close_and_wait "saved maximized"
grep -q "^Left=100$" "$ini" && grep -q "^Top=80$" "$ini" || fail "maximized round trip moved the window"

# 5. Started and closed maximized, again and again: the stored normal placement stays as it was.
sed -i 's/^Left=.*/Left=100/; s/^Top=.*/Top=150/; s/^Maximized=.*/Maximized=1/' "$ini"
placement() { grep -E '^(Left|Top|Width|Height)=' "$ini" | tr '\n' ' '; }
before=$(placement)
for round in 1 2 3; do
    start
    xprop -id "$win" _NET_WM_STATE | grep -q MAXIMIZED_HORZ || fail "round $round: not maximized"
    close_and_wait "maximized, round $round"
    [ "$(placement)" = "$before" ] || fail "maximized, round $round: stored $(placement), was $before"
done

# 6. Captions are exact texts: the window manager sees no application name appended to them.
sed -i 's/^Maximized=.*/Maximized=0/' "$ini"
start
# Clicks a button of the main window (client coordinates) and checks the caption of the window it
# opens, as the window manager reads it; then closes that window.
check_caption() {
    local x=$1 y=$2 caption=$3 dialog name
    xdotool mousemove --window "$win" "$x" "$y" click 1
    dialog=$(timeout 10 xdotool search --sync --onlyvisible --name "^$caption" | head -1) || true
    if [ -z "$dialog" ]; then
        fail "no window captioned \"$caption\" opened"
        return
    fi
    for property in _NET_WM_NAME WM_NAME; do
        name=$(xprop -id "$dialog" "$property" | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
        [ "$name" = "$caption" ] || fail "$property is \"$name\", not \"$caption\""
    done
    wmctrl -i -c "$dialog"
    for _ in $(seq 100); do
        xdotool search --onlyvisible --name "^$caption" >/dev/null 2>&1 || break
        sleep 0.1
    done
}
check_caption 989 107 "Color Corrections"
check_caption 989 570 "Camera Settings"
check_caption 989 601 "Capture Format"
check_caption 989 632 "Options"
check_caption 989 711 "About this program"
check_caption 989 680 "Help"
for property in _NET_WM_NAME WM_NAME; do
    name=$(xprop -id "$win" "$property" | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
    [ "$name" = "Pixmora" ] || fail "the main window's $property is \"$name\""
done
close_and_wait "captions"

if [ "$failures" -ne 0 ]; then
    echo "--- program output"
    cat "$sandbox/log"
    echo "0 passed, $failures failed"
    exit 1
fi
echo "window manager test passed"
