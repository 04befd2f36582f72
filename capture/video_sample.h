#pragma once
// TVideoSample: the capture graph of one video input device. Lists the devices, opens one by
// name, lists its capture formats, switches between them, runs the capture and hands every sample
// to one registered receiver.
//
// Threads: every operation runs on the owning (user-interface) thread, except SampleCB and the
// receiver it calls, which run on the device's streaming thread.

#include "capture/capture_backend.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pixmora {

// The capture graph's play state.
enum TPLAYSTATE { PS_Stopped = 0, PS_Paused = 1, PS_Running = 2 };

// The receiver of samples: the sample's address and its byte count. Runs on the streaming
// thread; the bytes are valid only during the call, so the receiver copies what it keeps.
using TVideoSampleCallBack = std::function<void(const uint8_t* pb, int32_t& Size)>;

// One capture format of the open device, as listed in FormatArr.
struct TFormatInfo {
    int32_t Width = 0;
    int32_t Height = 0;
    uint32_t SSize = 0;            // bytes of one sample as the format states it
    int32_t OIndex = 0;            // the capability's index at the device
    CaptureCapability mt;          // the media type the device returned for the capability
    char FourCC[4] = {0, 0, 0, 0}; // "RGB " for 24-bit RGB
};

class TVideoSample {
public:
    // `backend` may be null: Create then fails with kE_POINTER.
    explicit TVideoSample(std::shared_ptr<CaptureBackend> backend);
    // Destroy: stops the capture and closes the device.
    ~TVideoSample();
    TVideoSample(const TVideoSample&) = delete;
    TVideoSample& operator=(const TVideoSample&) = delete;

    // Prepares the object. `ForceRGB` and `WhichMethodToCallback` are accepted and ignored:
    // samples always arrive in the device's format through SampleCB. A failure puts its code into
    // HR, and every later operation then fails with a negative code.
    void Create(bool ForceRGB, int WhichMethodToCallback, HResult& HR);

    // Clears the list and adds every device's friendly name in the backend's order. Works without
    // Create.
    HResult EnumVideoInputDevices(std::vector<std::string>& list);

    // Opens the device whose trimmed name equals the trimmed CaptureDeviceName ignoring ASCII
    // letter case, or "#n" for the n-th device (an empty name is "#1"); lists its formats; runs it.
    // DeviceSelected receives the trimmed friendly name of the opened device.
    HResult StartVideo(const std::string& CaptureDeviceName, bool Visible,
                       std::string& DeviceSelected);

    // The device's current format; 0, 0, 0 when it cannot be read.
    HResult GetStreamInfo(int32_t& Width, int32_t& Height, uint32_t& FourCC);

    // One line per FormatArr entry, "640*480  (YUY2)"; empty while stopped.
    void GetListOfVideoSizes(std::vector<std::string>& VidSize);

    // Switches to FormatArr[ListIndex]: 1 for an index out of range, else the format change's
    // code. The capture runs again afterwards, also after a failure: a format the device refuses
    // leaves the previous one, and a format that is accepted but then fails to stream (too
    // little USB bandwidth) is undone, so the previous format streams again. LastFailureText()
    // then says what happened.
    HResult SetVideoSizeByListIndex(int32_t ListIndex);
    // The same, asking for the frame interval `rate` (one of FrameIntervals(ListIndex)); an
    // invalid one asks for the fastest the format lists, as the form above does. The rate is
    // asked for again at every later run (restart, resume) until the next change. A refused
    // change goes back to the previous format and rate.
    HResult SetVideoSizeByListIndex(int32_t ListIndex, const FrameInterval& rate);
    // The frame intervals FormatArr[ListIndex] offers, fastest first; empty when the device
    // lists none or the index is out of range.
    std::vector<FrameInterval> FrameIntervals(int32_t ListIndex);
    // The interval asked for at the next run; invalid: the fastest listed.
    const FrameInterval& RequestedFrameInterval() const { return m_rate; }

    // Owning thread: asked once by StartVideo, after the device opened and its formats are
    // listed and before its first run, for the format to start at: the index of a line of
    // `VidSize` (the lines GetListOfVideoSizes gives once running) and in `rate` the frame
    // interval to ask for (invalid: the fastest listed); -1 starts in the format the device was
    // left in. The camera then streams once per opening, at once at the chosen format. A format
    // the device refuses, or takes but cannot stream (too little USB bandwidth), leaves the
    // format it was left in; StartVideo then succeeds and LastFailureText() says so.
    std::function<int32_t(const std::vector<std::string>& VidSize, FrameInterval& rate)>
        ChooseStartFormat;

    // Owning thread: called just before every run of the device (the first after StartVideo
    // opened it and set its format, after a format change, RestartStream, ResumeVideo), with the
    // device stopped. The frame source raises its OnBeforeStream from here.
    std::function<void(CaptureDevice&)> BeforeRun;

