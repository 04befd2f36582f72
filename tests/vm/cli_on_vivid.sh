#!/usr/bin/env bash
# The commands on a real V4L2 driver: run inside a VM whose kernel has loaded vivid as two
# webcam-like cameras. Lists them (text and JSON), takes a snapshot of each at the size the
# window opens it at and at a size asked for, and checks that a camera streaming in another
# process is reported as busy (exit 4) instead of being waited for. No display is used.
# Usage: cli_on_vivid.sh <pixmora> [output folder, default a temporary one]; exit 0 when every
# check passed. Run it in the VM: tests/vm/run-in-vm tests/vm/cli_on_vivid.sh build/release/program/pixmora
set -uo pipefail
exe=$(realpath "$1")
out=${2:-$(mktemp -d)}
mkdir -p "$out"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
home=$(mktemp -d)
export HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
unset PIXMORA_CAPTURE
px() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$exe" "$@"; }
# "WxH" of a PNG file from its header.
png_size() {
    python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"
}

echo "== pixmora list"
px list | tee "$out/list.txt" || fail "list exit code"
px list --json >"$out/list.json" || fail "list --json exit code"
python3 - "$out/list.json" <<'PY' || fail "list --json: two vivid cameras with their devices and formats"
import json, sys
cameras = json.load(open(sys.argv[1]))
assert len(cameras) == 2, cameras
for c in cameras:
    assert c["name"].startswith("vivid"), c["name"]
    assert c["device"].startswith("/dev/video"), c
    assert any(f["format"] == "YUY2" for f in c["formats"]), c["formats"]
    assert all(f["format"] in ("YUY2", "I420", "YV12", "RGB", "MJPG") for f in c["formats"]), \
        "only the formats the program shows"
print("list --json: ok;", "frame rates listed" if any(f["fps"] for f in cameras[0]["formats"])
      else "no frame rates listed (the backend does not list frame intervals)")
PY

for camera in 0 1; do
    echo "== pixmora snapshot --camera $camera"
    start=$(date +%s%N)
    px snapshot --camera "$camera" "$out/camera$camera.png" || fail "snapshot of camera $camera"
    end=$(date +%s%N)
    echo "camera $camera: $(png_size "$out/camera$camera.png") in $(((end - start) / 1000000)) ms"
    px snapshot --camera "$camera" --size 640x360 --skip 2 "$out/camera$camera-640.jpg" ||
        fail "snapshot of camera $camera at 640x360"
done
# vivid's largest webcam size, 3840x2160, is the first width the window prefers.
[ "$(png_size "$out/camera0.png")" = "3840x2160" ] || fail "camera 0 at the size the window opens at"

echo "== a camera streaming elsewhere is busy"
px record 60 "$out/busy-holder.mjpeg" >"$out/holder.out" 2>"$out/holder.err" &
holder=$!
for _ in $(seq 600); do
    [ -s "$(ls "$XDG_CACHE_HOME"/pixmora/command-*.mjpeg 2>/dev/null | head -1)" ] && break
    sleep 0.1
done
code=0
px snapshot --camera 0 "$out/busy.png" 2>"$out/busy.err" || code=$?
cat "$out/busy.err"
[ "$code" = 4 ] || fail "snapshot of a streaming camera: exit $code, expected 4"
grep -q "in use by another program" "$out/busy.err" || fail "busy: the plain reason"
kill -INT "$holder"
hcode=0
wait "$holder" || hcode=$?
[ "$hcode" = 0 ] || fail "the recording ended by Ctrl+C: exit $hcode ($(cat "$out/holder.err"))"
[ -s "$out/busy-holder.mjpeg" ] || fail "the recording ended by Ctrl+C is kept"

rm -rf "$home"
if [ "$failures" -gt 0 ]; then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
