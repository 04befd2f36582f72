#pragma once
// TVideoImage: the frame source. Lists the video input devices, opens one by name through a
// TVideoSample, lists and switches its capture sizes, and brings every accepted frame from the
// streaming thread to the user-interface thread, where it raises OnNewVideoFrame and, on request,
// hands out the frame as a 24-bit bitmap (GetBitmap).
//
// Threads: everything runs on the user-interface (UI) thread except ReceiveFrame, which the
// capture device calls on its streaming thread. ReceiveFrame also converts each accepted frame
// into a bitmap of its ring slot (the conversion ahead), so that the UI thread only takes the
// picture; a frame that could not be converted there (its format not yet known to the streaming
// thread, a damaged or odd-sized JPEG) is converted on the UI thread as before, with the same
// bytes. The two threads meet only in the frame ring (slot indices under a mutex), the format
// the conversion ahead uses (under another) and a few atomic counters.
//
// Two ways of handing frames over: normally the handler gets the latest frame, and frames that
// arrive while it is busy are skipped (the live picture stays current). With
// SetDeliverEveryFrame(true) (a recording runs) every accepted frame waits in the ring and is
// handed over in order, one per posted call, so none is lost while the handler keeps up; the
// handler may leave out drawing while FramesWaiting() says newer ones wait. The UI thread is
// reached through FrameSourceHooks::postNewFrame; the Qt program gets its hooks from
// capture/qt/video_image_qt.h, tests drive them by hand.

#include "capture/capture_backend.h"
#include "capture/convert/pixel_convert.h"
#include "capture/video_sample.h"
#include "mylib/bitmap24.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pixmora {

class TVideoImage;

// The new-frame event: the frame source, the current format's size in pixels and the latest raw
// frame in the ring. DataPtr stays valid until the UI thread's next new-frame call or GetBitmap.
using TNewVideoFrameEvent =
    std::function<void(TVideoImage* Sender, int32_t Width, int32_t Height, const uint8_t* DataPtr)>;

// The new-frame event with the frame's picture, converted to 24 bits (raised before
// TNewVideoFrameEvent when both are set). The handler may keep the picture by exchanging it with
// a bitmap of its own (Bitmap24::swap); the frame source reuses whatever it gets back, so no
// frame allocates. A frame whose picture could not be made (damaged, right after the previous
// picture was taken away) raises nothing and counts as skipped.
using TNewPictureEvent = std::function<void(TVideoImage* Sender, Bitmap24& Picture)>;

// The stream's state for the user: `Text` says in plain words that the camera stopped sending
// pictures (stalled, restarted, unplugged), or is empty once pictures flow again.
using TStreamStatusEvent = std::function<void(TVideoImage* Sender, const std::string& Text)>;

// What the frame source needs from the program around it.
struct FrameSourceHooks {
    // Called on the streaming thread, once per accepted frame: queue one call of
    // TVideoImage::FrameMessageProc() on the UI thread. Calls must run in posting order and must
    // be dropped once the frame source is destroyed.
    std::function<void()> postNewFrame;
    // A monotonic millisecond tick that wraps at 2^32; called on both threads.
    std::function<uint32_t()> tickMs;
    // UI thread: an exception thrown by the new-frame handler, as text, for the program's error
    // display. The frame source logs it as well (once while the handler keeps failing).
    std::function<void(const std::string&)> reportError;
    // Released after the capture has stopped, when the frame source is destroyed (the Qt seam
    // keeps its receiver object here).
    std::shared_ptr<void> keepAlive;
};

enum TVideoProperty {
    VP_Brightness = 0,
    VP_Contrast,
    VP_Hue,
    VP_Saturation,
    VP_Sharpness,
    VP_Gamma,
    VP_ColorEnable,
    VP_WhiteBalance,
    VP_BacklightCompensation,
    VP_Gain,
};

