# shellcheck shell=bash
# The start shared by the end-to-end tests that drive the program's windows, sourced by each:
#
#   source "$(dirname "$(realpath "$0")")/lib.sh"
#   e2e_x_session "$@"
#
# e2e_x_session runs the calling script again under its own Xvfb display (once), then sets
# `exe` (the program, $1), `sandbox` (a temporary folder removed on exit), `pids` (processes
# killed on exit) and `failures` (counted by fail), and starts openbox and waits until it
# manages the screen.

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

e2e_cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$sandbox"
}

e2e_x_session() {
    # shellcheck disable=SC2034 # read by the sourcing script
    exe=$(realpath "$1")
    if [ -z "${PIXMORA_E2E_DISPLAY:-}" ]; then
        export PIXMORA_E2E_DISPLAY=1
        exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
    fi
    sandbox=$(mktemp -d)
    pids=()
    trap e2e_cleanup EXIT
    failures=0

    openbox --sm-disable >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
        sleep 0.1
    done
}
