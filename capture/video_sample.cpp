#include "capture/video_sample.h"

#include "mylib/log.h"

#include <cmath>
#include <exception>
#include <utility>

namespace pixmora {

namespace {

bool isBlankOrControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

// The amplifier controls by name, in the order of AmpProperty.
constexpr const char* kAmpNames[kAmpPropertyCount] = {
    "brightness",    "contrast",      "hue",
    "saturation",    "sharpness",     "gamma",
    "colour enable", "white balance", "backlight compensation",
    "gain"};

const char* ampName(AmpProperty prop) {
    const auto i = static_cast<int>(prop);
    return i >= 0 && i < kAmpPropertyCount ? kAmpNames[i] : "unknown control";
}

// Log lines are sentences: "camera "X" refused ..." starts with a capital.
void logCapture(LogLevel level, std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') {
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    }
    Log(level, LogArea::Capture, text);
}

std::string upperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

} // namespace

std::string trimDeviceName(const std::string& name) {
    size_t begin = 0;
    size_t end = name.size();
    while (begin < end && isBlankOrControl(name[begin])) {
        ++begin;
    }
    while (end > begin && isBlankOrControl(name[end - 1])) {
        --end;
    }
    return name.substr(begin, end - begin);
}

TVideoSample::TVideoSample(std::shared_ptr<CaptureBackend> backend)
    : m_backend(std::move(backend)) {}

TVideoSample::~TVideoSample() {
    if (m_device) {
        m_device->stop(); // joins the streaming thread: no SampleCB runs after this
    }
    g_psCurrent = PS_Stopped;
    m_device.reset();
    FormatArr.clear();
}

void TVideoSample::Create(bool /*ForceRGB*/, int /*WhichMethodToCallback*/, HResult& HR) {
    g_psCurrent = PS_Stopped;
    m_createResult = m_backend ? kS_OK : kE_POINTER;
    HR = m_createResult;
    if (!m_backend) {
        logCapture(LogLevel::Error, "No capture backend: no camera can be opened");
    }
}

std::string TVideoSample::cameraText() const {
    return m_deviceName.empty() ? std::string("the camera") : "camera \"" + m_deviceName + "\"";
}

std::string TVideoSample::failureText(HResult hr) const {
    std::string text = m_device ? m_device->lastError() : std::string();
    return text.empty() ? hresultText(hr) : text;
}

HResult TVideoSample::checkCreated() const {
    return failed(m_createResult) ? m_createResult : kS_OK;
}

HResult TVideoSample::EnumVideoInputDevices(std::vector<std::string>& list) {
    list.clear();
    if (!m_backend) {
        return kE_POINTER;
    }
    const HResult hr = m_backend->enumerateDevices(list);
    if (failed(hr)) {
        logCapture(LogLevel::Warning, "Cannot list the video input devices: " + hresultText(hr));
        return hr;
    }
    return list.empty() ? kS_FALSE : kS_OK;
}

HResult TVideoSample::selectDevice(const std::string& wanted, std::string& selected) {
    selected.clear();
    std::vector<std::string> names;
    const HResult hr = m_backend->enumerateDevices(names);
    if (failed(hr)) {
        logCapture(LogLevel::Error,
                   "Cannot open camera \"" + wanted +
                       "\": the video input devices cannot be listed: " + hresultText(hr));
        return hr;
    }
    const std::string wantedUpper = upperAscii(wanted);
    int counter = 0;
    for (const std::string& name : names) {
        ++counter; // raised before the name is compared: "#1" is the first device
        const std::string trimmed = trimDeviceName(name);
        const bool byName = upperAscii(trimmed) == wantedUpper;
        const bool byNumber = wanted.size() == 2 && wanted[0] == '#' &&
                              static_cast<unsigned char>(wanted[1]) - 48 == counter;
        if (!byName && !byNumber) {
            continue;
        }
        const HResult openHr = m_backend->openDevice(counter - 1, m_device);
        if (failed(openHr) || !m_device) {
            m_device.reset();
            logCapture(LogLevel::Error, "Cannot open camera \"" + trimmed + "\": " +
                                            hresultText(failed(openHr) ? openHr : kE_POINTER));
            return failed(openHr) ? openHr : kE_POINTER;
        }
        selected = trimmed;
        m_deviceName = trimmed;
        return kS_OK;
    }
    // "#2" is a position, anything else a name.
    const bool byPosition = wanted.size() == 2 && wanted[0] == '#';
    logCapture(LogLevel::Error,
               "Cannot open camera " + (byPosition ? wanted : "\"" + wanted + "\"") +
                   ": no such video input device (" + std::to_string(names.size()) + " listed)");
    return kE_FAIL;
}