class TVideoImage {
public:
    // UI thread. `backend` is shared with GetListOfDevices and every capture graph.
    TVideoImage(std::shared_ptr<CaptureBackend> backend, FrameSourceHooks hooks);
    // UI thread. Stops a running capture first, so that no sample arrives during destruction.
    ~TVideoImage();
    TVideoImage(const TVideoImage&) = delete;
    TVideoImage& operator=(const TVideoImage&) = delete;

    // Friendly names of all video input devices; works without an open device.
    void GetListOfDevices(std::vector<std::string>& DeviceList);
    // The same without a frame source, for the first search before one exists.
    static void GetListOfDevices(const std::shared_ptr<CaptureBackend>& backend,
                                 std::vector<std::string>& DeviceList);
    // The same, and in Problem, in plain words, why a device present could not be listed (for
    // example "You may not open the camera /dev/video0: permission denied. ..."); empty when
    // every device could be read. Shown with "No video device found." when the list is empty.
    static void GetListOfDevices(const std::shared_ptr<CaptureBackend>& backend,
                                 std::vector<std::string>& DeviceList, std::string& Problem);
    // The same with each device's stable identity (CaptureBackend::deviceIdentity; the trimmed
    // name where the backend has none), by position, for finding the camera chosen last.
    static void GetListOfDevices(const std::shared_ptr<CaptureBackend>& backend,
                                 std::vector<std::string>& DeviceList,
                                 std::vector<std::string>& Identities);
    static void GetListOfDevices(const std::shared_ptr<CaptureBackend>& backend,
                                 std::vector<std::string>& DeviceList,
                                 std::vector<std::string>& Identities, std::string& Problem);
    // Opens the named device ("" or "#n" as TVideoSample::StartVideo) and starts delivering
    // frames: 0 started, 1 failed (the frame source is then closed; LastFailureText() says why).
    // Closes a running one first. A camera left in a format that cannot be shown is switched to
    // one that can; one whose format needs more USB bandwidth than the port has left is started
    // in one that needs less (MJPG of the same size, else the smallest size).
    int32_t VideoStart(const std::string& DeviceName);
    // The same, starting at the format `ChooseFormat` picks (TVideoSample::ChooseStartFormat):
    // it gets the lines GetListOfSupportedVideoSizes will give and may read FrameIntervals();
    // it returns a line's index and the interval to ask for, or -1 for the format the camera
    // was left in. So the camera streams once, at once at its chosen format. When the camera
    // cannot take or stream that format it starts in the one it was left in: 0, and
    // LastFailureText() says why.
    using TStartFormatChooser =
        std::function<int32_t(const std::vector<std::string>& VidSize, FrameInterval& rate)>;
    int32_t VideoStart(const std::string& DeviceName, TStartFormatChooser ChooseFormat);
    // Closes the open device. FramesPerSecond reads 0 afterwards; the size fields stay.
    void VideoStop();
    // "640*480  (YUY2)" lines of the open device; empty without one.
    void GetListOfSupportedVideoSizes(std::vector<std::string>& VidSize);
    // Switches the open device to that line's format and resizes the frame bitmap: 0 switched,
    // 1 failed. A failed change keeps the previous size and picture: a format the device
    // refuses or cannot stream (too little USB bandwidth) is undone; LastFailureText() says so.
    int32_t SetResolutionByIndex(int32_t Index);
    // The same, asking for the frame interval `rate` (one of FrameIntervals(Index)); an invalid
    // one asks for the fastest listed, as the form above. The rate is kept for later restarts
    // and resumes until the next change.
    int32_t SetResolutionByIndex(int32_t Index, const FrameInterval& rate);
    // The frame intervals of line `Index` of GetListOfSupportedVideoSizes, fastest first; empty
    // without a device, for an index out of range, or when the device lists none.
    std::vector<FrameInterval> FrameIntervals(int32_t Index);
    // The interval the device streams at, as it reports it; invalid when unknown or closed.
    FrameInterval CurrentFrameInterval() const;
    // The interval asked for since the last size change (invalid: the fastest listed).
    FrameInterval RequestedFrameInterval() const {
        return VideoSample ? VideoSample->RequestedFrameInterval() : FrameInterval{};
    }
    // The open device's stable identity (CaptureDevice::identity), or its trimmed name when the
    // backend has none; empty without a device.
    std::string DeviceIdentity() const;
    // Makes BMP a copy of the frame bitmap holding the latest frame (inside the handler while
    // every frame is delivered: the frame handed over); converts each frame once.
    void GetBitmap(Bitmap24& BMP);

