#!/bin/sh
# Regenerates the capture conversion fixtures from FFmpeg's test source: one 320x240 frame of
# testsrc2 as YUY2 and as a 4:2:2 motion-JPEG frame, each with FFmpeg's own conversion of that
# same frame to 24-bit B,G,R, which the conversion tests compare against.
set -eu
cd "$(dirname "$0")"
ff="ffmpeg -hide_banner -loglevel error -y"

$ff -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1 \
    -pix_fmt yuyv422 -f rawvideo testsrc2_320x240.yuy2
$ff -f rawvideo -pix_fmt yuyv422 -video_size 320x240 -i testsrc2_320x240.yuy2 \
    -pix_fmt bgr24 -f rawvideo testsrc2_320x240_yuy2.bgr24

$ff -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1 \
    -pix_fmt yuvj422p -c:v mjpeg -q:v 3 -f mjpeg testsrc2_320x240.mjpg
$ff -i testsrc2_320x240.mjpg -sws_flags bilinear+accurate_rnd+full_chroma_int \
    -pix_fmt bgr24 -f rawvideo testsrc2_320x240_mjpg.bgr24
