#include "imaging/motion_detect.h"

#include "imaging/kernels.h"
#include "mylib/band_pool.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>

namespace pixmora {

FrameRef MakeFrameRef(Bitmap24& bmp) {
    return FrameRef{bmp.data(), bmp.width(), bmp.height(), bmp.stride(), TPixelFormat::pf24bit};
}

FrameRef MakeFrameRef(Bitmap32& bmp) {
    return FrameRef{reinterpret_cast<uint8_t*>(bmp.bits()), bmp.width(), bmp.height(), bmp.stride(),
                    TPixelFormat::pf32bit};
}

int BytesPerPixel(TPixelFormat format) {
    switch (format) {
    case TPixelFormat::pf8bit:
        return 1;
    case TPixelFormat::pf16bit:
        return 2;
    case TPixelFormat::pf24bit:
        return 3;
    case TPixelFormat::pf32bit:
        return 4;
    default:
        return 0;
    }
}

int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TMotionDetect::TMotionDetect() = default;
TMotionDetect::~TMotionDetect() = default;

void TMotionDetect::reset() {
    hasMotion = false;
    value = 0;
    m_framesAtLevel = 0;
}

int TMotionDetect::CellSide(int width) {
    // About 160 cells across: 4 x 4 at 640 x 480, 12 x 12 at 1920 x 1080, 24 x 24 at 3840 x 2160,
    // so that a cell's mean steadies the noise more as pictures get finer.
    return std::clamp((width + 80) / 160, 2, 64);
}

void TMotionDetect::setSize(uint16_t w, uint16_t h) {
    reset();
    fWidth = w;
    fHeight = h;
    const size_t pixels = static_cast<size_t>(w) * h;
    try {
        pMotionMask.assign(pixels, 0);
    } catch (const std::bad_alloc&) {
        pMotionMask.clear();
        pMotionMask.shrink_to_fit();
    }
    try {
        // Cells need no copy of the previous frame, only its cell means.
        pLastFrame.assign(m_options.cells() ? 0 : pixels * res, 0);
    } catch (const std::bad_alloc&) {
        pLastFrame.clear();
        pLastFrame.shrink_to_fit();
    }
    rebuildLayout();
}

void TMotionDetect::rebuildLayout() {
    m_haveReference = false;
    m_runs.clear();
    m_cellSide = m_gridW = m_gridH = 0;
    m_cellPixels.clear();
    m_cellSums.clear();
    m_prevMeans.clear();
    m_curMeans.clear();
    m_cellChange.clear();
    if (fWidth == 0 || fHeight == 0) {
        return;
    }
    try {
        if (!m_maskEmpty) {
            m_runs.resize(MotionMask::kRows);
            for (int row = 0; row < MotionMask::kRows; ++row) {
                std::vector<int>& runs = m_runs[row];
                runs.push_back(0);
                bool masked = false;
                for (int x = 0; x < fWidth; ++x) {
                    const bool m = m_mask.masked(MotionMask::ColumnOf(x, fWidth), row);
                    if (m != masked) {
                        runs.push_back(x);
                        masked = m;
                    }
                }
                runs.push_back(fWidth);
            }
        }
        if (m_options.cells()) {
            m_cellSide = CellSide(fWidth);
            m_gridW = (fWidth + m_cellSide - 1) / m_cellSide;
            m_gridH = (fHeight + m_cellSide - 1) / m_cellSide;
            const size_t cells = static_cast<size_t>(m_gridW) * m_gridH;
            m_cellPixels.assign(cells, 0);
            m_channels = res >= 3 ? 3 : 1;
            m_cellSums.assign(cells * m_channels, 0);
            m_prevMeans.assign(cells * m_channels, 0);
            m_curMeans.assign(cells * m_channels, 0);
            m_cellChange.assign(cells, 0);
            for (int cy = 0; cy < m_gridH; ++cy) {
                const int y0 = cy * m_cellSide;
                const int ch = std::min(m_cellSide, fHeight - y0);
                // A cell belongs to the mask when its centre does.
                const int maskRow = MotionMask::RowOf(y0 + ch / 2, fHeight);
                for (int cx = 0; cx < m_gridW; ++cx) {
                    const int x0 = cx * m_cellSide;
                    const int cw = std::min(m_cellSide, fWidth - x0);
                    const bool masked =
                        m_mask.masked(MotionMask::ColumnOf(x0 + cw / 2, fWidth), maskRow);
                    m_cellPixels[static_cast<size_t>(cy) * m_gridW + cx] =
                        masked ? 0u : static_cast<uint32_t>(cw * ch);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        m_runs.clear();
        m_cellSide = m_gridW = m_gridH = 0;
        m_cellPixels.clear();
        m_cellSums.clear();
    }
}

void TMotionDetect::setOptions(const MotionOptions& options) {
    const MotionOptions clamped = ClampMotionOptions(options);
    const bool wayChanged = clamped.cells() != m_options.cells();
    m_options = clamped;
    m_framesAtLevel = 0;
    if (wayChanged) {
        m_noise = 0;
        m_noiseLearnt = false;
        setSize(fWidth, fHeight);
    }
}

void TMotionDetect::setMask(const MotionMask& mask) {
    if (mask == m_mask) {
        return;
    }
    m_mask = mask;
    m_maskEmpty = mask.empty();
    // Masked pixels keep no highlight from before.
    std::fill(pMotionMask.begin(), pMotionMask.end(), uint8_t{0});
    const bool reference = m_haveReference;
    const std::vector<float> prev = m_prevMeans;
    rebuildLayout();
    if (reference && prev.size() == m_prevMeans.size()) {
        m_prevMeans = prev; // the grid is the same: the previous frame stays comparable
        m_haveReference = true;
    }
}

uint32_t TMotionDetect::triggerPixels() const {
    if (m_options.changedShare <= 0) {
        return fTolerance;
    }
    const double pixels = static_cast<double>(fWidth) * fHeight * m_options.changedShare / 100.0;
    return std::max<uint32_t>(10, static_cast<uint32_t>(std::ceil(pixels)));
}

double TMotionDetect::changedPercent() const {
    const double pixels = static_cast<double>(fWidth) * fHeight;
    return pixels > 0 ? value * 100.0 / pixels : 0.0;
}

double TMotionDetect::triggerPercent() const {
    const double pixels = static_cast<double>(fWidth) * fHeight;
    return pixels > 0 ? triggerPixels() * 100.0 / pixels : 0.0;
}

void TMotionDetect::ForceDetect() {
    hasMotion = false;
    doMotionBegin();
}

void TMotionDetect::setDetectionSecs(uint8_t secs) {
    fDetectionSecs = std::clamp<uint8_t>(secs, 1, 5);
}

void TMotionDetect::setTolerance(uint32_t pixels) {
    fTolerance = std::clamp<uint32_t>(pixels, 10, 2147483647u);
}

void TMotionDetect::setSensivity(uint8_t threshold) {
    fSensivity = std::max<uint8_t>(threshold, 1);
}

void TMotionDetect::setPixelFormat(TPixelFormat format) {
    if (BytesPerPixel(format) == 0) {
        format = TPixelFormat::pf24bit;
    }
    fPixelFormat = format;
    res = static_cast<uint8_t>(BytesPerPixel(format));
    setSize(fWidth, fHeight);
}

void TMotionDetect::doMotionBegin() {
    if (!hasMotion && !init) {
        hasMotion = true;
        endTick = now() + static_cast<int64_t>(fDetectionSecs) * 1000;
        if (onMotionBegin) {
            onMotionBegin(this);
        }
    }
}

void TMotionDetect::doMotionEnd() {
    if (hasMotion) {
        hasMotion = false;
        if (onMotionEnd) {
            onMotionEnd(this);
        }
    }
}

uint32_t TMotionDetect::compareLine(const uint8_t* row, int y) {
    const ImagingKernels& k = ActiveImagingKernels();
    const bool motionNew = fShowMask == TShowMask::smMotionNew;
    const size_t offset = static_cast<size_t>(y) * fWidth;
    // The buffers are written only for this row, so bands of rows never share a byte.
    uint8_t* prev = pLastFrame.data() + offset * res;
    uint8_t* mask = m_useMask ? pMotionMask.data() + offset : nullptr;
    if (m_maskEmpty || m_runs.empty()) {
        return k.compareRow(row, prev, mask, fWidth, res, fSensivity, motionNew);
    }
    // Unmasked and masked runs alternately: the masked ones keep the previous frame up to date
    // but count nothing and show nothing.
    const std::vector<int>& runs = m_runs[MotionMask::RowOf(y, fHeight)];
    uint32_t count = 0;
    for (size_t i = 0; i + 1 < runs.size(); ++i) {
        const int x0 = runs[i];
        const int n = runs[i + 1] - x0;
        if (n <= 0) {
            continue;
        }
        const uint32_t c =
            k.compareRow(row + static_cast<size_t>(x0) * res, prev + size_t(x0) * res,
                         mask ? mask + x0 : nullptr, n, res, fSensivity, motionNew);
        if (i % 2 == 0) {
            count += c;
        } else if (mask) {
            std::memset(mask + x0, 0, static_cast<size_t>(n));
        }
    }
    return count;
}

void TMotionDetect::sumCellRow(const FrameRef& bmp, int cy) {
    // The bytes of each cell are added up column by column first (a vertical pass over whole
    // rows, which vectorises), then across the cell. The column sums of one cell row fit 16 bits
    // (at most 64 rows of 255).
    thread_local std::vector<uint16_t> columns;
    const size_t rowBytes = static_cast<size_t>(fWidth) * res;
    if (columns.size() < rowBytes) {
        columns.resize(rowBytes);
    }
    uint16_t* col = columns.data();
    std::fill_n(col, rowBytes, uint16_t{0});
    const int y0 = cy * m_cellSide;
    const int y1 = std::min(y0 + m_cellSide, static_cast<int>(fHeight));
    for (int y = y0; y < y1; ++y) {
        const uint8_t* row = bmp.bits + static_cast<ptrdiff_t>(y) * bmp.rowStep;
        for (size_t i = 0; i < rowBytes; ++i) {
            col[i] = static_cast<uint16_t>(col[i] + row[i]);
        }
    }
    // Colour frames: each cell's blue, green and red apart (a fourth byte is not compared); other
    // formats: all bytes together.
    const int channels = m_channels;
    uint32_t* sums = m_cellSums.data() + static_cast<size_t>(cy) * m_gridW * channels;
    for (int cx = 0; cx < m_gridW; ++cx) {
        const int x0 = cx * m_cellSide;
        const int x1 = std::min(x0 + m_cellSide, static_cast<int>(fWidth));
        uint32_t* cell = sums + static_cast<size_t>(cx) * channels;
        if (channels == 3) {
            uint32_t b = 0, g = 0, r = 0;
            for (int x = x0; x < x1; ++x) {
                const uint16_t* p = col + static_cast<size_t>(x) * res;
                b += p[0];
                g += p[1];
                r += p[2];
            }
            cell[0] = b;
            cell[1] = g;
            cell[2] = r;
        } else {
            uint32_t sum = 0;
            for (size_t i = static_cast<size_t>(x0) * res; i < static_cast<size_t>(x1) * res; ++i) {
                sum += col[i];
            }
            cell[0] = sum;
        }
    }
}

bool TMotionDetect::beginFrame(const FrameRef& bmp) {
    if (bmp.width != fWidth || bmp.height != fHeight) {
        // The size fields are 16-bit (width() and height()); a wider frame is compared on its first
        // (width mod 65536) columns. A negative size counts as 0.
        setSize(static_cast<uint16_t>(std::max(bmp.width, 0)),
                static_cast<uint16_t>(std::max(bmp.height, 0)));
    }
    if (bmp.pixelFormat != fPixelFormat || bmp.width < 2 || bmp.height < 2) {
        return false;
    }
    const size_t pixels = static_cast<size_t>(fWidth) * fHeight;
    if (fWidth < 2 || fHeight < 2 || bmp.bits == nullptr || bmp.width < fWidth ||
        bmp.height < fHeight) {
        return false;
    }
    if (m_options.cells() ? m_cellSums.empty() : pLastFrame.size() != pixels * res) {
        return false;
    }
    m_useMask = fShowMask != TShowMask::smNone && pMotionMask.size() == pixels;
    m_bandCount.store(0, std::memory_order_relaxed);
    return true;
}

int TMotionDetect::bandAlign() const {
    return m_options.cells() && m_cellSide > 0 ? m_cellSide : 1;
}

void TMotionDetect::compareBand(const FrameRef& bmp, int firstRow, int endRow) {
    firstRow = std::max(firstRow, 0);
    endRow = std::min(endRow, static_cast<int>(fHeight));
    if (m_options.cells()) {
        for (int cy = firstRow / m_cellSide; cy * m_cellSide < endRow; ++cy) {
            sumCellRow(bmp, cy);
        }
        return;
    }
    uint32_t count = 0;
    for (int y = firstRow; y < endRow; ++y) {
        count += compareLine(bmp.bits + static_cast<ptrdiff_t>(y) * bmp.rowStep, y);
    }
    // Bands add their counts; endFrame reads the total after the caller has joined the bands.
    m_bandCount.fetch_add(count, std::memory_order_relaxed);
}

namespace {

// The light change as a straight line, this frame's cell means over the previous frame's (gain and
// offset), fitted by least squares over the unmasked cells, weighted by their pixels; cells whose
// change from the line `exclude` gives reaches `limit` are left out (the moving objects).
struct LightFit {
    double gain = 1.0;
    double offset = 0.0;
};

LightFit FitLight(const std::vector<uint32_t>& pixels, const std::vector<float>& prev,
                  const std::vector<float>& cur, int channels, int channel, const LightFit* exclude,
                  double limit) {
    double sw = 0, sp = 0, sc = 0, spp = 0, spc = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t n = pixels[i];
        if (n == 0) {
            continue;
        }
        const size_t k = i * channels + channel;
        const double p = prev[k];
        const double c = cur[k];
        if (exclude && std::abs(c - (exclude->gain * p + exclude->offset)) >= limit) {
            continue;
        }
        sw += n;
        sp += n * p;
        sc += n * c;
        spp += n * p * p;
        spc += n * p * c;
    }
    LightFit fit;
    if (sw <= 0) {
        return exclude ? *exclude : fit;
    }
    const double mp = sp / sw;
    const double mc = sc / sw;
    const double var = spp / sw - mp * mp;
    const double cov = spc / sw - mp * mc;
    // A flat picture tells no gain: its change is an offset only.
    fit.gain = var > 4.0 ? std::clamp(cov / var, 0.25, 4.0) : 1.0;
    fit.offset = mc - fit.gain * mp;
    return fit;
}

// The light change as an offset alone: the median of the cells' changes in one channel, which an
// object in less than half the picture does not move. Counted in whole levels.
LightFit MedianOffset(const std::vector<uint32_t>& pixels, const std::vector<float>& prev,
                      const std::vector<float>& cur, int channels, int channel) {
    std::array<uint32_t, 511> histogram{};
    uint32_t counted = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] == 0) {
            continue;
        }
        const size_t k = i * channels + channel;
        // Rounded to whole levels (the change is within -255..255, so the sum is not negative).
        const int bin = static_cast<int>(cur[k] - prev[k] + 255.5f);
        ++histogram[static_cast<size_t>(std::clamp(bin, 0, 510))];
        ++counted;
    }
    uint32_t seen = 0;
    for (int bin = 0; bin < 511; ++bin) {
        seen += histogram[bin];
        if (seen * 2 >= counted && counted > 0) {
            return LightFit{1.0, static_cast<double>(bin - 255)};
        }
    }
    return {};
}

// The noise in a frame's cell changes as a standard deviation: the median of the absolute changes
// (every channel of every unmasked cell) times 1.4826 (that of a normal noise), which half the
// picture moving does not disturb. Counted in steps of 1/8 level up to 32 levels.
double NoiseOf(const std::vector<uint32_t>& pixels, const std::vector<float>& prev,
               const std::vector<float>& cur, int channels, const LightFit* fits) {
    constexpr int kBins = 256;
    std::array<uint32_t, kBins + 1> histogram{};
    uint32_t counted = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] == 0) {
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            const size_t k = i * channels + c;
            const double d = std::abs(cur[k] - (fits[c].gain * prev[k] + fits[c].offset));
            ++histogram[static_cast<size_t>(std::min(d * 8.0, double(kBins)))];
            ++counted;
        }
    }
    uint32_t seen = 0;
    for (int bin = 0; bin <= kBins; ++bin) {
        seen += histogram[bin];
        if (seen * 2 >= counted && counted > 0) {
            return 1.4826 * (bin + 0.5) / 8.0;
        }
    }
    return 0;
}

} // namespace

