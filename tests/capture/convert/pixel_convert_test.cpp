// UnpackFrame: choosing the conversion, byte-count rules, orientation, the notice, motion JPEG
// and bad input; FFmpeg's own conversion of its test source as an independent reference.
#include "capture/convert/notice.h"
#include "capture/convert/pixel_convert.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace pixmora {
namespace {

struct Yuv {
    uint8_t y, u, v;
};
using YuvAt = std::function<Yuv(int x, int y)>;

// Packs each pair of pixels as Y0, U, Y1, V, taking chroma from the left pixel of the pair and
// ignoring the right pixel's u and v. Width 6 gives three pairs, so 12 bytes per row.
std::vector<uint8_t> makeYuy2(int width, int height, const YuvAt& at) {
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
        // Stopping at x + 1 < width drops the last column of an odd width, so each row holds width
        // / 2 * 4 bytes.
        for (int x = 0; x + 1 < width; x += 2) {
            const Yuv a = at(x, y);
            out.insert(out.end(), {a.y, a.u, at(x + 1, y).y, a.v});
        }
    }
    return out;
}

// Planar 4:2:0; chroma of each 2x2 block from its top-left pixel. uFirst: I420 order.
std::vector<uint8_t> makeI420(int width, int height, const YuvAt& at, bool uFirst) {
    std::vector<uint8_t> luma, planeU, planeV;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            luma.push_back(at(x, y).y);
        }
    }
    // Chroma is taken at every second row and column, with the loops rounding up. Width 5 gives 3
    // chroma samples per row (x = 0, 2, 4), and height 3 gives 2 chroma rows.
    for (int y = 0; y < height; y += 2) {
        for (int x = 0; x < width; x += 2) {
            planeU.push_back(at(x, y).u);
            planeV.push_back(at(x, y).v);
        }
    }
    // Luma comes first, then U before V when uFirst is set, or V before U otherwise. The ternary
    // is evaluated twice per insert, but both evaluations pick the same vector, so begin and end
    // match.
    std::vector<uint8_t> out = luma;
    out.insert(out.end(), (uFirst ? planeU : planeV).begin(), (uFirst ? planeU : planeV).end());
    out.insert(out.end(), (uFirst ? planeV : planeU).begin(), (uFirst ? planeV : planeU).end());
    return out;
}