    void VideoPause();
    void VideoResume();
    // Amplifier controls of the open device; see TVideoSample.
    HResult GetVideoPropertySettings(TVideoProperty VP, int32_t& MinVal, int32_t& MaxVal,
                                     int32_t& StepSize, int32_t& Default, int32_t& Actual,
                                     bool& AutoMode);
    HResult SetVideoPropertySettings(TVideoProperty VP, int32_t Actual, bool AutoMode);

    // The open device (controls, frame intervals, identity); null without one. UI thread.
    CaptureDevice* Device() const { return VideoSample ? VideoSample->Device() : nullptr; }

    bool VideoRunning() const { return fVideoRunning; }
    int32_t VideoWidth() const { return fWidth; }
    int32_t VideoHeight() const { return fHeight; }
    uint32_t VideoFourCC() const { return fFourCC; }
    // Any thread.
    double FramesPerSecond() const { return fFPS.load(std::memory_order_relaxed); }
    int32_t FramesSkipped() const { return fSkipCnt.load(std::memory_order_relaxed); }
    // Any thread: samples the cameras delivered over the frame source's whole life, whether
    // accepted or skipped (for comparing with what a recording took).
    int64_t FramesDelivered() const { return m_delivered.load(std::memory_order_relaxed); }
    // UI thread: frames dropped over the frame source's whole life; unlike FramesSkipped it
    // never goes back to 0, so a reader that takes differences stays right across starts.
    int64_t TotalFramesSkipped() const {
        return m_skippedBeforeStart + fSkipCnt.load(std::memory_order_relaxed);
    }
    bool IsPaused() const { return VideoSample && VideoSample->GetPlayState() == PS_Paused; }

    TNewVideoFrameEvent OnNewVideoFrame;
    TNewPictureEvent OnNewPicture;

    // UI thread: hand every accepted frame over in order (on), or the latest only (off, the
    // default). Turning it off drops the frames still waiting (counted as skipped). While on, at
    // most kMaxFramesWaiting frames wait; a frame arriving when that many wait is skipped.
    void SetDeliverEveryFrame(bool on);
    bool DeliversEveryFrame() const { return m_deliverAll; }
    // UI thread: frames accepted and not handed over yet (0 unless every frame is delivered).
    int FramesWaiting();
    static constexpr int kMaxFramesWaiting = 6;
    // UI thread: raised once when the running stream ends or stalls, and once with an empty
    // text when pictures flow again (see WatchStream).
    TStreamStatusEvent OnStreamStatus;
    // UI thread: raised with the open device, stopped, just before it runs: after VideoStart
    // opened it and set its format, after a format change (SetResolutionByIndex), before the
    // stream is restarted after a stall (WatchStream) and on VideoResume. The program applies
    // the camera's stored controls here, so they hold after a replug, a restart or a resume. A
    // handler that throws is logged once per start; the stream runs all the same.
    std::function<void(CaptureDevice&)> OnBeforeStream;

    // UI thread: the last failure of VideoStart, SetResolutionByIndex or the running stream in
    // plain words for the user ("The camera ... is in use by another program. Close that
    // program, then choose the camera again."); empty after a successful start or change and
    // while pictures flow.
    const std::string& LastFailureText() const { return fLastFailure; }

