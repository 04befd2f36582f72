/*
 * Drives one camera through a CaptureBackend. It lists the devices, opens one by name or "#n",
 * builds a sorted format list and moves the device to a showable or chosen start format. It then
 * runs the device with SampleCB as the sink that forwards each sample to the registered receiver.
 * The operations share m_device, FormatArr, the play state g_psCurrent, the requested rate m_rate
 * and the user text m_failureText, and they rely on Create having set m_createResult first. Every
 * format change goes through setDeviceFormat, which marks the next runDevice to draw a new format
 * serial. Failed starts and switches fall back to the previous format or to formats needing less
 * bandwidth, and explain themselves in m_failureText.
 */
#include "capture/video_sample.h"

#include "capture/convert/pixel_convert.h"
#include "mylib/log.h"

#include <cerrno>
#include <cmath>
#include <exception>
#include <tuple>
#include <utility>

namespace pixmora {

namespace {

// Casting to unsigned char keeps bytes of 0x80 and above as ordinary characters, so only ASCII
// space, control bytes and DEL are trimmed and UTF-8 names stay intact.
bool isBlankOrControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7F;
}

// Upper-cases only a..z on its own copy; other bytes, including UTF-8 sequences, are left
// unchanged, so name matching ignores case only in ASCII letters.
std::string upperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

} // namespace

// Returns the bytes between the first and last kept byte; an empty or all-blank name gives an
// empty string, since the first loop moves begin to end and the second loop then does nothing.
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

// Only records whether a backend exists; m_createResult is what checkCreated hands to every
// operation that calls it, so a null backend makes those fail with kE_POINTER.
void TVideoSample::Create(bool /*ForceRGB*/, int /*WhichMethodToCallback*/, HResult& HR) {
    g_psCurrent = PS_Stopped;
    m_createResult = m_backend ? kS_OK : kE_POINTER;
    HR = m_createResult;
    if (!m_backend) {
        Log(LogLevel::Error, LogArea::Capture, "no capture backend: no camera can be opened");
    }
}

// Before Create, m_createResult still holds its initial failure code, so the guarded operations
// fail until Create has succeeded.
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
        Log(LogLevel::Error, LogArea::Capture,
            "the video input devices cannot be listed: " + hresultText(hr));
        return hr;
    }
    // A successful listing that finds no devices gives kS_FALSE, so a caller can tell "no cameras"
    // from a failure to list.
    return list.empty() ? kS_FALSE : kS_OK;
}

// Lists the devices again so that the index passed to openDevice matches the order just read; the
// first name matching by name or by number wins, and kE_FAIL means nothing matched. It is reached
// only from StartVideo, after checkCreated has required a backend.
HResult TVideoSample::selectDevice(const std::string& wanted, std::string& selected) {
    selected.clear();
    std::vector<std::string> names;
    const HResult hr = m_backend->enumerateDevices(names);
    if (failed(hr)) {
        return hr;
    }
    const std::string wantedUpper = upperAscii(wanted);
    int counter = 0;
    for (const std::string& name : names) {
        ++counter; // raised before the name is compared: "#1" is the first device
        const std::string trimmed = trimDeviceName(name);
        const bool byName = upperAscii(trimmed) == wantedUpper;
        // Only a two-character "#d" selects by position: for "#3", '3' is 51, 51 - 48 = 3, which
        // matches the third device; "#0" never matches because counter starts at 1, and "#12" is
        // compared only as a name.
        const bool byNumber = wanted.size() == 2 && wanted[0] == '#' &&
                              static_cast<unsigned char>(wanted[1]) - 48 == counter;
        if (!byName && !byNumber) {
            continue;
        }
        // counter - 1 turns the 1-based position back into the backend's 0-based index.
        const HResult openHr = m_backend->openDevice(counter - 1, m_device);
        if (failed(openHr)) {
            m_device.reset();
            return openHr;
        }
        // A success that still leaves m_device empty is reported as a bad pointer, so callers can
        // rely on m_device after kS_OK.
        if (!m_device) {
            return kE_POINTER;
        }
        selected = trimmed;
        return kS_OK;
    }
    return kE_FAIL;
}