void TVideoSample::buildFormatList() {
    FormatArr.clear();
    int count = 0;
    if (!m_device) {
        return;
    }
    if (const HResult hr = m_device->capabilityCount(count); failed(hr)) {
        logCapture(LogLevel::Warning, "The capture formats of " + cameraText() +
                                          " cannot be read: " + failureText(hr));
        return;
    }
    for (int i = 0; i < count; ++i) {
        CaptureCapability cap;
        if (const HResult hr = m_device->capability(i, cap); hr != kS_OK) {
            logCapture(LogLevel::Warning, "Capture format " + std::to_string(i) + " of " +
                                              cameraText() + " cannot be read: " + failureText(hr));
            continue;
        }
        if (cap.videoInfo2) {
            continue;
        }
        TFormatInfo info;
        info.OIndex = i;
        info.Width = cap.width;
        info.Height = cap.height;
        info.SSize = cap.sampleSize;
        info.mt = cap;
        const std::string code = fourCCText(cap.fourCC);
        for (int k = 0; k < 4; ++k) {
            info.FourCC[k] = code[static_cast<size_t>(k)];
        }
        FormatArr.push_back(info);
    }
    // Repeated neighbour passes that swap only on "strictly larger": formats of equal size keep
    // the device's order.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = 0; i + 1 < FormatArr.size(); ++i) {
            const TFormatInfo& a = FormatArr[i];
            const TFormatInfo& b = FormatArr[i + 1];
            if (a.Width > b.Width || (a.Width == b.Width && a.Height > b.Height)) {
                std::swap(FormatArr[i], FormatArr[i + 1]);
                swapped = true;
            }
        }
    }
}

HResult TVideoSample::runDevice() {
    m_device->setStreamEndSink([this](const std::string& reason) { streamEnded(reason); });
    const HResult hr =
        m_device->run([this](const uint8_t* data, int32_t size) { SampleCB(data, size); });
    if (failed(hr)) {
        logCapture(LogLevel::Error, "Cannot start " + cameraText() + ": " + failureText(hr));
    }
    return hr;
}

HResult TVideoSample::RestartVideo() {
    if (!m_device) {
        return kE_POINTER;
    }
    HResult hr = kE_BUILD;
    try {
        hr = runDevice();
    } catch (const std::exception& e) {
        logCapture(LogLevel::Error, "Cannot start " + cameraText() + ": " + e.what());
        hr = kE_BUILD;
    } catch (...) {
        logCapture(LogLevel::Error, "Cannot start " + cameraText() + ": unknown error");
        hr = kE_BUILD;
    }
    g_psCurrent = PS_Running;
    return hr;
}

HResult TVideoSample::StartVideo(const std::string& CaptureDeviceName, bool Visible,
                                 std::string& DeviceSelected) {
    DeviceSelected.clear();
    if (const HResult hr = checkCreated(); failed(hr)) {
        return hr;
    }
    if (m_device) {
        return kE_FAIL; // one device per object: the frame source makes a new one to switch
    }
    fVisible = Visible;
    std::string wanted = trimDeviceName(CaptureDeviceName);
    if (wanted.empty()) {
        wanted = "#1";
    }
    if (const HResult hr = selectDevice(wanted, DeviceSelected); failed(hr)) {
        return hr;
    }
    buildFormatList();
    return RestartVideo();
}