void TMotionDetect::compareCells() {
    const size_t cells = m_cellPixels.size();
    const int channels = m_channels;
    // Bytes summed per channel of one cell pixel (all of them in one channel for 8 and 16 bits).
    const double perPixel = channels == 3 ? 1.0 : res;
    for (size_t i = 0; i < cells; ++i) {
        const uint32_t n = m_cellPixels[i];
        for (int c = 0; c < channels; ++c) {
            const size_t k = i * channels + c;
            m_curMeans[k] = n ? static_cast<float>(m_cellSums[k] / (perPixel * n)) : 0.0f;
        }
    }
    if (!m_haveReference) {
        // The first frame after a size, option or way-of-comparing change is the reference.
        m_prevMeans.swap(m_curMeans);
        m_haveReference = true;
        std::fill(m_cellChange.begin(), m_cellChange.end(), uint8_t{0});
        value = 0;
        m_cellThreshold = fSensivity;
        return;
    }
    // Light: first the median change of each channel (an offset), then a line fitted over the
    // cells near it, and once more over the cells near that line.
    std::array<LightFit, 3> fits{};
    if (m_options.ignoreLight) {
        for (int c = 0; c < channels; ++c) {
            fits[c] = MedianOffset(m_cellPixels, m_prevMeans, m_curMeans, channels, c);
        }
    }
    // The noise floor: four standard deviations of a cell's change. The first compared frame
    // gives the noise at once (its median is not moved by an object in part of the picture);
    // later frames in which nothing moves adjust it slowly.
    double frameNoise = 0;
    double threshold = fSensivity;
    if (m_options.learnNoise) {
        frameNoise = NoiseOf(m_cellPixels, m_prevMeans, m_curMeans, channels, fits.data());
        if (!m_noiseLearnt) {
            m_noise = frameNoise;
            m_noiseLearnt = true;
        }
        // The threshold follows the light: a change of 32 levels in a bright picture is a change
        // of about 11 where the whole picture has a third of that light. The noise floor keeps it
        // above the noise.
        double sum = 0;
        uint64_t pixels = 0;
        for (size_t i = 0; i < cells; ++i) {
            for (int c = 0; c < channels; ++c) {
                sum += static_cast<double>(m_curMeans[i * channels + c]) * m_cellPixels[i];
            }
            pixels += m_cellPixels[i];
        }
        const double level = pixels ? sum / (static_cast<double>(pixels) * channels) : 128.0;
        threshold = std::max(fSensivity * std::clamp(level / 128.0, 0.25, 1.0), 4.0 * m_noise);
    }
    m_cellThreshold = threshold;
    if (m_options.ignoreLight) {
        for (int c = 0; c < channels; ++c) {
            for (int pass = 0; pass < 2; ++pass) {
                fits[c] = FitLight(m_cellPixels, m_prevMeans, m_curMeans, channels, c, &fits[c],
                                   threshold);
            }
        }
    }
    // A cell changed when one of its channels changed by the threshold (as a pixel does).
    uint64_t changed = 0;
    for (size_t i = 0; i < cells; ++i) {
        const uint32_t n = m_cellPixels[i];
        uint8_t change = 0;
        if (n != 0) {
            double d = 0;
            for (int c = 0; c < channels; ++c) {
                const size_t k = i * channels + c;
                d = std::max<double>(
                    d, std::abs(m_curMeans[k] - (fits[c].gain * m_prevMeans[k] + fits[c].offset)));
            }
            if (d >= threshold) {
                changed += n;
                change = static_cast<uint8_t>(std::clamp(d, 1.0, 255.0));
            }
        }
        m_cellChange[i] = change;
    }
    m_prevMeans.swap(m_curMeans);
    value = static_cast<uint32_t>(std::min<uint64_t>(changed, UINT32_MAX));
    if (m_options.learnNoise && !hasMotion && value < triggerPixels()) {
        m_noise += (frameNoise - m_noise) / 8.0;
    }
}