// OIndex keeps each capability's device index because the sort below reorders the entries.
// Capabilities whose query returns anything other than exactly kS_OK, or that carry videoInfo2,
// are left out.
void TVideoSample::buildFormatList() {
    FormatArr.clear();
    int count = 0;
    // A device whose capability count cannot be read leaves the list empty, which later turns off
    // the start-format choice and the format fallbacks.
    if (!m_device || failed(m_device->capabilityCount(count))) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        CaptureCapability cap;
        if (m_device->capability(i, cap) != kS_OK || cap.videoInfo2) {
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
    // Example: 1280x720, 640x480, 640x360 becomes 640x360, 640x480, 1280x720 after two passes that
    // swap, and a third pass that swaps nothing ends the loop.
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

// Common path of every run: it draws a new serial only when the format may differ from the last
// run, lets BeforeRun see the stopped device, then runs it.
HResult TVideoSample::runDevice() {
    if (m_formatMayChange) {
        // Written before run() starts the streaming thread, which reads it during each sample.
        static std::atomic<uint64_t> s_lastSerial{0};
        // fetch_add returns the old count, so the first serial in the process is 1 and 0 keeps
        // meaning "never run"; the static counter is shared by every TVideoSample.
        m_formatSerial.store(s_lastSerial.fetch_add(1) + 1, std::memory_order_release);
        m_formatMayChange = false;
    }
    if (BeforeRun) {
        BeforeRun(*m_device);
    }
    // The lambda captures this, so the device must be stopped before the object is destroyed, as
    // the destructor does.
    return m_device->run([this](const uint8_t* data, int32_t size) { SampleCB(data, size); });
}

HResult TVideoSample::setDeviceFormat(int index) {
    m_formatMayChange = true; // also when refused: a driver may adjust instead of refusing
    return m_device->setFormat(index);
}

// Turns any exception from runDevice, including one thrown by BeforeRun, into kE_BUILD with a log
// line, so StartVideo always receives a code.
HResult TVideoSample::RestartVideo() {
    if (!m_device) {
        return kE_POINTER;
    }
    HResult hr = kE_BUILD;
    try {
        hr = runDevice();
    } catch (const std::exception& e) {
        Log(LogLevel::Error, LogArea::Capture,
            "\"" + m_deviceName + "\" failed to start: " + e.what());
        hr = kE_BUILD;
    } catch (...) {
        Log(LogLevel::Error, LogArea::Capture, "\"" + m_deviceName + "\" failed to start");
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
    m_failureText.clear();
    // An empty or all-blank name picks the first listed device through the "#1" form.
    std::string wanted = trimDeviceName(CaptureDeviceName);
    if (wanted.empty()) {
        wanted = "#1";
    }
    if (const HResult hr = selectDevice(wanted, DeviceSelected); failed(hr)) {
        // The backend's own explanation, when it has one, is preferred over the generic not-found
        // sentence.
        m_failureText = m_backend->failureText();
        if (m_failureText.empty()) {
            m_failureText = "The camera \"" + wanted + "\" was not found.";
            Log(LogLevel::Warning, LogArea::Capture, "no camera named \"" + wanted + "\"");
        }
        return hr;
    }
    m_deviceName = DeviceSelected;
    // Built first because ensureShowableFormat, the start choice and the fallbacks all look
    // formats up in FormatArr.
    buildFormatList();
    ensureShowableFormat();
    // The format it was left in, and the one chosen to start at (a device without formats
    // has neither).
    CaptureFormat leftIn;
    bool known = false;
    std::string note; // why the camera does not stream the chosen format
    const TFormatInfo* chosen = nullptr;
    if (ChooseStartFormat && !FormatArr.empty()) {
        // Read before setChosenStartFormat changes the format, so the fallback below can return to
        // it.
        known = m_device->currentFormat(leftIn) == kS_OK;
        chosen = setChosenStartFormat(note);
    }
    const std::string leftInText =
        known ? formatText(leftIn.width, std::abs(leftIn.height), leftIn.fourCC) : std::string();
    HResult hr = RestartVideo();
    if (failed(hr) && chosen && known && hr != hresultFromErrno(EBUSY) &&
        hr != hresultFromErrno(ENODEV)) {
        // The camera took the chosen format but cannot stream it: as after a size change, the
        // format it was left in streams instead (a busy or gone camera streams in none).
        const std::string chosenText = formatText(chosen->Width, chosen->Height, chosen->mt.fourCC);
        note = deviceFailureText("The camera \"" + m_deviceName + "\" could not stream " +
                                 chosenText + ".");
        // Stops the failed run and drops the chosen rate, so the left-in format starts at its
        // fastest interval.
        m_device->stop();
        m_rate = FrameInterval{};
        m_device->setFrameInterval(m_rate);
        // -1 when the left-in format has no FormatArr entry (for instance one skipped for
        // videoInfo2); no retry is made then.
        const int index = capabilityIndexOf(leftIn);
        if (index >= 0 && !failed(setDeviceFormat(index))) {
            hr = RestartVideo();
            if (!failed(hr)) {
                Log(LogLevel::Warning, LogArea::Capture,
                    "\"" + m_deviceName + "\" could not stream " + chosenText + "; started at " +
                        leftInText + " instead");
            }
        }
    }
    if (failed(hr)) {
        // Said now: a retry below leaves the texts of its own attempts at the device.
        m_failureText =
            deviceFailureText("The camera \"" + m_deviceName + "\" could not be started.");
    }
    // ENOSPC from the attempts above leads to the bandwidth fallback; its success clears the text
    // set just above, since the stream then runs.
    if (hr == hresultFromErrno(ENOSPC)) {
        hr = startWithLessBandwidth(hr);
        if (!failed(hr)) {
            m_failureText.clear();
        }
    }
    CaptureFormat now;
    // On success a pending note replaces any text, so a successful start can still leave
    // LastFailureText non-empty, with the format actually streaming appended when it can be read.
    if (!failed(hr) && !note.empty()) {
        m_failureText = note;
        if (m_device->currentFormat(now) == kS_OK) {
            m_failureText += " The picture stays at " +
                             formatText(now.width, std::abs(now.height), now.fourCC) + ".";
        }
    }
    return hr;
}

// Returns the FormatArr entry the device took, or null when there is no chooser, no formats, an
// index out of range or a refusal; note is written only on a refusal.
const TFormatInfo* TVideoSample::setChosenStartFormat(std::string& note) {
    if (!ChooseStartFormat || FormatArr.empty()) {
        return nullptr;
    }
    FrameInterval rate;
    // The chooser sees the same lines GetListOfVideoSizes shows later, so its index counts in
    // FormatArr's sorted order, while OIndex is what goes to the device.
    const int32_t index = ChooseStartFormat(videoSizeLines(), rate);
    if (index < 0 || static_cast<size_t>(index) >= FormatArr.size()) {
        return nullptr; // the format the camera was left in
    }
    const TFormatInfo& wanted = FormatArr[static_cast<size_t>(index)];
    CaptureFormat before;
    const bool known = m_device->currentFormat(before) == kS_OK;
    // An invalid rate is stored as a default FrameInterval, which asks for the fastest listed
    // interval.
    m_rate = rate.valid() ? rate : FrameInterval{};
    m_device->setFrameInterval(m_rate);
    if (!failed(setDeviceFormat(wanted.OIndex))) {
        return &wanted;
    }
    // Refused (the device logged why): the format it was left in, at the fastest rate.
    m_rate = FrameInterval{};
    m_device->setFrameInterval(m_rate);
    note = deviceFailureText("The camera \"" + m_deviceName + "\" cannot deliver " +
                             formatText(wanted.Width, wanted.Height, wanted.mt.fourCC) + ".");
    // A driver that adjusts a format instead of refusing it has changed it all the same.
    CaptureFormat now;
    // The old format is set back only if the current one really moved; when it could not be read
    // before, nothing is restored.
    if (known && m_device->currentFormat(now) == kS_OK &&
        (now.fourCC != before.fourCC || now.width != before.width || now.height != before.height)) {
        if (const int previous = capabilityIndexOf(before); previous >= 0) {
            setDeviceFormat(previous);
        }
    }
    return nullptr;
}

HResult TVideoSample::startWithLessBandwidth(HResult firstFailure) {
    // The format the camera was left in needs more USB bandwidth than the port has left (two
    // cameras on one controller, typically). The window cannot offer other formats before a
    // start succeeds, so try the ones that need less: MJPG of the same size, then the smallest
    // format that can be shown.
    CaptureFormat current;
    if (m_device->currentFormat(current) != kS_OK) {
        return firstFailure;
    }
    std::vector<const TFormatInfo*> tries;
    const TFormatInfo* smallest = nullptr;
    for (const TFormatInfo& f : FormatArr) {
        // Same-size MJPG candidates come first, in FormatArr order; the current format itself is
        // never tried again.
        if (f.mt.fourCC == kFourCCMJPG && f.Width == current.width &&
            f.Height == std::abs(current.height) && f.mt.fourCC != current.fourCC) {
            tries.push_back(&f);
        }
        const bool showable = f.mt.fourCC == kFourCCYUY2 || f.mt.fourCC == kFourCCMJPG;
        // Areas are computed in 64 bits so width times height cannot overflow; because the
        // comparison is strict, the first of equal areas in sorted order is kept.
        if (showable && (!smallest || int64_t{f.Width} * f.Height <
                                          int64_t{smallest->Width} * smallest->Height)) {
            smallest = &f;
        }
    }
    // The smallest showable format is tried last, unless it is exactly the current format.
    if (smallest &&
        (smallest->Width != current.width || smallest->Height != std::abs(current.height) ||
         smallest->mt.fourCC != current.fourCC)) {
        tries.push_back(smallest);
    }
    const std::string from = formatText(current.width, std::abs(current.height), current.fourCC);
    for (const TFormatInfo* f : tries) {
        // A refused format is skipped; a format that is taken but fails to run moves on to the
        // next candidate.
        if (failed(setDeviceFormat(f->OIndex))) {
            continue;
        }
        if (!failed(runDevice())) {
            Log(LogLevel::Warning, LogArea::Capture,
                "\"" + m_deviceName + "\": too little USB bandwidth for " + from + "; started at " +
                    formatText(f->Width, f->Height, f->mt.fourCC) + " instead");
            return kS_OK;
        }
    }
    // When every candidate fails, the caller receives the original ENOSPC code rather than the
    // last candidate's.
    return firstFailure;
}

// Prefers the device's own failure text, which can name causes such as a busy camera, over the
// caller's generic sentence.
std::string TVideoSample::deviceFailureText(const std::string& fallback) const {
    std::string text = m_device ? m_device->failureText() : std::string();
    return text.empty() ? fallback : text;
}

// Maps a reported format back to a device capability index by fourCC, width and height magnitude,
// since a device may report the height negative; the first match wins, and -1 means none.
int TVideoSample::capabilityIndexOf(const CaptureFormat& format) {
    for (const TFormatInfo& f : FormatArr) {
        if (f.mt.fourCC == format.fourCC && f.Width == format.width &&
            f.Height == std::abs(format.height)) {
            return f.OIndex;
        }
    }
    return -1;
}

void TVideoSample::ensureShowableFormat() {
    CaptureFormat current;
    if (FormatArr.empty() || m_device->currentFormat(current) != kS_OK ||
        canShowFourCC(current.fourCC)) {
        return;
    }
    // Another program left the camera in a format that cannot be shown (H264, NV12, GREY).
    // Prefer the formats the resolution list offers (YUY2, MJPG), then the same size, then the
    // largest size that is not larger, then MJPG (compressed like most such formats, so it fits
    // the same USB bandwidth).
    const int64_t currentArea = int64_t{current.width} * std::abs(current.height);
    const TFormatInfo* best = nullptr;
    // Tuples compare element by element, so a YUY2 or MJPG format beats any other showable one
    // before size counts. Example with a current 1280x720: 640x480 YUY2 ranks
    // (true,false,true,307200,false) and 1920x1080 MJPG ranks (true,false,false,-2073600,true), so
    // the first wins at the third element.
    auto rank = [&](const TFormatInfo& f) {
        const int64_t area = int64_t{f.Width} * f.Height;
        const bool fits = area <= currentArea;
        return std::make_tuple(f.mt.fourCC == kFourCCYUY2 || f.mt.fourCC == kFourCCMJPG,
                               f.Width == current.width && f.Height == std::abs(current.height),
                               fits, fits ? area : -area, f.mt.fourCC == kFourCCMJPG);
    };
    for (const TFormatInfo& f : FormatArr) {
        // Strict > keeps the first of equally ranked formats.
        if (canShowFourCC(f.mt.fourCC) && (!best || rank(f) > rank(*best))) {
            best = &f;
        }
    }
    const std::string from = formatText(current.width, std::abs(current.height), current.fourCC);
    if (!best) {
        Log(LogLevel::Warning, LogArea::Capture,
            "\"" + m_deviceName + "\" offers no format that can be shown; it streams " + from);
        return;
    }
    const std::string to = formatText(best->Width, best->Height, best->mt.fourCC);
    if (failed(setDeviceFormat(best->OIndex))) {
        return; // the device logged why; the stream shows the "Unknown compression" notice
    }
    Log(LogLevel::Info, LogArea::Capture,
        "\"" + m_deviceName + "\" was left at " + from + ", which cannot be shown; switched to " +
            to);
}

HResult TVideoSample::GetStreamInfo(int32_t& Width, int32_t& Height, uint32_t& FourCC) {
    // Outputs are zeroed first, so a caller reading them after any failure sees 0, 0, 0.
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
    }
    return hr;
}

void TVideoSample::GetListOfVideoSizes(std::vector<std::string>& VidSize) {
    VidSize.clear();
    // While stopped the list is empty even if FormatArr still holds entries.
    if (g_psCurrent == PS_Stopped) {
        return;
    }
    VidSize = videoSizeLines();
}

std::vector<std::string> TVideoSample::videoSizeLines() const {
    std::vector<std::string> lines;
    lines.reserve(FormatArr.size());
    for (const TFormatInfo& f : FormatArr) {
        // Example: a 640x480 YUY2 entry gives "640*480  (YUY2)"; FourCC has no terminator, hence
        // the explicit length 4.
        lines.push_back(std::to_string(f.Width) + "*" + std::to_string(f.Height) + "  (" +
                        std::string(f.FourCC, 4) + ")");
    }
    return lines;
}

HResult TVideoSample::SetVideoSizeByListIndex(int32_t ListIndex) {
    return SetVideoSizeByListIndex(ListIndex, FrameInterval{});
}

std::vector<FrameInterval> TVideoSample::FrameIntervals(int32_t ListIndex) {
    std::vector<FrameInterval> intervals;
    // Intervals are looked up by the entry's device index OIndex; any failure returns an empty
    // vector, never a partial one.
    if (!m_device || ListIndex < 0 || static_cast<size_t>(ListIndex) >= FormatArr.size() ||
        failed(m_device->frameIntervals(FormatArr[static_cast<size_t>(ListIndex)].OIndex,
                                        intervals))) {
        intervals.clear();
    }
    return intervals;
}

HResult TVideoSample::SetVideoSizeByListIndex(int32_t ListIndex, const FrameInterval& rate) {
    if (const HResult hr = checkCreated(); failed(hr)) {
        return hr;
    }
    if (ListIndex < 0 || static_cast<size_t>(ListIndex) >= FormatArr.size()) {
        return kS_FALSE;
    }
    if (!m_device) {
        return kE_POINTER;
    }
    m_failureText.clear();
    // Stops the device so that the format can be changed; the result is the format change's code
    // unless the new run fails, in which case it is the run's code.
    m_device->stop();
    CaptureFormat before;
    // The format in effect before the change is kept for goBack and for the messages; when it
    // cannot be read, no going back is attempted.
    const bool known = m_device->currentFormat(before) == kS_OK;
    const TFormatInfo& wanted = FormatArr[static_cast<size_t>(ListIndex)];
    const std::string wantedText = formatText(wanted.Width, wanted.Height, wanted.mt.fourCC);
    const std::string beforeText =
        known ? formatText(before.width, std::abs(before.height), before.fourCC) : std::string();
    const FrameInterval rateBefore = m_rate;
    // Back to the format (and rate) that streamed before; true when the device took it.
    auto goBack = [&] {
        m_rate = rateBefore;
        m_device->setFrameInterval(m_rate);
        const int index = known ? capabilityIndexOf(before) : -1;
        return index >= 0 && !failed(setDeviceFormat(index));
    };

    m_rate = rate.valid() ? rate : FrameInterval{};
    m_device->setFrameInterval(m_rate);
    HResult hr = setDeviceFormat(wanted.OIndex);
    if (failed(hr)) {
        m_rate = rateBefore; // the previous format streams again at its own rate
        m_device->setFrameInterval(m_rate);
        m_failureText = deviceFailureText("The camera \"" + m_deviceName + "\" cannot deliver " +
                                          wantedText + ".");
        // A driver that adjusts a format instead of refusing it has changed it all the same.
        CaptureFormat now;
        if (known && m_device->currentFormat(now) == kS_OK &&
            (now.fourCC != before.fourCC || now.width != before.width ||
             now.height != before.height)) {
            goBack();
        }
    }
    // When paused or stopped, the device stays stopped and the change's code is returned; the new
    // format streams at the next ResumeVideo.
    if (g_psCurrent != PS_Running) {
        return hr;
    }
    const HResult runHr = runDevice(); // also after a failed change
    if (!failed(runHr)) {
        // After a refused change the run streamed the previous format, so the text says that the
        // picture stays there.
        if (failed(hr) && known) {
            m_failureText += " The picture stays at " + beforeText + ".";
        }
        return hr;
    }
    // The device took the format but cannot stream it (ENOSPC: too little USB bandwidth).
    if (m_failureText.empty()) {
        m_failureText = deviceFailureText("The camera \"" + m_deviceName + "\" could not stream " +
                                          wantedText + ".");
    }
    // goBack runs only after an accepted change; after a refusal the previous format was already
    // restored or never left.
    if (!failed(hr) && goBack() && !failed(runDevice())) {
        m_failureText += " The picture stays at " + beforeText + ".";
        Log(LogLevel::Warning, LogArea::Capture,
            "\"" + m_deviceName + "\" could not stream " + wantedText + "; went back to " +
                beforeText);
    } else {
        Log(LogLevel::Error, LogArea::Capture,
            "\"" + m_deviceName + "\" streams no more after switching to " + wantedText);
    }
    // The run's failure code is returned even when going back worked, so the caller learns that
    // the switch did not take.
    return runHr;
}

double TVideoSample::FrameRate() const {
    return m_device ? m_device->frameRate() : 0.0;
}

bool TVideoSample::StreamEnded() const {
    // Only a running stream can report an end; a paused or stopped one gives false.
    return m_device && g_psCurrent == PS_Running && m_device->streamEnded();
}

std::string TVideoSample::StreamFailureText() const {
    return deviceFailureText("The camera \"" + m_deviceName + "\" stopped sending pictures.");
}

HResult TVideoSample::RestartStream() {
    if (!m_device) {
        return kE_POINTER;
    }
    m_device->stop();
    const HResult hr = runDevice();
    // Clears the text on success, so LastFailureText describes only this restart.
    m_failureText =
        failed(hr)
            ? deviceFailureText("The camera \"" + m_deviceName + "\" could not be started again.")
            : std::string();
    return hr;
}

void TVideoSample::SetCallBack(TVideoSampleCallBack CB) {
    // Cross-thread handoff: the streaming thread reads the receiver inside SampleCB under the
    // same mutex, so the swap never meets a running call and the old receiver is done on return.
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callBack = std::move(CB);
}

HResult TVideoSample::SampleCB(const uint8_t* pb, int32_t size) {
    // Empty or null samples return before taking the lock, so they never wait on SetCallBack.
    if (size <= 0 || !pb) {
        return kS_OK;
    }
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    if (m_callBack) {
        // The receiver takes the size by reference, so it gets a local copy rather than the
        // parameter.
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
    // Pausing twice succeeds; pausing a stopped object, or one without a device, gives kS_FALSE.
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
    const HResult hr = runDevice();
    // The state becomes running only when the run succeeded, so a failed resume stays paused and
    // can be retried.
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
    // FormatArr is cleared but m_device stays open, so a later StartVideo on this object returns
    // kE_FAIL.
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
    // Outputs are written only on kS_OK; on any other code they keep the caller's values.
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
    // No open device gives kS_FALSE rather than a failure code, as in the getter.
    if (!m_device) {
        return kS_FALSE;
    }
    return m_device->setAmp(Prop, lValue, Flags);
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
    // Example: range 0..255 and value 128 give 128 * 100 / 255 = 50.196..., which rounds to 50.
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
    // Percentages outside 0..100 restore the device's default, passing along the flags just read.
    if (AcPerCent < 0 || AcPerCent > 100) {
        return SetVideoPropAmpEx(Prop, def, flags);
    }
    if (max <= min) {
        return SetVideoPropAmpEx(Prop, min, flags);
    }
    const double span = static_cast<double>(max) - min;
    // Example: range -64..64, step 3, 25 percent: span 128, 128 / 100 * 25 = 32, cut to 30 below,
    // so -64 + 30 = -34 is set.
    auto v = static_cast<int64_t>(std::nearbyint(span / 100.0 * AcPerCent));
    const int64_t stepSize = step < 1 ? 1 : step; // a step of 0 would divide by zero
    // v is never negative here (span > 0, percentage 0..100), so integer division rounds it down
    // to a multiple of the step.
    v = v / stepSize * stepSize;
    return SetVideoPropAmpEx(Prop, static_cast<int32_t>(min + v), flags);
}

} // namespace pixmora
