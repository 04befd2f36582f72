#include "capture/video_image.h"

#include "mylib/log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>

namespace pixmora {

namespace {

constexpr int64_t kIdleWindowMs = 1000;
constexpr int32_t kFramesPerMeasurement = 30;

} // namespace

TVideoImage::TVideoImage(std::shared_ptr<CaptureBackend> backend, FrameSourceHooks hooks)
    : m_backend(std::move(backend))
    , m_hooks(std::move(hooks)) {
    if (!m_hooks.tickMs) {
        m_hooks.tickMs = [] { return 0u; };
    }
}

TVideoImage::~TVideoImage() {
    // Destroying the frame source while its capture still delivers would leave the streaming
    // thread writing into freed memory; stop it first.
    VideoStop();
    m_hooks.keepAlive.reset();
}

void TVideoImage::GetListOfDevices(std::vector<std::string>& DeviceList) {
    GetListOfDevices(m_backend, DeviceList);
}

void TVideoImage::GetListOfDevices(const std::shared_ptr<CaptureBackend>& backend,
                                   std::vector<std::string>& DeviceList) {
    std::string problem;
    GetListOfDevices(backend, DeviceList, problem);
}

void TVideoImage::GetListOfDevices(const std::shared_ptr<CaptureBackend>& backend,
                                   std::vector<std::string>& DeviceList, std::string& Problem) {
    DeviceList.clear();
    TVideoSample lister(backend);
    lister.EnumVideoInputDevices(DeviceList);
    Problem = backend ? backend->failureText() : std::string();
}

void TVideoImage::GetListOfDevices(const std::shared_ptr<CaptureBackend>& backend,
                                   std::vector<std::string>& DeviceList,
                                   std::vector<std::string>& Identities) {
    std::string problem;
    GetListOfDevices(backend, DeviceList, Identities, problem);
}

void TVideoImage::GetListOfDevices(const std::shared_ptr<CaptureBackend>& backend,
                                   std::vector<std::string>& DeviceList,
                                   std::vector<std::string>& Identities, std::string& Problem) {
    GetListOfDevices(backend, DeviceList, Problem);
    Identities.clear();
    for (size_t i = 0; i < DeviceList.size(); ++i) {
        std::string identity = backend->deviceIdentity(static_cast<int>(i));
        Identities.push_back(identity.empty() ? trimDeviceName(DeviceList[i]) : identity);
    }
}

bool TVideoImage::readStreamInfo() {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t fourCC = 0;
    if (failed(VideoSample->GetStreamInfo(width, height, fourCC))) {
        return false;
    }
    fWidth = width;
    fHeight = height;
    fFourCC = fourCC;
    m_formatSerial.store(VideoSample->FormatSerial(), std::memory_order_relaxed);
    {
        // Hand-off UI -> streaming thread: the format of the frames to convert ahead.
        std::lock_guard<std::mutex> lock(m_aheadMutex);
        m_aheadFormat = AheadFormat{VideoSample->FormatSerial(), fWidth, fHeight, fFourCC};
    }
    fBitmap.resize(fWidth, fHeight);
    fImageUnpacked = false;
    m_unpackFailureLogged = false; // a new format: its first bad frame is worth a line again
    return true;
}

int32_t TVideoImage::VideoStart(const std::string& DeviceName) {
    return VideoStart(DeviceName, TStartFormatChooser{});
}

int32_t TVideoImage::VideoStart(const std::string& DeviceName, TStartFormatChooser ChooseFormat) {
    // Stop before resetting the counters: a running capture's thread still updates them.
    if (VideoSample) {
        VideoStop();
    }
    m_skippedBeforeStart += fSkipCnt.exchange(0);
    fFrameCnt = 0;
    f30FrameTick = 0;
    fFPS = 0.0;
    fImageUnpacked = false;

    VideoSample = std::make_unique<TVideoSample>(m_backend);
    HResult hr = kS_OK;
    VideoSample->Create(false, 0, hr);
    if (failed(hr)) {
        VideoStop();
        return 1;
    }
    // The receiver is in place before the device runs, so that no sample of the start is lost.
    // Each sample carries the format serial of the run that delivered it; the lambda holds the
    // capture graph by plain pointer, as it runs only inside that graph's sample callback.
    VideoSample->SetCallBack([this, sample = VideoSample.get()](const uint8_t* pb, int32_t& Size) {
        receiveSample(pb, Size, sample->FormatSerial());
    });
    m_beforeStreamFailed = false;
    VideoSample->BeforeRun = [this](CaptureDevice& device) { raiseBeforeStream(device); };
    VideoSample->ChooseStartFormat = std::move(ChooseFormat);
    std::string selected;
    try {
        hr = VideoSample->StartVideo(DeviceName, false, selected); // it and its device log why
    } catch (const std::exception& e) {
        Log(LogLevel::Error, LogArea::Capture,
            "\"" + DeviceName + "\" failed to start: " + e.what());
        hr = kE_BUILD;
    } catch (...) {
        Log(LogLevel::Error, LogArea::Capture, "\"" + DeviceName + "\" failed to start");
        hr = kE_BUILD;
    }
    if (failed(hr) || !readStreamInfo()) {
        fLastFailure = VideoSample->LastFailureText();
        if (fLastFailure.empty()) {
            fLastFailure = "The camera \"" + DeviceName + "\" could not be started.";
        }
        VideoStop();
        return 1;
    }
    m_deviceName = selected;
    fLastFailure = VideoSample->LastFailureText(); // empty unless the chosen format was not taken
    m_watch = StreamWatch::Flowing;
    m_watchFrames = 0;
    m_watchProgressTick = m_hooks.tickMs();
    m_watchRestartUsed = false;
    fVideoRunning = true;
    return 0;
}

void TVideoImage::VideoStop() {
    if (VideoSample) {
        try {
            VideoSample.reset(); // stops and joins the streaming thread
        } catch (...) {
        }
        fVideoRunning = false;
    }
    fFPS = 0.0; // after the join: a last sample cannot bring an old rate back
}

void TVideoImage::GetListOfSupportedVideoSizes(std::vector<std::string>& VidSize) {
    VidSize.clear();
    if (VideoSample) {
        VideoSample->GetListOfVideoSizes(VidSize);
    }
}

void TVideoImage::raiseBeforeStream(CaptureDevice& device) {
    if (!OnBeforeStream) {
        return;
    }
    std::string why;
    try {
        OnBeforeStream(device);
        return;
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "unknown error";
    }
    if (!m_beforeStreamFailed) {
        m_beforeStreamFailed = true;
        Log(LogLevel::Error, LogArea::Capture,
            "the settings to apply before the stream starts failed: " + why);
    }
}

int32_t TVideoImage::SetResolutionByIndex(int32_t Index) {
    return SetResolutionByIndex(Index, FrameInterval{});
}

std::vector<FrameInterval> TVideoImage::FrameIntervals(int32_t Index) {
    return VideoSample ? VideoSample->FrameIntervals(Index) : std::vector<FrameInterval>{};
}

FrameInterval TVideoImage::CurrentFrameInterval() const {
    CaptureDevice* device = Device();
    return device ? device->currentFrameInterval() : FrameInterval{};
}

std::string TVideoImage::DeviceIdentity() const {
    CaptureDevice* device = Device();
    if (!device) {
        return {};
    }
    std::string identity = device->identity();
    return identity.empty() ? VideoSample->DeviceName() : identity;
}

int32_t TVideoImage::SetResolutionByIndex(int32_t Index, const FrameInterval& rate) {
    if (!VideoSample) {
        return 1;
    }
    const HResult hr = VideoSample->SetVideoSizeByListIndex(Index, rate);
    fLastFailure = VideoSample->LastFailureText();
    readStreamInfo();
    // The stream was stopped and run again: its watch starts afresh.
    m_watchFrames = fFrameCnt.load(std::memory_order_relaxed);
    m_watchProgressTick = m_hooks.tickMs();
    return hr == kS_OK ? 0 : 1;
}

void TVideoImage::reportStream(const std::string& text) {
    fLastFailure = text;
    if (OnStreamStatus) {
        OnStreamStatus(this, text); // last: the handler may even stop the frame source
    }
}

void TVideoImage::WatchStream() {
    const uint32_t now = m_hooks.tickMs();
    const int32_t frames = fFrameCnt.load(std::memory_order_relaxed);
    if (!VideoSample || !fVideoRunning || VideoSample->GetPlayState() != PS_Running) {
        m_watchFrames = frames;
        m_watchProgressTick = now;
        return;
    }
    if (frames != m_watchFrames) {
        m_watchFrames = frames;
        m_watchProgressTick = now;
        if (m_watch != StreamWatch::Flowing) {
            m_watch = StreamWatch::Flowing;
            Log(LogLevel::Info, LogArea::Capture, "pictures flow again");
            reportStream({});
        }
        return;
    }
    if (m_watch == StreamWatch::Stopped) {
        return; // reported once already
    }
    if (VideoSample->StreamEnded()) {
        m_watch = StreamWatch::Stopped;
        fFPS = 0.0;
        // The device logged why it ended; the frame source only tells the window.
        reportStream(VideoSample->StreamFailureText());
        return;
    }
    const double rate = VideoSample->FrameRate();
    const double periodMs = rate > 0 ? 1000.0 / rate : 0.0;
    const auto limitMs = static_cast<uint32_t>(std::max<double>(kStallMinMs, 10.0 * periodMs));
    const uint32_t quietMs = now - m_watchProgressTick; // unsigned: the tick wraps
    if (quietMs <= limitMs) {
        return;
    }
    fFPS = 0.0;
    f30FrameTick = 0; // the first rate after a stall must not span the stall
    const std::string name = "\"" + VideoSample->DeviceName() + "\"";
    const std::string seconds = std::to_string((quietMs + 500) / 1000);
    if (m_watchRestartUsed) {
        m_watch = StreamWatch::Stopped;
        Log(LogLevel::Error, LogArea::Capture,
            name + ": no picture for " + std::to_string(quietMs) + " ms after a restart");
        reportStream("The camera " + name +
                     " sends no pictures. Choose it again, or unplug it and plug it in again.");
        return;
    }
    m_watchRestartUsed = true;
    Log(LogLevel::Warning, LogArea::Capture,
        name + ": no picture for " + std::to_string(quietMs) + " ms; restarting the stream");
    const HResult hr = VideoSample->RestartStream();
    m_watchFrames = fFrameCnt.load(std::memory_order_relaxed);
    m_watchProgressTick = m_hooks.tickMs();
    if (failed(hr)) {
        m_watch = StreamWatch::Stopped;
        reportStream(VideoSample->LastFailureText());
        return;
    }
    m_watch = StreamWatch::Stalled;
    reportStream("The camera " + name + " sent no picture for " + seconds +
                 " seconds and was restarted.");
}

void TVideoImage::VideoPause() {
    if (VideoSample) {
        VideoSample->PauseVideo();
    }
}

void TVideoImage::VideoResume() {
    if (VideoSample) {
        VideoSample->ResumeVideo();
    }
}

HResult TVideoImage::GetVideoPropertySettings(TVideoProperty VP, int32_t& MinVal, int32_t& MaxVal,
                                              int32_t& StepSize, int32_t& Default, int32_t& Actual,
                                              bool& AutoMode) {
    auto reset = [&] {
        MinVal = -1;
        MaxVal = -1;
        StepSize = 0;
        Default = 0;
        Actual = 0;
        AutoMode = true;
    };
    reset();
    if (!VideoSample || VP < VP_Brightness || VP > VP_Gain) {
        return kS_FALSE;
    }
    int32_t caps = 0;
    int32_t flags = 0;
    const HResult hr = VideoSample->GetVideoPropAmpEx(static_cast<AmpProperty>(VP), MinVal, MaxVal,
                                                      StepSize, Default, caps, Actual, flags);
    if (hr != kS_OK) {
        reset();
        return hr;
    }
    AutoMode = flags != kAmpFlagsManual;
    return hr;
}

HResult TVideoImage::SetVideoPropertySettings(TVideoProperty VP, int32_t Actual, bool AutoMode) {
    if (VP < VP_Brightness || VP > VP_Gain) {
        return kS_FALSE;
    }
    if (!VideoSample) {
        return kS_OK;
    }
    return VideoSample->SetVideoPropAmpEx(static_cast<AmpProperty>(VP), Actual,
                                          AutoMode ? kAmpFlagsAuto : kAmpFlagsManual);
}

void TVideoImage::AppIdle() {
    IdleEventTick.store(m_hooks.tickMs(), std::memory_order_relaxed);
}

void TVideoImage::ReceiveFrame(const uint8_t* pb, int32_t Size) {
    receiveSample(pb, Size, m_formatSerial.load(std::memory_order_relaxed));
}

void TVideoImage::receiveSample(const uint8_t* pb, int32_t Size, uint64_t formatSerial) {
    const int32_t count = fFrameCnt.fetch_add(1, std::memory_order_relaxed) + 1;
    m_delivered.fetch_add(1, std::memory_order_relaxed);
    const uint32_t t = m_hooks.tickMs();
    if (count % kFramesPerMeasurement == 0) {
        const uint32_t last = f30FrameTick.load(std::memory_order_relaxed);
        const uint32_t elapsed = t - last; // unsigned: the tick wraps
        // 30 samples within one millisecond would divide by zero; keep the last reading.
        if (last != 0 && elapsed != 0) {
            fFPS.store(30000.0 / elapsed, std::memory_order_relaxed);
        }
        f30FrameTick.store(t, std::memory_order_relaxed);
    }
    const auto sinceIdle = static_cast<int32_t>(t - IdleEventTick.load(std::memory_order_relaxed));
    if (std::llabs(static_cast<long long>(sinceIdle)) > kIdleWindowMs) {
        fSkipCnt.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (!pb || Size <= 0) {
        return;
    }

    // Cross-thread handoff (streaming -> UI): which slot is which lives under m_ringMutex. This
    // thread picks a slot nobody else may read (not the latest, not the UI thread's, not one
    // waiting to be handed over), fills it outside the lock, then publishes it under the lock;
    // the UI thread reads a slot only after taking it under the same lock (acquireLatestSlot,
    // takeNextSlot), so the mutex orders this thread's writes before its reads.
    int target = kNoSlot;
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        if (!m_ringDeliverAll) {
            // The latest frame only: three slots in turn.
            target = (fImagePtrIndex + 1) % 3;
            if (target == m_uiSlot) {
                target = (target + 1) % 3;
            }
        } else if (m_waitingCount < kMaxFramesWaiting) {
            for (int i = 0; i < kRingSize && target == kNoSlot; ++i) {
                bool waiting = false;
                for (int k = 0; k < m_waitingCount; ++k) {
                    waiting = waiting || m_waiting[(m_waitingHead + k) % kRingSize] == i;
                }
                if (i != fImagePtrIndex && i != m_uiSlot && !waiting) {
                    target = i;
                }
            }
        }
    }
    if (target == kNoSlot) {
        // Every frame is delivered and the most that may wait are waiting: this one is skipped.
        fSkipCnt.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    Slot& slot = fImagePtr[target];
    slot.bytes.resize(static_cast<size_t>(Size)); // keeps the block while the size is stable
    std::memcpy(slot.bytes.data(), pb, static_cast<size_t>(Size));
    slot.seq = ++m_publishSeq;
    slot.formatSerial = formatSerial;
    convertAhead(slot);
    {
        std::lock_guard<std::mutex> lock(m_ringMutex);
        fImagePtrIndex = target;
        if (m_ringDeliverAll && m_waitingCount < kRingSize) {
            m_waiting[(m_waitingHead + m_waitingCount) % kRingSize] = target;
            ++m_waitingCount;
        }
    }

    if (m_hooks.postNewFrame) {
        m_hooks.postNewFrame();
    }
    std::this_thread::yield(); // let the UI thread run
}

void TVideoImage::convertAhead(Slot& slot) {
    // Streaming thread, on a slot nobody else reads until it is published. The picture counts
    // only when it is exactly what GetBitmap's own conversion would give: a frame of the known
    // format converted over the whole bitmap. Anything else is left to the UI thread, which
    // converts, logs and keeps the previous picture as it always did.
    slot.pictureSeq = 0;
    if (!m_aheadOn.load(std::memory_order_relaxed)) {
        return;
    }
    AheadFormat format;
    {
        std::lock_guard<std::mutex> lock(m_aheadMutex);
        format = m_aheadFormat;
    }
    if (format.serial == 0 || format.serial != slot.formatSerial || format.width <= 0 ||
        format.height <= 0) {
        return;
    }
    try {
        slot.picture.resize(format.width, format.height); // keeps its block once sizes are stable
        const UnpackOutcome outcome =
            m_aheadConverter.UnpackFrame(slot.bytes.data(), slot.bytes.size(), format.width,
                                         format.height, format.fourCC, slot.picture);
        if (outcome == UnpackOutcome::Converted && m_aheadConverter.wholePicture()) {
            slot.pictureSeq = slot.seq;
        }
    } catch (...) {
        // Out of memory for the picture: the UI thread converts this frame itself.
    }
}

int TVideoImage::acquireLatestSlot() {
    std::lock_guard<std::mutex> lock(m_ringMutex);
    m_uiSlot = fImagePtrIndex;
    return m_uiSlot;
}

int TVideoImage::takeNextSlot() {
    std::lock_guard<std::mutex> lock(m_ringMutex);
    if (m_waitingCount == 0) {
        return kNoSlot;
    }
    m_uiSlot = m_waiting[m_waitingHead];
    m_waitingHead = (m_waitingHead + 1) % kRingSize;
    --m_waitingCount;
    return m_uiSlot;
}

void TVideoImage::SetDeliverEveryFrame(bool on) {
    if (on == m_deliverAll) {
        return;
    }
    m_deliverAll = on;
    m_missedCalls = 0;
    std::lock_guard<std::mutex> lock(m_ringMutex);
    m_ringDeliverAll = on;
    // Frames still waiting are not handed over any more: the latest is shown next.
    fSkipCnt.fetch_add(m_waitingCount, std::memory_order_relaxed);
    m_waitingCount = 0;
    m_waitingHead = 0;
}

int TVideoImage::FramesWaiting() {
    std::lock_guard<std::mutex> lock(m_ringMutex);
    return m_waitingCount;
}

bool TVideoImage::isCurrentFormat(int slot) const {
    return fImagePtr[slot].formatSerial == m_formatSerial.load(std::memory_order_relaxed);
}

void TVideoImage::FrameMessageProc() {
    if (fBusy) {
        if (m_deliverAll) {
            ++m_missedCalls; // the frame waits; its call is posted again after the handler
        } else {
            fSkipCnt.fetch_add(1, std::memory_order_relaxed);
        }
        return;
    }
    int slot = kNoSlot;
    if (m_deliverAll) {
        slot = takeNextSlot();
        if (slot == kNoSlot) {
            return; // its frame was dropped when delivering every frame was turned on or off
        }
    } else {
        slot = acquireLatestSlot();
    }
    if (slot != kNoSlot && !isCurrentFormat(slot)) {
        // Captured before the latest size or camera change: its bytes do not fit the format
        // the handler would be told. The new format's first sample posts a call of its own.
        return;
    }
    fBusy = true;
    fImageUnpacked = false;
    const uint8_t* data = slot == kNoSlot ? nullptr : fImagePtr[slot].bytes.data();
    try {
        if (OnNewPicture && slot != kNoSlot) {
            if (takePicture(slot, m_eventPicture)) {
                OnNewPicture(this, m_eventPicture);
            } else {
                fSkipCnt.fetch_add(1, std::memory_order_relaxed);
            }
        }
        if (OnNewVideoFrame) {
            OnNewVideoFrame(this, fWidth, fHeight, data);
        }
        m_handlerFailing = false;
    } catch (const std::exception& e) {
        reportHandlerError(e.what());
    } catch (...) {
        reportHandlerError("unknown error");
    }
    fBusy = false;
    if (m_deliverAll && m_missedCalls > 0 && m_hooks.postNewFrame) {
        for (; m_missedCalls > 0; --m_missedCalls) {
            m_hooks.postNewFrame();
        }
    }
    m_missedCalls = 0;
}

void TVideoImage::reportHandlerError(const std::string& what) {
    if (!m_handlerFailing) {
        m_handlerFailing = true;
        Log(LogLevel::Error, LogArea::Capture, "The new-frame handler failed: " + what);
    }
    if (m_hooks.reportError) {
        m_hooks.reportError(what);
    }
}

UnpackOutcome TVideoImage::UnpackFrame(const uint8_t* data, size_t size) {
    UnpackOutcome outcome = UnpackOutcome::None;
    try {
        outcome = m_converter.UnpackFrame(data, size, fWidth, fHeight, fFourCC, fBitmap);
        if (outcome != UnpackOutcome::None) {
            fImageUnpacked = true;
            ++m_conversions;
        }
    } catch (...) {
        fImageUnpacked = false; // the next request tries again
    }
    if (outcome == UnpackOutcome::Converted && m_converter.wholePicture()) {
        m_bitmapTaken = false; // every pixel is this frame's again
    }
    if (outcome == UnpackOutcome::Converted || data == nullptr || m_unpackFailureLogged) {
        return outcome;
    }
    // A damaged stream fails frame after frame: one line until the camera starts again or
    // changes its format.
    m_unpackFailureLogged = true;
    const char* shown = outcome == UnpackOutcome::Notice         ? "a notice is shown instead"
                        : outcome == UnpackOutcome::KeptPrevious ? "the previous picture stays"
                                                                 : "it is tried again";
    std::string code = fourCCText(fFourCC);
    if (code.back() == ' ') {
        code.pop_back(); // "RGB "
    }
    const std::string& why = m_converter.lastError();
    // Out of memory, the line itself may fail; the frame source carries on without it.
    try {
        Log(LogLevel::Warning, LogArea::Capture,
            (m_deviceName.empty() ? std::string("The camera") : "Camera \"" + m_deviceName + "\"") +
                ": a frame (" + code + " " + std::to_string(fWidth) + "x" +
                std::to_string(fHeight) + ", " + std::to_string(size) +
                " bytes) cannot be shown: " + (why.empty() ? std::string("unknown error") : why) +
                "; " + shown + ". Further failures of this stream are not logged.");
    } catch (const std::exception&) {
    }
    return outcome;
}

void TVideoImage::GetBitmap(Bitmap24& BMP) {
    // Inside the handler while every frame is delivered, the frame handed over (the UI thread
    // holds its slot); otherwise the latest, as the frame source always gave.
    const int slot = fBusy && m_deliverAll ? m_uiSlot : acquireLatestSlot();
    if (slot != kNoSlot && isCurrentFormat(slot)) {
        Slot& s = fImagePtr[slot];
        if (!fImageUnpacked || m_unpackedSeq != s.seq) {
            fImageUnpacked = false;
            if (takeAheadPicture(s, fBitmap)) {
                fImageUnpacked = true;
                m_bitmapTaken = false;
            } else {
                UnpackFrame(s.bytes.data(), s.bytes.size());
            }
            m_unpackedSeq = s.seq;
        }
    }
    BMP.assign(fBitmap);
}

bool TVideoImage::takeAheadPicture(Slot& s, Bitmap24& into) {
    if (s.pictureSeq != s.seq || s.picture.width() != fWidth || s.picture.height() != fHeight) {
        return false;
    }
    // Converted ahead: the UI thread holds the slot (m_uiSlot), so the streaming thread does not
    // touch it; the picture is taken by exchanging the bitmaps, and the slot marked as holding no
    // picture, as `into`'s old one is now in it (reused for a later frame).
    into.swap(s.picture);
    s.pictureSeq = 0;
    ++m_conversions;
    ++m_conversionsAhead;
    return true;
}

bool TVideoImage::takePicture(int slot, Bitmap24& out) {
    Slot& s = fImagePtr[slot];
    if (takeAheadPicture(s, out)) {
        // fBitmap does not hold this frame, so a GetBitmap of it converts the bytes again.
        fImageUnpacked = false;
        m_unpackedSeq = 0;
        m_bitmapTaken = true;
        return true;
    }
    // Converted here, into fBitmap as GetBitmap does. A damaged or smaller JPEG keeps (part of)
    // the previous picture, which fBitmap lacks once OnNewPicture took it: no picture then.
    if (!fImageUnpacked || m_unpackedSeq != s.seq) {
        UnpackFrame(s.bytes.data(), s.bytes.size());
        m_unpackedSeq = s.seq;
    }
    if (m_bitmapTaken) {
        return false;
    }
    out.assign(fBitmap);
    return true;
}

size_t TVideoImage::RingSlotSize(int i) const {
    if (i < 0 || i >= kRingSize) {
        return 0;
    }
    return fImagePtr[i].bytes.size();
}

} // namespace pixmora
