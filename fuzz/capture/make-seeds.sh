#!/bin/sh
# Regenerates the seed corpora: small frames of every code made by FFmpeg from its test source,
# each behind the fuzz target's header bytes (see the targets).
set -eu
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
ff="ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=16x16:rate=25 -frames:v 1"
$ff -pix_fmt yuyv422 -f rawvideo "$tmp/yuy2"
$ff -pix_fmt yuv420p -f rawvideo "$tmp/i420"
$ff -vf vflip -pix_fmt bgr24 -f rawvideo "$tmp/rgb"
$ff -pix_fmt yuvj422p -c:v mjpeg -q:v 5 -f mjpeg "$tmp/j422"
$ff -pix_fmt yuvj420p -c:v mjpeg -q:v 5 -f mjpeg "$tmp/j420"
$ff -pix_fmt yuvj444p -c:v mjpeg -q:v 5 -f mjpeg "$tmp/j444"
$ff -pix_fmt gray -c:v mjpeg -q:v 5 -f mjpeg "$tmp/jgray"

mkdir -p corpus/unpack_frame corpus/mjpeg
# header: code index, width, height, bitmap offsets (12 = same size)
seed() { printf "$2" > "corpus/unpack_frame/$1"; cat "$3" >> "corpus/unpack_frame/$1"; }
seed rgb_16x16 '\000\020\020\014' "$tmp/rgb"
seed yuy2_16x16 '\001\020\020\014' "$tmp/yuy2"
seed yunv_16x16_bitmap_smaller '\002\020\020\000' "$tmp/yuy2"
seed yuyv_16x16_bitmap_larger '\003\020\020\030' "$tmp/yuy2"
seed i420_16x16 '\004\020\020\014' "$tmp/i420"
seed yv12_16x16 '\006\020\020\014' "$tmp/i420"
seed i420_16x15 '\005\020\017\014' "$tmp/i420"
seed mjpg_16x16 '\007\020\020\014' "$tmp/j422"
seed nv12_16x16 '\010\020\020\014' "$tmp/i420"
jseed() { printf "$2" > "corpus/mjpeg/$1"; cat "$3" >> "corpus/mjpeg/$1"; }
jseed j422_same '\000' "$tmp/j422"
jseed j420_larger_bitmap '\001' "$tmp/j420"
jseed j444_odd_bitmap '\002' "$tmp/j444"
jseed gray_smaller_bitmap '\004' "$tmp/jgray"
head -c 300 "$tmp/j422" > "$tmp/trunc"
jseed j422_truncated '\000' "$tmp/trunc"