    // UI thread, called every few hundred milliseconds (the Qt seam runs a timer). Notices a
    // stream that ended by itself (camera unplugged) or that delivered nothing for
    // max(kStallMinMs, 10 frame periods): it reports that once through OnStreamStatus and
    // LastFailureText, FramesPerSecond then reads 0, and a stall gets one automatic restart of
    // the stream per VideoStart. Nothing is watched while paused.
    void WatchStream();
    static constexpr uint32_t kStallMinMs = 5000;

    // UI thread: the event loop has become idle. Frames are accepted only while the UI thread
    // has been idle within the last second.
    void AppIdle();
    // UI thread: the posted new-frame call. Raises OnNewPicture and OnNewVideoFrame with the
    // latest frame, or counts a skip when an earlier call is still being handled; while every
    // frame is delivered, with the oldest waiting frame, and a call that arrives while the
    // handler is busy is posted again once it has returned. A frame captured in an earlier
    // format (one posted before a size or camera change) is dropped here: it never reaches the
    // handler or the conversion.
    void FrameMessageProc();
    // Streaming thread: the capture graph's receiver, for a sample in the current format.
    // Public so that tests can play the device.
    void ReceiveFrame(const uint8_t* pb, int32_t Size);

    // UI thread: how many frames GetBitmap took converted, ahead or by itself (each once).
    uint64_t FramesConverted() const { return m_conversions; }
    // UI thread: how many of them had been converted ahead on the streaming thread.
    uint64_t FramesConvertedAhead() const { return m_conversionsAhead; }
    // Any thread: whether the streaming thread converts frames ahead (on by default). Off, every
    // frame is converted by GetBitmap on the UI thread; for comparisons and benchmarks.
    void SetConvertAhead(bool on) { m_aheadOn.store(on, std::memory_order_relaxed); }

    // UI thread: bytes held by ring slot i (0..kRingSize-1). Handing over the latest frame only
    // uses slots 0..2; the others fill only while every frame is delivered.
    size_t RingSlotSize(int i) const;
    static constexpr int kRingSize = kMaxFramesWaiting + 2; // + the UI thread's + the latest

private:
    static constexpr int kNoSlot = -1;

    UnpackOutcome UnpackFrame(const uint8_t* data, size_t size);
    void reportHandlerError(const std::string& what);
    int acquireLatestSlot();
    int takeNextSlot();
    struct Slot;
    bool takePicture(int slot, Bitmap24& out);
    bool takeAheadPicture(Slot& s, Bitmap24& into);
    bool isCurrentFormat(int slot) const;
    void receiveSample(const uint8_t* pb, int32_t Size, uint64_t formatSerial);
    void convertAhead(Slot& slot);
    bool readStreamInfo();
    void reportStream(const std::string& text);
    void raiseBeforeStream(CaptureDevice& device);

    std::shared_ptr<CaptureBackend> m_backend;
    FrameSourceHooks m_hooks;
    std::unique_ptr<TVideoSample> VideoSample; // capture graph of the open device; null when closed

    // UI thread only.
    bool fVideoRunning =
        false;          // a capture runs: set by a successful VideoStart, cleared by VideoStop
    bool fBusy = false; // the new-frame handler is running (nested calls count as skips)
    int32_t fWidth = 0; // current capture format, in pixels
    int32_t fHeight = 0;
    uint32_t fFourCC = 0; // current capture format's code; 0 for bottom-up 24-bit RGB
    Bitmap24 fBitmap;     // the latest frame converted (GetBitmap hands out copies)
    PixelConverter m_converter;
    bool fImageUnpacked = false; // fBitmap holds the conversion of the latest published frame
    bool m_bitmapTaken = false;  // fBitmap lacks the last frame's picture: OnNewPicture took it
    Bitmap24 m_eventPicture;     // the picture OnNewPicture hands out; reused frame after frame
    bool m_deliverAll = false;   // see SetDeliverEveryFrame; the streaming thread reads its copy
    int m_missedCalls = 0;       // posted calls that arrived while the handler was busy
    uint64_t m_unpackedSeq = 0;  // publication number of the frame fBitmap holds
    uint64_t m_conversions = 0;
    uint64_t m_conversionsAhead = 0;
    std::string m_deviceName;           // trimmed name of the open device, for log lines
    bool m_unpackFailureLogged = false; // a frame of this stream failed to convert; reset by a
                                        // start or a size change, so a damaged stream logs once
    bool m_handlerFailing = false;      // the new-frame handler threw; logged once per streak
    bool m_beforeStreamFailed = false;  // OnBeforeStream threw; logged once per start
    std::string fLastFailure;           // see LastFailureText()
    int64_t m_skippedBeforeStart = 0;   // fSkipCnt of the earlier starts, see TotalFramesSkipped