std::vector<uint8_t> pixelAt(const Bitmap24& bmp, int x, int y) {
    // Reading through row() skips whatever padding the bitmap keeps at row ends. The three bytes
    // are in B, G, R order.
    const uint8_t* p = bmp.row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

std::vector<uint8_t> readFile(const std::string& name) {
    // If the file is missing, the stream fails and the iterator range is empty, so an empty vector
    // comes back. The callers assert the sizes before comparing.
    std::ifstream in(std::string(PIXMORA_TEST_DATA_DIR) + "/capture/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rows of bmp without padding, for comparing with packed B,G,R data.
std::vector<uint8_t> packedBgr(const Bitmap24& bmp) {
    std::vector<uint8_t> out;
    for (int y = 0; y < bmp.height(); ++y) {
        // Only width * 3 bytes of each row are copied, so row padding never reaches the
        // comparison.
        out.insert(out.end(), bmp.row(y), bmp.row(y) + bmp.width() * 3);
    }
    return out;
}

int maxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int worst = 0;
    // Only the common prefix is compared, so a length mismatch is not seen here. The callers
    // assert both sizes first.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    }
    return worst;
}

// A JPEG of a smooth gradient, made with TurboJPEG.
std::vector<uint8_t> makeJpeg(int width, int height, int subsampling = TJSAMP_422,
                              uint8_t tint = 0) {
    // Blue ramps from 0 to 255 across x, green ramps down y, and red is the fixed tint.
    // std::max(1, ...) keeps a width or height of 1 from dividing by zero. For width 98, x = 49
    // gives 49 * 255 / 97 = 128.
    std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bgr[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / std::max(1, width - 1));
            p[1] = static_cast<uint8_t>(y * 255 / std::max(1, height - 1));
            p[2] = tint;
        }
    }
    // Pitch 0 lets TurboJPEG take width * 3 as the row stride. Quality is 80. TurboJPEG allocates
    // the output buffer, which is copied into `out` and then released with tjFree.
    tjhandle h = tjInitCompress();
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(0, tjCompress2(h, bgr.data(), width, 0, height, TJPF_BGR, &jpeg, &size, subsampling,
                             80, 0));
    std::vector<uint8_t> out(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(h);
    return out;
}

// The reference decode: bare TurboJPEG into packed B,G,R.
std::vector<uint8_t> decodeJpeg(const std::vector<uint8_t>& jpeg, int& width, int& height) {
    tjhandle h = tjInitDecompress();
    int sub = 0, cs = 0;
    // The header fills width and height with the JPEG's own size, which callers use when it
    // differs from the format size.
    tjDecompressHeader3(h, jpeg.data(), jpeg.size(), &width, &height, &sub, &cs);
    std::vector<uint8_t> out(static_cast<size_t>(width) * height * 3);
    EXPECT_EQ(
        0, tjDecompress2(h, jpeg.data(), jpeg.size(), out.data(), width, 0, height, TJPF_BGR, 0));
    tjDestroy(h);
    return out;
}

// The notice as drawn on top of `before`.
Bitmap24 expectedNotice(const Bitmap24& before, const std::string& secondLine) {
    Bitmap24 expected;
    // The copy is made from the picture as it was before the call, because UnpackFrame draws over
    // its argument. The two lines are drawn at y = 0 and y = one line height, matching what the
    // converter draws.
    expected.assign(before);
    drawNoticeText(expected, 0, 0, "Unknown compression");
    drawNoticeText(expected, 0, noticeLineHeight(expected), secondLine);
    return expected;
}

bool sameBitmap(const Bitmap24& a, const Bitmap24& b) {
    // Raw bytes are compared over sizeBytes(), so row padding must match as well.
    return a.width() == b.width() && a.height() == b.height() &&
           std::memcmp(a.data(), b.data(), a.sizeBytes()) == 0;
}

// Mid grey at neutral chroma; the conversion turns it into 130, 130, 130.
const YuvAt kGrey = [](int, int) { return Yuv{128, 128, 128}; };

TEST(UnpackFrame, NoDataDoesNothing) {
    PixelConverter conv;
    Bitmap24 bmp;
    bmp.resizeAndFill(8, 8, 7);
    // A null pointer with a nonzero size gives None, and the bitmap keeps its fill.
    EXPECT_EQ(conv.UnpackFrame(nullptr, 128, 8, 8, kFourCCYUY2, bmp), UnpackOutcome::None);
    EXPECT_EQ(bmp.data()[0], 7);
}

TEST(UnpackFrame, BottomUpRgbIsFlippedIntoPaddedRows) {
    // Width 5: rows of 15 bytes padded to 16 in the bitmap.
    const int w = 5, h = 3;
    std::vector<uint8_t> src(w * h * 3);
    for (size_t i = 0; i < src.size(); ++i) {
        // Each byte holds its own index (0 to 44), so every row of the flipped output can be
        // traced back to its source row.
        src[i] = static_cast<uint8_t>(i);
    }
    PixelConverter conv;
    Bitmap24 bmp;
    bmp.resizeAndFill(w, h, 0xEE);
    ASSERT_EQ(conv.UnpackFrame(src.data(), src.size(), w, h, kFourCCRgb, bmp),
              UnpackOutcome::Converted);
    for (int r = 0; r < h; ++r) {
        // Top bitmap row = last source row.
        EXPECT_EQ(0, std::memcmp(bmp.row(r), &src[(h - 1 - r) * w * 3], w * 3)) << r;
        // Byte 15 is row padding. It must keep the 0xEE fill, which shows that only w * 3 bytes
        // per row are written.
        EXPECT_EQ(bmp.row(r)[15], 0xEE) << "padding written in row " << r;
    }
}

TEST(UnpackFrame, Yuy2FamilyConvertsTopDown) {
    const int w = 6, h = 4;
    // Top row black, the rest white.
    const auto src = makeYuy2(w, h, [](int, int y) {
        // At neutral chroma, Y 16 is black and Y 235 is white.
        return Yuv{static_cast<uint8_t>(y == 0 ? 16 : 235), 128, 128};
    });
    // The three codes share one byte layout and all give the same picture.
    for (const uint32_t code : {kFourCCYUY2, kFourCCYUNV, kFourCCYUYV}) {
        PixelConverter conv;
        Bitmap24 bmp(w, h);
        ASSERT_EQ(conv.UnpackFrame(src.data(), src.size(), w, h, code, bmp),
                  UnpackOutcome::Converted)
            << fourCCText(code);
        // Source row 0 lands in bitmap row 0, with no flip, unlike bottom-up RGB.
        EXPECT_EQ(pixelAt(bmp, 5, 0), (std::vector<uint8_t>{0, 0, 0}));
        EXPECT_EQ(pixelAt(bmp, 5, 3), (std::vector<uint8_t>{255, 255, 255}));
    }
}

TEST(UnpackFrame, Yuy2ByteCountRules) {
    struct Case {
        const char* name;
        int w, h;
        size_t size;
        bool converts;
    };
    // 640 * 480 * 2 = 614400 bytes exactly. A 1920x1080 frame in a buffer of 1088 rows is
    // accepted, while one of 1081 rows is not. A rejected frame gives Notice, not None.
    const Case cases[] = {
        {"exact 640x480", 640, 480, 614400, true},
        {"one byte short", 640, 480, 614399, false},
        {"1080p in a buffer of 1088 rows", 1920, 1080, 1920 * 1088 * 2, true},
        {"larger, rows not a multiple of 4", 1920, 1080, 1920 * 1081 * 2, false},
        {"size 0", 640, 480, 0, false},
    };
    for (const Case& c : cases) {
        // The vector has at least one byte, so data() is a real pointer even for size 0. That case
        // then reaches the byte-count rule and gives Notice, rather than the None of null data.
        std::vector<uint8_t> src(std::max<size_t>(c.size, 1), 0);
        for (size_t i = 0; i < c.size; ++i) {
            // (i * 7) >> 3 gives slowly varying bytes, so reading from a wrong offset would change
            // the picture.
            src[i] = static_cast<uint8_t>((i * 7) >> 3);
        }
        PixelConverter conv;
        Bitmap24 bmp;
        bmp.resizeAndFill(c.w, c.h, 0x40);
        const UnpackOutcome outcome =
            conv.UnpackFrame(src.data(), c.size, c.w, c.h, kFourCCYUY2, bmp);
        EXPECT_EQ(outcome, c.converts ? UnpackOutcome::Converted : UnpackOutcome::Notice) << c.name;
        // For an oversized buffer that is accepted, a fresh converter given exactly w * h * 2
        // bytes must produce an identical bitmap.
        if (c.converts && c.size > static_cast<size_t>(c.w) * c.h * 2) {
            // Only the first h rows are used: same picture as the exact-size frame.
            PixelConverter conv2;
            Bitmap24 exact(c.w, c.h);
            conv2.UnpackFrame(src.data(), static_cast<size_t>(c.w) * c.h * 2, c.w, c.h, kFourCCYUY2,
                              exact);
            EXPECT_TRUE(sameBitmap(bmp, exact)) << c.name;
        }
    }
}

TEST(UnpackFrame, NoticeNamesSizeAndCode) {
    struct Case {
        const char* name;
        uint32_t code;
        int w, h;
        size_t size;
        const char* secondLine;
    };
    // The second line reads "DataSize: N  FourCC: XXXX" with two spaces between the parts. 32-bit
    // RGB (w * h * 4 bytes), NV12, and I420 of height 3 with 18 bytes are all refused. Unprintable
    // code bytes show as '?', and a trailing blank is kept.
    const Case cases[] = {
        {"short YUY2", kFourCCYUY2, 640, 480, 614399, "DataSize: 614399  FourCC: YUY2"},
        {"32-bit RGB", kFourCCRgb, 64, 48, 64 * 48 * 4, "DataSize: 12288  FourCC: RGB"},
        {"NV12", makeFourCC('N', 'V', '1', '2'), 64, 48, 64 * 48 * 3 / 2,
         "DataSize: 4608  FourCC: NV12"},
        {"I420 of odd height", kFourCCI420, 4, 3, 18, "DataSize: 18  FourCC: I420"},
        {"unprintable code", 0x01020304u, 64, 48, 10, "DataSize: 10  FourCC: ????"},
        {"code ending in a blank", makeFourCC('Y', '1', '6', ' '), 64, 48, 10,
         "DataSize: 10  FourCC: Y16 "},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> src(c.size, 0x80);
        PixelConverter conv;
        Bitmap24 bmp;
        bmp.resizeAndFill(c.w, c.h, 0x33);
        // The expected picture is built before the call, from the unchanged bitmap.
        const Bitmap24 expected = expectedNotice(bmp, c.secondLine);
        EXPECT_EQ(conv.UnpackFrame(src.data(), c.size, c.w, c.h, c.code, bmp),
                  UnpackOutcome::Notice)
            << c.name;
        EXPECT_TRUE(sameBitmap(bmp, expected)) << c.name;
        EXPECT_FALSE(conv.lastError().empty()) << c.name;
        // Only when the bitmap is taller than the two text lines must the bottom-right pixel keep
        // 0x33. This shows the notice does not clear the frame.
        if (c.h > 2 * noticeLineHeight(bmp)) { // the bottom keeps the previous picture
            EXPECT_EQ(pixelAt(bmp, c.w - 1, c.h - 1), (std::vector<uint8_t>{0x33, 0x33, 0x33}));
        }
    }
}

// The format list's code text; the notice above differs only in writing "RGB" for 0.
TEST(FourCC, Text) {
    struct Case {
        uint32_t code;
        const char* text;
    };
    // Bytes 0x7F and 0xC3 are not printable and come out as '?'. A blank byte is kept.
    const Case cases[] = {
        {kFourCCRgb, "RGB "},  {kFourCCYUY2, "YUY2"},
        {kFourCCMJPG, "MJPG"}, {makeFourCC('Y', '1', '6', ' '), "Y16 "},
        {0x01020304u, "????"}, {makeFourCC('N', 'V', 0x7F, static_cast<char>(0xC3)), "NV??"}};
    for (const Case& c : cases) {
        EXPECT_EQ(fourCCText(c.code), c.text) << std::hex << c.code;
    }
}

// Four quadrants of different chroma: each colour covers its whole quadrant; YV12 swaps planes.
TEST(UnpackFrame, PlanarQuadrantsAndPlaneOrder) {
    const int w = 8, h = 8;
    const Yuv quadrant[4] = {{81, 90, 240}, {145, 54, 34}, {41, 240, 110}, {128, 128, 128}};
    // The quadrant index is bottom * 2 + right: 0 is top-left, 1 top-right, 2 bottom-left, 3
    // bottom-right. With 8x8 and 4x4 quadrants, every 2x2 chroma block lies inside one quadrant.
    const YuvAt at = [&](int x, int y) { return quadrant[(y >= h / 2) * 2 + (x >= w / 2)]; };
    const std::vector<uint8_t> colours[4] = {
        {0, 0, 254}, {0, 255, 0}, {255, 0, 0}, {130, 130, 130}};
    for (const uint32_t code : {kFourCCI420, kFourCCIYUV, kFourCCYV12}) {
        // uFirst is false only for YV12, so the generator writes V before U for it. I420 and IYUV
        // share the U-first order.
        const auto src = makeI420(w, h, at, code != kFourCCYV12);
        PixelConverter conv;
        Bitmap24 bmp(w, h);
        ASSERT_EQ(conv.UnpackFrame(src.data(), src.size(), w, h, code, bmp),
                  UnpackOutcome::Converted);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                ASSERT_EQ(pixelAt(bmp, x, y), colours[(y >= h / 2) * 2 + (x >= w / 2)])
                    << fourCCText(code) << " at " << x << "," << y;
            }
        }
    }
    // The same bytes read as YV12 swap u and v: the red quadrant is no longer red.
    const auto i420 = makeI420(w, h, at, true);
    PixelConverter conv;
    Bitmap24 bmp(w, h);
    // The I420 bytes are read as YV12, so u and v trade places. The return value is not checked;
    // only the changed colour matters.
    conv.UnpackFrame(i420.data(), i420.size(), w, h, kFourCCYV12, bmp);
    EXPECT_NE(pixelAt(bmp, 0, 0), colours[0]);
}

