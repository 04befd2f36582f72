/*
 * Clamps detector options to their bounds and implements MotionMask: the empty test, inversion,
 * brush painting over the 64 x 48 grid, and the run-length text form that encode writes and decode
 * reads back.
 */
#include "imaging/motion_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pixmora {

MotionOptions ClampMotionOptions(MotionOptions o) {
    // A NaN, infinite or negative share becomes 0 (tolerance in pixels); the share is then capped
    // at 100 percent.
    if (!std::isfinite(o.changedShare) || o.changedShare < 0) {
        o.changedShare = 0;
    }
    o.changedShare = std::min(o.changedShare, 100.0);
    o.minFrames = std::clamp(o.minFrames, 1, 30);
    return o;
}

bool MotionMask::empty() const {
    return std::all_of(m_cells.begin(), m_cells.end(), [](uint8_t c) { return c == 0; });
}

void MotionMask::invert() {
    for (uint8_t& c : m_cells) {
        c = c ? 0 : 1;
    }
}

void MotionMask::paint(double x, double y, double radius, int width, int height, bool masked) {
    if (width <= 0 || height <= 0) {
        return;
    }
    // Picture units per grid cell: a 640-wide picture gives cw 10, so column 3's centre lies at x
    // 35.
    const double cw = static_cast<double>(width) / kColumns;
    const double ch = static_cast<double>(height) / kRows;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const double dx = (column + 0.5) * cw - x;
            const double dy = (row + 0.5) * ch - y;
            // A brush smaller than a cell still marks the cell under it.
            const bool under = std::abs(dx) <= cw / 2 && std::abs(dy) <= ch / 2;
            if (under || dx * dx + dy * dy <= radius * radius) {
                set(column, row, masked);
            }
        }
    }
}

std::string MotionMask::encode() const {
    if (empty()) {
        return {};
    }
    std::string text = std::to_string(kColumns);
    text += 'x';
    text += std::to_string(kRows);
    text += ':';
    const auto addRun = [&text](int run) {
        if (text.back() != ':') {
            text += ',';
        }
        text += std::to_string(run);
    };
    // Runs start with unmasked, so a mask whose first cell is masked begins with a 0 run: cells
    // 1,1,0,… encode as "64x48:0,2,…".
    uint8_t current = 0;
    int run = 0;
    for (uint8_t c : m_cells) {
        if (c != current) {
            addRun(run);
            current = c;
            run = 0;
        }
        ++run;
    }
    // The last run is written after the loop; it is at least 1, because the grid is never empty.
    addRun(run);
    return text;
}

std::optional<MotionMask> MotionMask::decode(std::string_view text) {
    MotionMask mask;
    if (text.empty()) {
        return mask;
    }
    const std::string header = std::to_string(kColumns) + "x" + std::to_string(kRows) + ":";
    if (text.substr(0, header.size()) != header) {
        return std::nullopt;
    }
    text.remove_prefix(header.size());
    int cell = 0;
    uint8_t value = 0;
    while (true) {
        int run = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), run);
        // The bound keeps cell + run within the grid, so fill_n never writes past m_cells.
        if (error != std::errc() || end == text.data() || run < 0 ||
            run > kColumns * kRows - cell) {
            return std::nullopt;
        }
        std::fill_n(mask.m_cells.begin() + cell, run, value);
        cell += run;
        // Runs alternate between unmasked (0) and masked (1).
        value ^= 1;
        text.remove_prefix(static_cast<size_t>(end - text.data()));
        if (text.empty()) {
            break;
        }
        if (text.front() != ',') {
            return std::nullopt;
        }
        text.remove_prefix(1);
    }
    // The runs must cover all 3072 cells exactly, so "64x48:5" is rejected.
    if (cell != kColumns * kRows) {
        return std::nullopt;
    }
    return mask;
}

} // namespace pixmora