    // Stream watch (UI thread only): the sample count seen last and when it last changed.
    enum class StreamWatch { Flowing, Stalled, Stopped };
    StreamWatch m_watch = StreamWatch::Flowing;
    int32_t m_watchFrames = 0;
    uint32_t m_watchProgressTick = 0;
    bool m_watchRestartUsed = false;

    // Shared with the streaming thread.
    std::atomic<int32_t> fSkipCnt{0};      // frames dropped since the last start, by both threads
    std::atomic<int32_t> fFrameCnt{0};     // samples received since the last start, dropped too
    std::atomic<int64_t> m_delivered{0};   // samples received over the whole life
    std::atomic<uint32_t> f30FrameTick{0}; // tick at the last 30th sample; 0 = none yet
    std::atomic<double> fFPS{0.0};         // measured frame rate; 0 until measured and when stopped
    std::atomic<uint32_t> IdleEventTick{0}; // tick when the UI thread was last idle; 0 = never
    // The format serial (TVideoSample::FormatSerial) that fWidth, fHeight and fFourCC describe;
    // written by the UI thread, read by ReceiveFrame for samples played by hand.
    std::atomic<uint64_t> m_formatSerial{0};

    // The format of the conversion ahead: written by the UI thread whenever it learns the
    // stream's format, read by the streaming thread for each sample, both under the mutex.
    struct AheadFormat {
        uint64_t serial = 0; // TVideoSample::FormatSerial of the format; 0: none known
        int32_t width = 0;
        int32_t height = 0;
        uint32_t fourCC = 0;
    };
    std::mutex m_aheadMutex;
    AheadFormat m_aheadFormat;         // under m_aheadMutex
    PixelConverter m_aheadConverter;   // streaming thread only
    std::atomic<bool> m_aheadOn{true}; // see SetConvertAhead

    // The frame ring. The streaming thread may write only a slot that is none of: the latest
    // published one, the one the UI thread holds, one waiting to be handed over. Which slot is
    // which lives under m_ringMutex; a slot's contents are written outside it by the streaming
    // thread before publication and read outside it by the UI thread while it holds the slot.
    struct Slot {
        std::vector<uint8_t> bytes;
        uint64_t seq = 0;          // publication number, written before the slot is published
        uint64_t formatSerial = 0; // the format the sample was captured in, likewise
        Bitmap24 picture;          // the frame converted ahead, when pictureSeq == seq
        uint64_t pictureSeq = 0;   // 0: not converted ahead (or taken by the UI thread)
    };
    Slot fImagePtr[kRingSize];
    std::mutex m_ringMutex;
    int fImagePtrIndex = kNoSlot;  // under m_ringMutex: slot of the latest published frame
    int m_uiSlot = kNoSlot;        // under m_ringMutex: slot the UI thread reads
    int m_waiting[kRingSize] = {}; // under m_ringMutex: frames to hand over, oldest first
    int m_waitingHead = 0;
    int m_waitingCount = 0;
    bool m_ringDeliverAll = false; // under m_ringMutex: the streaming thread's m_deliverAll
    uint64_t m_publishSeq = 0;     // streaming thread only
};

} // namespace pixmora
