// The synthetic device's formats, frame intervals and failure record.

#include "capture/backends/synthetic/synthetic_device.h"

#include "capture/backends/synthetic/test_pattern.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace pixmora::synthetic {

// A rate as an interval: 30 -> 1/30, 12.5 -> 2/25.
FrameInterval intervalOf(double fps) {
    // A rate that is zero, negative or NaN gives the empty interval.
    if (!(fps > 0)) {
        return {};
    }
    // The rate in thousandths over 1000, reduced by the greatest common divisor: 12.5 gives
    // 1000/12500, the gcd is 500, so 2/25; 29.97 gives 100/2997.
    uint32_t num = 1000;
    auto den = static_cast<uint32_t>(std::lround(fps * 1000.0));
    const auto gcd = [](uint32_t a, uint32_t b) {
        while (b != 0) {
            const uint32_t t = a % b;
            a = b;
            b = t;
        }
        return a;
    };
    const uint32_t g = gcd(num, den);
    return g ? FrameInterval{num / g, den / g} : FrameInterval{};
}

HResult SyntheticDevice::capabilityCount(int& count) {
    count = static_cast<int>(m_state->setup.formats.size());
    return kS_OK;
}

HResult SyntheticDevice::capability(int index, CaptureCapability& cap) {
    if (index < 0 || index >= static_cast<int>(m_state->setup.formats.size())) {
        return fail(kE_FAIL, "capability(): no capability " + std::to_string(index));
    }
    cap = m_state->setup.formats[static_cast<size_t>(index)];
    return kS_OK;
}

// An unplugged device fails here with the disconnection message before any format is read.
HResult SyntheticDevice::currentFormat(CaptureFormat& format) {
    if (m_state->unplugged) {
        return failLogged(LogLevel::Error, hresultFromErrno(ENODEV),
                          "currentFormat(): device unplugged", disconnectedText());
    }
    const CaptureCapability& cap = current();
    format.fourCC = cap.fourCC;
    format.width = cap.width;
    format.height = cap.height;
    return kS_OK;
}

// Refused while the streaming thread exists; the index is kept in DeviceState, so it holds across
// openings.
HResult SyntheticDevice::setFormat(int index) {
    if (m_thread.joinable()) {
        return failLogged(LogLevel::Warning, hresultFromErrno(EBUSY), "setFormat(): streaming");
    }
    if (index < 0 || index >= static_cast<int>(m_state->setup.formats.size())) {
        return failLogged(LogLevel::Warning, hresultFromErrno(EINVAL),
                          "setFormat(): no capability " + std::to_string(index));
    }
    const CaptureCapability& cap = m_state->setup.formats[static_cast<size_t>(index)];
    std::string error;
    TestPattern probe;
    // A trial TestPattern checks that the pattern can render this format; replayed footage skips
    // it because its one format came from the clip.
    if (!m_state->setup.replay && !probe.setFormat(cap.fourCC, cap.width, cap.height, error)) {
        return failLogged(LogLevel::Warning, hresultFromErrno(EINVAL),
                          "setFormat(): " + formatText(cap.width, cap.height, cap.fourCC) +
                              " refused: " + error,
                          "The camera " + label() + " cannot deliver " +
                              formatText(cap.width, cap.height, cap.fourCC) + ".");
    }
    m_state->currentFormat = index;
    return kS_OK;
}

std::string SyntheticDevice::identity() const {
    return "synthetic:test-camera-" + std::to_string(m_state->position);
}

// Every valid index gets the same list; the index is only checked.
HResult SyntheticDevice::frameIntervals(int index, std::vector<FrameInterval>& intervals) {
    intervals.clear();
    if (index < 0 || index >= static_cast<int>(m_state->setup.formats.size())) {
        return fail(hresultFromErrno(EINVAL),
                    "frameIntervals(): no capability " + std::to_string(index));
    }
    intervals = m_state->setup.intervals;
    return kS_OK;
}

// Any interval is stored; currentFrameInterval() uses it only when it is listed.
HResult SyntheticDevice::setFrameInterval(const FrameInterval& interval) {
    if (m_thread.joinable()) {
        return fail(hresultFromErrno(EBUSY), "setFrameInterval(): streaming");
    }
    m_state->wanted = interval;
    return kS_OK;
}

// With the default list, a wanted 1/15 is used, while a wanted 1/60 is not listed and falls back
// to framesPerSecond (1/30 at 30); a rate of zero or less counts as 30.
FrameInterval SyntheticDevice::currentFrameInterval() {
    const auto& listed = m_state->setup.intervals;
    if (m_state->wanted.valid() &&
        std::find(listed.begin(), listed.end(), m_state->wanted) != listed.end()) {
        return m_state->wanted;
    }
    return intervalOf(m_state->setup.framesPerSecond > 0 ? m_state->setup.framesPerSecond : 30.0);
}

// Once the stream has ended by itself, the message depends on whether the camera was unplugged;
// otherwise it is the last recorded failure's text.
std::string SyntheticDevice::failureText() const {
    if (m_ended.load(std::memory_order_acquire)) {
        return m_state->unplugged ? disconnectedText()
                                  : "The camera " + label() + " stopped sending pictures.";
    }
    return m_failureText;
}

const CaptureCapability& SyntheticDevice::current() const {
    const auto& formats = m_state->setup.formats;
    // The stored index is clamped into the list's range before it is used.
    const int i = std::clamp(m_state->currentFormat, 0, static_cast<int>(formats.size()) - 1);
    return formats[static_cast<size_t>(i)];
}

// `plain` defaults to empty, so a failure without a message for the user also clears the previous
// one.
HResult SyntheticDevice::fail(HResult hr, std::string text, std::string plain) {
    m_lastError = std::move(text);
    m_failureText = std::move(plain);
    return hr;
}

HResult SyntheticDevice::failLogged(LogLevel level, HResult hr, std::string text,
                                    std::string plain) {
    Log(level, LogArea::Capture, "Camera " + label() + ": " + text);
    return fail(hr, std::move(text), std::move(plain));
}
} // namespace pixmora::synthetic