TEST(UnpackFrame, EverySimdLevelGivesTheSameBytes) {
    // Width 66 gives 33 pairs, so wide steps leave a tail for the plain code.
    const int w = 66, h = 10;
    const auto yuy2 = makeYuy2(w, h, [](int x, int y) {
        // The casts wrap the products modulo 256, spreading the samples over the whole byte range.
        return Yuv{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(x * 11 + y * 5),
                   static_cast<uint8_t>(255 - x * 3)};
    });
    const auto i420 = makeI420(
        w, h,
        [](int x, int y) {
            return Yuv{static_cast<uint8_t>(x * 13 + y * 7), static_cast<uint8_t>(x * 29 + y),
                       static_cast<uint8_t>(y * 31 - x)};
        },
        true);
    // The Plain converter's output is the reference that every level must match byte for byte.
    PixelConverter plain(SimdLevel::Plain);
    ASSERT_EQ(plain.simdLevel(), SimdLevel::Plain);
    Bitmap24 expectedYuy2(w, h), expectedI420(w, h);
    plain.UnpackFrame(yuy2.data(), yuy2.size(), w, h, kFourCCYUY2, expectedYuy2);
    plain.UnpackFrame(i420.data(), i420.size(), w, h, kFourCCI420, expectedI420);
    for (const SimdLevel level : kSimdLevels) {
        PixelConverter conv(level);
        Bitmap24 bmp(w, h);
        conv.UnpackFrame(yuy2.data(), yuy2.size(), w, h, kFourCCYUY2, bmp);
        // The message names the level the converter reports.
        EXPECT_TRUE(sameBitmap(expectedYuy2, bmp)) << SimdLevelName(conv.simdLevel()) << " YUY2";
        conv.UnpackFrame(i420.data(), i420.size(), w, h, kFourCCI420, bmp);
        EXPECT_TRUE(sameBitmap(expectedI420, bmp)) << SimdLevelName(conv.simdLevel()) << " I420";
    }
}