HResult TVideoSample::GetStreamInfo(int32_t& Width, int32_t& Height, uint32_t& FourCC) {
    Width = 0;
    Height = 0;
    FourCC = 0;
    if (const HResult hr = checkCreated(); failed(hr)) {
        return hr;
    }
    if (!m_device) {
        return kE_POINTER;
    }
    CaptureFormat format;
    const HResult hr = m_device->currentFormat(format);
    if (hr == kS_OK) {
        Width = format.width;
        Height = std::abs(format.height);
        FourCC = format.fourCC;
    } else if (failed(hr)) {
        logCapture(LogLevel::Error,
                   "The capture format of " + cameraText() + " cannot be read: " + failureText(hr));
    }
    return hr;
}

void TVideoSample::GetListOfVideoSizes(std::vector<std::string>& VidSize) {
    VidSize.clear();
    if (g_psCurrent == PS_Stopped) {
        return;
    }
    for (const TFormatInfo& f : FormatArr) {
        VidSize.push_back(std::to_string(f.Width) + "*" + std::to_string(f.Height) + "  (" +
                          std::string(f.FourCC, 4) + ")");
    }
}

HResult TVideoSample::SetVideoSizeByListIndex(int32_t ListIndex) {
    if (const HResult hr = checkCreated(); failed(hr)) {
        return hr;
    }
    if (ListIndex < 0 || static_cast<size_t>(ListIndex) >= FormatArr.size()) {
        return kS_FALSE;
    }
    if (!m_device) {
        return kE_POINTER;
    }
    m_device->stop();
    const TFormatInfo& wanted = FormatArr[static_cast<size_t>(ListIndex)];
    const HResult hr = m_device->setFormat(wanted.OIndex);
    if (failed(hr)) {
        logCapture(LogLevel::Warning,
                   cameraText() + " refused the format " + std::to_string(wanted.Width) + "*" +
                       std::to_string(wanted.Height) + " " + std::string(wanted.FourCC, 4) + ": " +
                       failureText(hr) + "; it keeps its previous format");
    }
    if (g_psCurrent == PS_Running) {
        runDevice(); // also after a failed change: the device keeps its previous format
    }
    return hr;
}

void TVideoSample::SetCallBack(TVideoSampleCallBack CB) {
    // Cross-thread handoff: the streaming thread reads the receiver inside SampleCB under the
    // same mutex, so the swap never meets a running call and the old receiver is done on return.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callBack = std::move(CB);
}

void TVideoSample::setStreamEndCallback(StreamEndCallback callback) {
    // Cross-thread handoff: streamEnded reads it on the streaming thread under the same mutex.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_endCallback = std::move(callback);
}

void TVideoSample::streamEnded(const std::string& reason) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_endCallback) {
        m_endCallback(reason);
    } else {
        // m_deviceName was set before run() started the streaming thread.
        logCapture(LogLevel::Warning, "The stream of " + cameraText() + " ended: " + reason);
    }
}

HResult TVideoSample::SampleCB(const uint8_t* pb, int32_t size) {
    if (size <= 0 || !pb) {
        return kS_OK;
    }
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_callBack) {
        int32_t count = size;
        m_callBack(pb, count);
    }
    // No receiver yet: the sample is dropped (the frame source registers after the start).
    return kS_OK;
}

HResult TVideoSample::PauseVideo() {
    if (const HResult hr = checkCreated(); failed(hr)) {
        return hr;
    }
    if (g_psCurrent == PS_Paused) {
        return kS_OK;
    }
    if (g_psCurrent != PS_Running || !m_device) {
        return kS_FALSE;
    }
    m_device->stop();
    g_psCurrent = PS_Paused;
    return kS_OK;
}

