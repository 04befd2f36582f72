#pragma once
// TVideoSample: the capture graph of one video input device. Lists the devices, opens one by
// name, lists its capture formats, switches between them, runs the capture and hands every sample
// to one registered receiver.
//
// Threads: every operation runs on the owning (user-interface) thread, except SampleCB and the
// receiver it calls, which run on the device's streaming thread.

#include "capture/capture_backend.h"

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

// Hears, on the streaming thread, that the stream ended by itself (the camera was unplugged or
// failed for good), with the reason as text. Called at most once per run of the device.
using StreamEndCallback = std::function<void(const std::string& reason)>;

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
    // code. The capture runs again afterwards, also after a failure.
    HResult SetVideoSizeByListIndex(int32_t ListIndex);

    // Registers the receiver; from the next sample on, samples go to it. Safe while samples
    // arrive: once it returns, the previous receiver is not running and is never called again.
    void SetCallBack(TVideoSampleCallBack CB);
    // Registers who hears of a stream that ends by itself, with the same guarantees as
    // SetCallBack. Without one, the end is logged here.
    void setStreamEndCallback(StreamEndCallback callback);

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
    HResult RestartVideo();
    HResult runDevice();
    // The device's stream ended by itself; streaming thread.
    void streamEnded(const std::string& reason);
    // "camera "Logi Cam"" for log lines; "the camera" before one is selected.
    std::string cameraText() const;
    // The device's lastError(), or the code as text when the device gave none.
    std::string failureText(HResult hr) const;

    std::shared_ptr<CaptureBackend> m_backend;
    std::unique_ptr<CaptureDevice> m_device; // pIBFVideoSource
    HResult m_createResult = kE_FAIL;        // not created yet
    TPLAYSTATE g_psCurrent = PS_Stopped;     // play state: stopped, paused or running
    bool fVisible = false;    // the stream was asked for with a preview (never shown)
    std::string m_deviceName; // trimmed friendly name of the open device

    // Guards the receivers: SampleCB and streamEnded hold it during their calls, so that a
    // registration never swaps a receiver under a running call. Uncontended except then.
    std::mutex m_callbackMutex;
    TVideoSampleCallBack m_callBack;
    StreamEndCallback m_endCallback;
};

// Trims leading and trailing blanks and control characters.
std::string trimDeviceName(const std::string& name);

} // namespace pixmora