TEST(UnpackFrame, FfmpegTestSourceYuy2WithinTwo) {
    const auto src = readFile("testsrc2_320x240.yuy2");
    const auto reference = readFile("testsrc2_320x240_yuy2.bgr24");
    // Both sizes are asserted first, so maxDifference, which only compares the common prefix,
    // covers every byte.
    ASSERT_EQ(src.size(), 320u * 240 * 2);
    ASSERT_EQ(reference.size(), 320u * 240 * 3);
    PixelConverter conv;
    Bitmap24 bmp(320, 240);
    ASSERT_EQ(conv.UnpackFrame(src.data(), src.size(), 320, 240, kFourCCYUY2, bmp),
              UnpackOutcome::Converted);
    // Every byte must lie within 2 of FFmpeg's conversion of the same frame.
    EXPECT_LE(maxDifference(packedBgr(bmp), reference), 2);
}

TEST(UnpackFrame, FfmpegTestSourceMjpgWithinThree) {
    const auto src = readFile("testsrc2_320x240.mjpg");
    const auto reference = readFile("testsrc2_320x240_mjpg.bgr24");
    // A JPEG's length varies, so only emptiness is checked here. A missing file fails at this
    // point.
    ASSERT_FALSE(src.empty());
    ASSERT_EQ(reference.size(), 320u * 240 * 3);
    PixelConverter conv;
    Bitmap24 bmp(320, 240);
    ASSERT_EQ(conv.UnpackFrame(src.data(), src.size(), 320, 240, kFourCCMJPG, bmp),
              UnpackOutcome::Converted)
        << conv.lastError();
    EXPECT_LE(maxDifference(packedBgr(bmp), reference), 3);
}