HResult TVideoSample::ResumeVideo() {
    if (const HResult hr = checkCreated(); failed(hr)) {
        return hr;
    }
    if (g_psCurrent == PS_Running) {
        return kS_OK;
    }
    if (g_psCurrent != PS_Paused || !m_device) {
        return kS_FALSE;
    }
    const HResult hr = runDevice(); // logs a failure
    if (!failed(hr)) {
        g_psCurrent = PS_Running;
    }
    return hr;
}

HResult TVideoSample::StopVideo() {
    if (const HResult hr = checkCreated(); failed(hr)) {
        return hr;
    }
    if (m_device) {
        m_device->stop();
    }
    g_psCurrent = PS_Stopped;
    FormatArr.clear();
    return kS_OK;
}

HResult TVideoSample::GetVideoPropAmpEx(AmpProperty Prop, int32_t& pMin, int32_t& pMax,
                                        int32_t& pSteppingDelta, int32_t& pDefault,
                                        int32_t& pCapsFlags, int32_t& pActual, int32_t& pFlags) {
    if (const HResult hr = checkCreated(); failed(hr)) {
        return hr;
    }
    if (!m_device) {
        return kS_FALSE;
    }
    AmpRange range;
    int32_t value = 0;
    int32_t flags = 0;
    const HResult hr = m_device->getAmp(Prop, range, value, flags);
    if (failed(hr)) {
        // Most cameras lack some controls: not a failure worth a warning.
        logCapture(LogLevel::Debug, "The " + std::string(ampName(Prop)) + " control of " +
                                        cameraText() + " cannot be read: " + failureText(hr));
    }
    if (hr == kS_OK) {
        pMin = range.min;
        pMax = range.max;
        pSteppingDelta = range.step;
        pDefault = range.defaultValue;
        pCapsFlags = range.capsFlags;
        pActual = value;
        pFlags = flags;
    }
    return hr;
}

HResult TVideoSample::SetVideoPropAmpEx(AmpProperty Prop, int32_t lValue, int32_t Flags) {
    if (const HResult hr = checkCreated(); failed(hr)) {
        return hr;
    }
    if (!m_device) {
        return kS_FALSE;
    }
    const HResult hr = m_device->setAmp(Prop, lValue, Flags);
    if (failed(hr)) {
        logCapture(LogLevel::Warning, cameraText() + " refused " + ampName(Prop) + " " +
                                          std::to_string(lValue) + ": " + failureText(hr));
    }
    return hr;
}

HResult TVideoSample::GetVideoPropAmpPercent(AmpProperty Prop, int32_t& AcPerCent) {
    AcPerCent = -1;
    int32_t min = 0, max = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
    const HResult hr = GetVideoPropAmpEx(Prop, min, max, step, def, caps, value, flags);
    if (hr != kS_OK) {
        return hr;
    }
    if (max <= min) {
        return kE_FAIL; // an empty range has no percentage
    }
    const double pct =
        (static_cast<double>(value) - min) * 100.0 / (static_cast<double>(max) - min);
    AcPerCent = static_cast<int32_t>(std::nearbyint(pct)); // default rounding: halves to even
    return kS_OK;
}

HResult TVideoSample::SetVideoPropAmpPercent(AmpProperty Prop, int32_t AcPerCent) {
    int32_t min = 0, max = 0, step = 0, def = 0, caps = 0, value = 0, flags = 0;
    const HResult hr = GetVideoPropAmpEx(Prop, min, max, step, def, caps, value, flags);
    if (hr != kS_OK) {
        return hr;
    }
    if (AcPerCent < 0 || AcPerCent > 100) {
        return SetVideoPropAmpEx(Prop, def, flags);
    }
    if (max <= min) {
        return SetVideoPropAmpEx(Prop, min, flags);
    }
    const double span = static_cast<double>(max) - min;
    auto v = static_cast<int64_t>(std::nearbyint(span / 100.0 * AcPerCent));
    const int64_t stepSize = step < 1 ? 1 : step; // a step of 0 would divide by zero
    v = v / stepSize * stepSize;
    return SetVideoPropAmpEx(Prop, static_cast<int32_t>(min + v), flags);
}

} // namespace pixmora
