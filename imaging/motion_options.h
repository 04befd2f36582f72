#pragma once
// What the motion detector can be told beyond its threshold and tolerance, and the regions it
// ignores. Plain C++.
//
// MotionOptions{} (every option off) leaves the detector exactly as it compares without them: one
// colour byte differing by the threshold marks a pixel, tolerance() pixels start a period.
//
// MotionMask: regions to ignore, kept on a coarse grid of kColumns x kRows cells laid over the
// picture (stretched to the frame's size, so one mask serves every resolution of a camera). Its
// text form, stored in the settings file, is "64x48:" followed by run lengths over the cells in
// rows from the top, alternately unmasked and masked, starting with unmasked (which may be 0):
// "64x48:130,4,60,4,2874" masks two runs of 4 cells. An empty mask is the empty text.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pixmora {

struct MotionOptions {
    // The share of the picture, in percent, whose change starts a motion period (0.33 is about
    // the 1000 pixels of 640 x 480); 0: the detector's tolerance() in pixels.
    double changedShare = 0;
    // Compare the picture in small cells against a noise floor learnt from quiet frames, so camera
    // noise does not count as motion.
    bool learnNoise = false;
    // A change of the whole picture's brightness or colour (a lamp, the sun, the camera's exposure)
    // does not count as motion; a moving object in the same frame still does.
    bool ignoreLight = false;
    // Consecutive frames at the trigger level before a period begins (1..30).
    int minFrames = 1;

    // The detector compares cells of the picture instead of single pixels.
    bool cells() const { return learnNoise || ignoreLight; }
    friend bool operator==(const MotionOptions&, const MotionOptions&) = default;
};

// The options' bounds, applied by the detector and the settings reader alike.
MotionOptions ClampMotionOptions(MotionOptions options);

class MotionMask {
public:
    static constexpr int kColumns = 64;
    static constexpr int kRows = 48;

    bool empty() const;
    bool masked(int column, int row) const { return m_cells[Index(column, row)] != 0; }
    void set(int column, int row, bool masked) { m_cells[Index(column, row)] = masked ? 1 : 0; }
    void clear() { m_cells.fill(0); }
    void invert();
    // Sets every cell whose centre lies within radius of (x, y), in picture coordinates of a
    // width x height picture (a brush stroke of the mouse).
    void paint(double x, double y, double radius, int width, int height, bool masked);
    // The cell that holds pixel (x, y) of a width x height picture.
    static int ColumnOf(int x, int width) {
        return static_cast<int>(int64_t(x) * kColumns / width);
    }
    static int RowOf(int y, int height) { return static_cast<int>(int64_t(y) * kRows / height); }

    // The text form (see above); empty for an empty mask.
    std::string encode() const;
    // Reads the text form; nullopt for anything else (another grid, bad numbers, runs that do not
    // cover the grid exactly). The empty text is the empty mask.
    static std::optional<MotionMask> decode(std::string_view text);

    friend bool operator==(const MotionMask&, const MotionMask&) = default;

private:
    static int Index(int column, int row) { return row * kColumns + column; }
    std::array<uint8_t, kColumns * kRows> m_cells{};
};

} // namespace pixmora