TEST(UnpackFrame, MjpgOfTheFormatSizeEqualsTurboJpeg) {
    // 98 * 3 = 294 bytes per row, which is not a multiple of 4.
    const int w = 98, h = 30; // padded rows
    const auto jpeg = makeJpeg(w, h);
    int jw = 0, jh = 0;
    const auto reference = decodeJpeg(jpeg, jw, jh);
    PixelConverter conv;
    Bitmap24 bmp(w, h);
    // Three repetitions must each equal the bare TurboJPEG decode exactly, and must never change
    // the bitmap's size.
    for (int frame = 0; frame < 3; ++frame) { // both bitmaps of the exchange
        ASSERT_EQ(conv.UnpackFrame(jpeg.data(), jpeg.size(), w, h, kFourCCMJPG, bmp),
                  UnpackOutcome::Converted);
        EXPECT_EQ(bmp.width(), w);
        EXPECT_EQ(bmp.height(), h);
        EXPECT_EQ(packedBgr(bmp), reference) << "frame " << frame;
    }
}

TEST(UnpackFrame, MjpgOfAnotherSizeFillsFromTopLeft) {
    struct Case {
        const char* name;
        int jw, jh;
    };
    // Sizes are chosen to be smaller, larger, and mixed in each direction against the 64x48 format
    // size.
    const Case cases[] = {
        {"smaller", 40, 20},
        {"larger", 130, 70},
        {"wider, lower", 100, 10},
        {"narrower, higher", 9, 90},
    };
    const int w = 64, h = 48;
    for (const Case& c : cases) {
        // 4:2:0 subsampling here, where other tests use 4:2:2.
        const auto jpeg = makeJpeg(c.jw, c.jh, TJSAMP_420);
        int jw = 0, jh = 0;
        const auto reference = decodeJpeg(jpeg, jw, jh);
        PixelConverter conv;
        Bitmap24 bmp;
        bmp.resizeAndFill(w, h, 0x5A);
        ASSERT_EQ(conv.UnpackFrame(jpeg.data(), jpeg.size(), w, h, kFourCCMJPG, bmp),
                  UnpackOutcome::Converted)
            << c.name;
        ASSERT_EQ(bmp.width(), w);
        ASSERT_EQ(bmp.height(), h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Inside the overlap, pixels come from the reference, indexed by the JPEG's own
                // width jw. Outside it, the 0x5A fill must remain. A 40x20 JPEG covers x < 40 and
                // y < 20. A 130x70 JPEG fills the whole bitmap from its top-left part.
                const std::vector<uint8_t> expected =
                    (x < jw && y < jh) ? std::vector<uint8_t>(&reference[(y * jw + x) * 3],
                                                              &reference[(y * jw + x) * 3] + 3)
                                       : std::vector<uint8_t>{0x5A, 0x5A, 0x5A};
                ASSERT_EQ(pixelAt(bmp, x, y), expected) << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(UnpackFrame, BadMjpgKeepsThePreviousPicture) {
    const int w = 64, h = 48;
    const auto good = makeJpeg(w, h);
    auto truncated = std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2);
    auto corrupt = good;
    // 0xFF is written at every seventh byte from a third of the way in, stopping before the last
    // two bytes so the end marker stays in place.
    for (size_t i = corrupt.size() / 3; i < corrupt.size() - 2; i += 7) {
        corrupt[i] = 0xFF; // markers in the middle of the entropy-coded data
    }
    const std::vector<uint8_t> notJpeg(500, 0x42);
    const auto huge = makeJpeg(8, 8); // header patched to 60000 x 60000 below
    auto hugeHeader = huge;
    // After the FF C0 marker come a 2-byte length and a precision byte, then height and width as
    // big-endian 16-bit values. EA 60 is 60000. Only the first SOF0 found is patched, and i + 8 <
    // size keeps the writes in range.
    for (size_t i = 0; i + 8 < hugeHeader.size(); ++i) {
        if (hugeHeader[i] == 0xFF && hugeHeader[i + 1] == 0xC0) { // SOF0: height, width at +5
            hugeHeader[i + 5] = 0xEA;
            hugeHeader[i + 6] = 0x60;
            hugeHeader[i + 7] = 0xEA;
            hugeHeader[i + 8] = 0x60;
            break;
        }
    }
    struct Case {
        const char* name;
        const std::vector<uint8_t>* data;
        size_t size;
    };
    // "size 0" passes the good frame's real pointer with size 0, so it is the JPEG path that
    // fails, not the null-data check.
    const Case cases[] = {
        {"truncated", &truncated, truncated.size()},     {"corrupt", &corrupt, corrupt.size()},
        {"not a JPEG", &notJpeg, notJpeg.size()},        {"size 0", &good, 0},
        {"huge header", &hugeHeader, hugeHeader.size()},
    };
    for (const Case& c : cases) {
        PixelConverter conv;
        Bitmap24 bmp(w, h);
        // Each case starts from a converter that has just converted a good frame, so there is a
        // previous picture to keep.
        ASSERT_EQ(conv.UnpackFrame(good.data(), good.size(), w, h, kFourCCMJPG, bmp),
                  UnpackOutcome::Converted);
        Bitmap24 before;
        before.assign(bmp);
        EXPECT_EQ(conv.UnpackFrame(c.data->data(), c.size, w, h, kFourCCMJPG, bmp),
                  UnpackOutcome::KeptPrevious)
            << c.name;
        EXPECT_TRUE(sameBitmap(bmp, before)) << c.name;
        EXPECT_EQ(conv.lastError().rfind("decodeMjpeg(): ", 0), 0u) << conv.lastError();
        // And the next good frame converts again.
        EXPECT_EQ(conv.UnpackFrame(good.data(), good.size(), w, h, kFourCCMJPG, bmp),
                  UnpackOutcome::Converted)
            << c.name << ": " << conv.lastError();
        // A successful conversion clears the error left by the bad frame.
        EXPECT_TRUE(conv.lastError().empty());
    }
}

TEST(UnpackFrame, MjpgWithTrailingPaddingConverts) {
    const int w = 32, h = 16;
    auto jpeg = makeJpeg(w, h);
    int jw = 0, jh = 0;
    // The reference is decoded before the padding is added, so the padded frame must decode to
    // exactly the same bytes.
    const auto reference = decodeJpeg(jpeg, jw, jh);
    // Some cameras pad frames: bytes between the last scan and the end-of-image marker.
    jpeg.insert(jpeg.end() - 2, {0x00, 0x00, 0x00, 0x00});
    PixelConverter conv;
    Bitmap24 bmp(w, h);
    EXPECT_EQ(conv.UnpackFrame(jpeg.data(), jpeg.size(), w, h, kFourCCMJPG, bmp),
              UnpackOutcome::Converted)
        << conv.lastError();
    EXPECT_EQ(packedBgr(bmp), reference);
}

// A bitmap that does not have the format's size: only the overlap is converted, nothing is read
// past the frame or written past the bitmap (ASan watches).
TEST(UnpackFrame, BitmapOfAnotherSizeGetsTheOverlap) {
    const int w = 16, h = 8;
    const auto yuy2 = makeYuy2(w, h, kGrey);
    const auto i420 = makeI420(w, h, kGrey, true);
    // RGB bytes of 130 look the same whether flipped or not, so all three codes give 130 grey.
    const std::vector<uint8_t> rgb(w * h * 3, 130);
    struct Case {
        uint32_t code;
        const std::vector<uint8_t>* data;
    };
    const Case cases[] = {{kFourCCYUY2, &yuy2}, {kFourCCI420, &i420}, {kFourCCRgb, &rgb}};
    for (const Case& c : cases) {
        // 10x5 is smaller than the 16x8 frame in both directions, and 20x12 is larger in both.
        for (const auto& [bw, bh] : {std::pair{10, 5}, std::pair{20, 12}}) {
            PixelConverter conv;
            Bitmap24 bmp;
            bmp.resizeAndFill(bw, bh, 9);
            ASSERT_EQ(conv.UnpackFrame(c.data->data(), c.data->size(), w, h, c.code, bmp),
                      UnpackOutcome::Converted);
            EXPECT_EQ(pixelAt(bmp, 0, 0), (std::vector<uint8_t>{130, 130, 130}));
            // The last pixel of the overlap must be converted, at (9, 4) for 10x5 and (15, 7) for
            // 20x12.
            EXPECT_EQ(pixelAt(bmp, std::min(bw, w) - 1, std::min(bh, h) - 1),
                      (std::vector<uint8_t>{130, 130, 130}))
                << fourCCText(c.code);
            if (bw > w) {
                // Outside the overlap, the bottom-right pixel of the larger bitmap keeps its fill
                // of 9.
                EXPECT_EQ(pixelAt(bmp, bw - 1, bh - 1), (std::vector<uint8_t>{9, 9, 9}));
            }
        }
    }
}

} // namespace
} // namespace pixmora
