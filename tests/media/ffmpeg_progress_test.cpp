/*
 * Checks FfmpegProgressParser on FFmpeg's key=value progress output fed in pieces of any size, and
 * how ProgressText shows a position against a total.
 */
#include "media/ffmpeg_progress.h"

#include <gtest/gtest.h>

using namespace pixmora;

TEST(FfmpegProgressParser, TakesTheOutputTimeOfEachBlockInAnyPieces) {
    const std::string output = "frame=10\nfps=0.0\nout_time_us=2500000\nout_time=00:00:02.500000\n"
                               "progress=continue\nout_time_us=N/A\nprogress=continue\r\n"
                               "out_time_us=9000000\nprogress=end\n";
    FfmpegProgressParser byteWise;
    std::vector<int64_t> seen;
    for (char c : output) {
        if (byteWise.feed(std::string_view(&c, 1))) {
            seen.push_back(byteWise.outTimeUs());
        }
    }
    // feed returns true at each progress line; the N/A block keeps the last time, so 2500000 is
    // seen twice, and the line ending with \r\n is still read.
    EXPECT_EQ(seen, (std::vector<int64_t>{2500000, 2500000, 9000000}));
    // A piece of 1000 holds the whole output, so it is a single feed.
    for (size_t piece : {5u, 1000u}) {
        FfmpegProgressParser parser;
        for (size_t at = 0; at < output.size(); at += piece) {
            parser.feed(std::string_view(output).substr(at, piece));
        }
        EXPECT_EQ(parser.outTimeUs(), 9000000) << piece;
        EXPECT_TRUE(parser.ended());
    }
}

TEST(FfmpegProgressParser, IgnoresWhatIsNoProgress) {
    FfmpegProgressParser parser;
    EXPECT_FALSE(parser.feed("out_time_us=-5\n"));
    EXPECT_TRUE(parser.feed("progress=continue\n"));
    EXPECT_EQ(parser.outTimeUs(), 0) << "negative times count as 0";
    // A 100000-byte line, a line without an equals sign and a time with trailing letters all leave
    // the time at 0.
    EXPECT_FALSE(parser.feed(std::string(100000, 'x') + "\nno equals sign\nout_time_us=12x\n"));
    EXPECT_TRUE(parser.feed("progress=continue\n"));
    EXPECT_EQ(parser.outTimeUs(), 0);
    EXPECT_FALSE(parser.ended());
}

TEST(ProgressText, MinutesAndSecondsOfTheTotal) {
    EXPECT_EQ(ProgressText(0, 5'000'000), "00:00 of 00:05");
    EXPECT_EQ(ProgressText(65'900'000, 600'000'000), "01:05 of 10:00");
    // 3723 s shows as 1:02:03; hours appear in these cases only when there are some.
    EXPECT_EQ(ProgressText(3'723'000'000, 4'000'000'000), "1:02:03 of 1:06:40");
    // A position past the total shows the total, and a negative one shows 00:00.
    EXPECT_EQ(ProgressText(9'000'000, 5'000'000), "00:05 of 00:05");
    EXPECT_EQ(ProgressText(-1, 0), "00:00 of 00:00");
}