void TMotionDetect::motionAfterFrame() {
    const uint32_t trigger = triggerPixels();
    m_framesAtLevel = value >= trigger ? std::min(m_framesAtLevel + 1, 1000000) : 0;
    if (!hasMotion && m_framesAtLevel >= m_options.minFrames) {
        doMotionBegin();
    }
    if (hasMotion && value < trigger && now() > endTick) {
        doMotionEnd();
    }
}

void TMotionDetect::endFrame(const FrameRef&) {
    if (m_options.cells()) {
        compareCells();
    } else {
        value = m_bandCount.load(std::memory_order_relaxed);
    }
    motionAfterFrame();
}

bool TMotionDetect_bmp::feedFrame(const FrameRef& bmp) {
    if (!beginFrame(bmp)) {
        return false;
    }
    compareBand(bmp, 0, fHeight);
    endFrame(bmp);
    if (onFeedFrame) {
        onFeedFrame(this, bmp);
    }
    return true;
}

bool TMotionDetect_bmp::feedFrame(Bitmap24& bmp, BandPool& pool) {
    const FrameRef ref = MakeFrameRef(bmp);
    if (!beginFrame(ref)) {
        return false;
    }
    // Bands of whole units of bandAlign() rows (whole cell rows when comparing cells), the last
    // one clipped to the height.
    const int align = bandAlign();
    const int rows = fHeight;
    const int units = (rows + align - 1) / align;
    pool.ForRows(units, [&](int first, int end) {
        compareBand(ref, first * align, std::min(end * align, rows));
    });
    endFrame(ref);
    if (onFeedFrame) {
        onFeedFrame(this, ref);
    }
    return true;
}