    // The last failure of StartVideo, SetVideoSizeByListIndex or RestartStream in plain words
    // for the user ("The camera ... is in use by another program. ..."); empty after a success,
    // except a start that could not take the chosen format (ChooseStartFormat).
    const std::string& LastFailureText() const { return m_failureText; }
    // Frames per second the running device reported; 0 when unknown.
    double FrameRate() const;
    // True when the running stream ended by itself (camera unplugged, I/O error).
    bool StreamEnded() const;
    // Why the stream ended, in plain words for the user.
    std::string StreamFailureText() const;
    // The open device, for its controls, frame intervals and identity; null before StartVideo
    // opened one. Owning thread; valid until the next StartVideo or the destructor.
    CaptureDevice* Device() const { return m_device.get(); }
    // Trimmed friendly name of the open device; empty before StartVideo found one.
    const std::string& DeviceName() const { return m_deviceName; }
    // Stops and runs the open device again in its current format (a stalled stream): the
    // run's code. The play state is not changed.
    HResult RestartStream();

    // The serial of the format the device streams, for telling a sample's format apart from a
    // later one: taken from a process-wide count at the first run and at the first run after
    // each format change, so runs of different formats, of this or any other device, never
    // share one; 0 before the first run. Any thread: a sample belongs to the serial read during
    // its call of the receiver.
    uint64_t FormatSerial() const { return m_formatSerial.load(std::memory_order_acquire); }

    // Registers the receiver; from the next sample on, samples go to it. Safe while samples
    // arrive: once it returns, the previous receiver is not running and is never called again.
    void SetCallBack(TVideoSampleCallBack CB);

    HResult PauseVideo();
    HResult ResumeVideo();
    HResult StopVideo();
    TPLAYSTATE GetPlayState() const { return g_psCurrent; }
    TPLAYSTATE PlayState() const { return g_psCurrent; }

    // Amplifier controls: kS_FALSE when the device has none.
    HResult GetVideoPropAmpEx(AmpProperty Prop, int32_t& pMin, int32_t& pMax,
                              int32_t& pSteppingDelta, int32_t& pDefault, int32_t& pCapsFlags,
                              int32_t& pActual, int32_t& pFlags);
    HResult SetVideoPropAmpEx(AmpProperty Prop, int32_t lValue, int32_t Flags);
    // Current value as a percentage of the range, rounded half to even; −1 on failure and for an
    // empty range.
    HResult GetVideoPropAmpPercent(AmpProperty Prop, int32_t& AcPerCent);
    // Sets min + the percentage of the range, cut to a multiple of the step (a step below 1
    // counts as 1); outside 0..100 sets the default. An empty range sets min.
    HResult SetVideoPropAmpPercent(AmpProperty Prop, int32_t AcPerCent);

    // The sample callback of the open device; streaming thread. Samples of size <= 0 are ignored.
    HResult SampleCB(const uint8_t* pb, int32_t size);

    // The device's capture formats, sorted by width, then height, equal sizes in device order.
    std::vector<TFormatInfo> FormatArr;

private:
    HResult checkCreated() const;
    HResult selectDevice(const std::string& wanted, std::string& selected);
    void buildFormatList();
    std::vector<std::string> videoSizeLines() const;
    void ensureShowableFormat();
    const TFormatInfo* setChosenStartFormat(std::string& note);
    HResult startWithLessBandwidth(HResult firstFailure);
    int capabilityIndexOf(const CaptureFormat& format);
    std::string deviceFailureText(const std::string& fallback) const;
    HResult RestartVideo();
    HResult runDevice();
    HResult setDeviceFormat(int index);

    std::shared_ptr<CaptureBackend> m_backend;
    std::unique_ptr<CaptureDevice> m_device; // the camera StartVideo opened; empty until then
    HResult m_createResult = kE_FAIL;        // not created yet
    TPLAYSTATE g_psCurrent = PS_Stopped;     // play state: stopped, paused or running
    bool fVisible = false;         // the stream was asked for with a preview (never shown)
    std::string m_deviceName;      // trimmed friendly name of the open device
    std::string m_failureText;     // see LastFailureText()
    bool m_formatMayChange = true; // the device is new or its format was set since the last run
    std::atomic<uint64_t> m_formatSerial{0};
    FrameInterval m_rate; // asked for at every run; invalid: the fastest listed

    // Guards the receiver: SampleCB holds it during the call so that SetCallBack never swaps the
    // receiver under a running call. Uncontended except at registration.
    std::mutex m_callbackMutex;
    TVideoSampleCallBack m_callBack;
};

// Trims leading and trailing blanks and control characters.
std::string trimDeviceName(const std::string& name);

} // namespace pixmora
