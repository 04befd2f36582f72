#pragma once
// The values the commands take on their command line, parsed with a reason for every refusal:
// sizes ("1280x720"), formats, durations ("90", "1.5", "30s", "10m", "2h"), storage sizes ("500M",
// "2G") and the entries of the options' recording size and rate lists.

#include <QString>

#include <cstdint>

namespace pixmora::cli {

struct FrameSize {
    int width = 0;
    int height = 0;
};

// "1280x720" (also "1280*720", "1280X720"): both from 1 to 16384.
bool ParseFrameSize(const QString& text, FrameSize& size, QString& error);
// The formats the program can turn into pictures, as "pixmora list" names them, any case: YUY2,
// MJPG, I420, YV12, RGB (and the other codes of those families the list may show, such as IYUV;
// "YUYV" and "MJPEG" are taken for YUY2 and MJPG). RGB is the code 0.
bool ParseFourCC(const QString& text, uint32_t& fourCC, QString& error);
// The formats ParseFourCC takes, for help and refusals: "YUY2, MJPG, I420, YV12 or RGB".
QString FourCCChoicesText();
// A whole number from minimum to maximum.
bool ParseCount(const QString& text, int minimum, int maximum, int& value, QString& error);
// Seconds: a number with an optional unit s, m or h ("90", "1.5", "30s", "10m", "2h"); more than
// 0 and at most 30 days. zeroAllowed admits 0.
bool ParseDuration(const QString& text, double& seconds, QString& error, bool zeroAllowed = false);
// Bytes: a whole number with an optional unit k, M, G or T (powers of 1024, "B" after it
// allowed: "500M", "2GB", "1048576"); more than 0.
bool ParseByteSize(const QString& text, uint64_t& bytes, QString& error);
// The options' recording size list: "same" (the camera's size, index 0) or one of its sizes
// ("1280x720"); the list's index.
bool ParseOutputSize(const QString& text, int& index, QString& error);
// The options' recording rate list: "same" (every frame, index 0) or one of its rates ("25");
// the list's index.
bool ParseOutputRate(const QString& text, int& index, QString& error);
// A program to run (QProcess, no shell) that can be started, found as QProcess finds it: a name
// without "/" on the search path (PATH), otherwise a path that exists, is a file and may be run.
bool CheckProgram(const QString& program, QString& error);

} // namespace pixmora::cli