void TMotionDetect::paintRows(const FrameRef& bmp, int firstRow, int endRow) const {
    const size_t pixels = static_cast<size_t>(fWidth) * fHeight;
    if (fShowMask == TShowMask::smNone || (res != 3 && res != 4)) {
        return;
    }
    const ImagingKernels& k = ActiveImagingKernels();
    const bool fullMask = fShowMask == TShowMask::smFullMask;
    if (!m_options.cells()) {
        if (pMotionMask.size() != pixels) {
            return;
        }
        for (int y = firstRow; y < endRow; ++y) {
            k.paintMaskRow(bmp.bits + static_cast<ptrdiff_t>(y) * bmp.rowStep,
                           pMotionMask.data() + static_cast<size_t>(y) * fWidth, fWidth, res,
                           fSensivity, fullMask);
        }
        return;
    }
    if (m_cellChange.empty()) {
        return;
    }
    // A changed cell's pixels: red raised by the cell's change, green and blue 0 (smFullMask
    // paints the unchanged cells green by nothing, as their change counts as none).
    for (int y = firstRow; y < endRow; ++y) {
        uint8_t* row = bmp.bits + static_cast<ptrdiff_t>(y) * bmp.rowStep;
        const uint8_t* change = m_cellChange.data() + static_cast<size_t>(y / m_cellSide) * m_gridW;
        for (int cx = 0; cx < m_gridW; ++cx) {
            const uint8_t m = change[cx];
            const int x0 = cx * m_cellSide;
            const int x1 = std::min(x0 + m_cellSide, static_cast<int>(fWidth));
            for (int x = x0; x < x1; ++x) {
                uint8_t* p = row + static_cast<size_t>(x) * res;
                if (m != 0) {
                    p[2] = static_cast<uint8_t>(std::min(p[2] + m, 255));
                    p[1] = 0;
                    p[0] = 0;
                } else if (fullMask) {
                    p[2] = 0;
                    p[0] = 0;
                }
            }
        }
    }
}

void TMotionDetect::paintBand(const FrameRef& bmp, int firstRow, int endRow) const {
    if (bmp.pixelFormat != fPixelFormat || bmp.width != fWidth || bmp.height != fHeight ||
        bmp.bits == nullptr) {
        return;
    }
    paintRows(bmp, std::max(firstRow, 0), std::min(endRow, static_cast<int>(fHeight)));
}

bool TMotionDetect_bmp::paint(const FrameRef& bmp, BandPool* pool) {
    if (!pool) {
        paintRows(bmp, 0, fHeight);
    } else if (fShowMask != TShowMask::smNone) {
        // Each band paints its own rows from the masks endFrame left; they only read the detector.
        pool->ForRows(fHeight, [&](int first, int end) { paintRows(bmp, first, end); });
    }
    if (onGetImage) {
        onGetImage(this, bmp);
    }
    return true;
}

bool TMotionDetect_bmp::getImage(const FrameRef& bmp, bool /*rePaint*/) {
    if (!comparable()) {
        return false;
    }
    if (bmp.pixelFormat != fPixelFormat || bmp.width != fWidth || bmp.height != fHeight ||
        bmp.bits == nullptr) {
        return false;
    }
    return paint(bmp, nullptr);
}

bool TMotionDetect_bmp::getImage(Bitmap24& bmp, bool rePaint) {
    if (!comparable() || fPixelFormat != TPixelFormat::pf24bit) {
        return false;
    }
    bmp.resize(fWidth, fHeight);
    return getImage(MakeFrameRef(bmp), rePaint);
}

bool TMotionDetect_bmp::getImage(Bitmap24& bmp, bool /*rePaint*/, BandPool& pool) {
    if (!comparable() || fPixelFormat != TPixelFormat::pf24bit) {
        return false;
    }
    bmp.resize(fWidth, fHeight);
    const FrameRef ref = MakeFrameRef(bmp);
    if (ref.bits == nullptr) {
        return false;
    }
    return paint(ref, &pool);
}

bool TMotionDetect_bmp::getImage(Bitmap32& bmp, bool rePaint) {
    if (!comparable() || fPixelFormat != TPixelFormat::pf32bit) {
        return false;
    }
    bmp.resize(fWidth, fHeight);
    return getImage(MakeFrameRef(bmp), rePaint);
}

void TMotionDetect_bmp::initialize(const FrameRef& bmp) {
    struct InitGuard {
        bool& flag;
        ~InitGuard() { flag = false; }
    } guard{init};
    init = true;
    feedFrame(bmp);
    init = false;
    reset();
}

} // namespace pixmora
