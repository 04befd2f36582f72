#pragma once
// The platform seam of the capture layer. A backend lists the video input devices and opens one
// by position; a device reports its capture formats, switches between them and streams samples
// on a thread of its own. TVideoSample is written against this seam only.
//
// Threads: every function here is called on one owning thread (the user-interface thread),
// except the SampleSink, which the device calls on its own streaming thread.

#include "capture/camera_controls.h"
#include "capture/convert/fourcc.h" // fourCCText for the formats a device lists

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pixmora {

// Result codes of the capture layer: 0 success, 1 success with nothing done, negative failure.
// The failures are 32-bit codes with the top bit set, so failed() is a sign test, and a code
// names the same failure in every log line. The k prefix keeps them apart from the S_OK and
// E_FAIL macros of a Windows build's system headers.
using HResult = int32_t;
constexpr HResult kS_OK = 0;
constexpr HResult kS_FALSE = 1;
constexpr HResult kE_POINTER = static_cast<HResult>(0x80004003u);
constexpr HResult kE_FAIL = static_cast<HResult>(0x80004005u);
// An error raised while the stream was being built.
constexpr HResult kE_BUILD = -1;
// A system call's errno carried as a failure code: 0x8007 in the high half, the errno in the low
// half, so hresultText() gives the system's text back.
constexpr HResult hresultFromErrno(int err) {
    return static_cast<HResult>(0x80070000u | (static_cast<uint32_t>(err) & 0xFFFFu));
}
constexpr bool failed(HResult hr) {
    return hr < 0;
}
// A code as text for the log: "0x80070010 (Device or resource busy)", "0x80004005 (E_FAIL)".
std::string hresultText(HResult hr);

// One capture format a device offers.
struct CaptureCapability {
    uint32_t fourCC = 0;     // 0 = 24-bit RGB delivered bottom-up
    int32_t width = 0;       // pixels
    int32_t height = 0;      // pixels
    uint32_t sampleSize = 0; // bytes of one sample as the device states it
    // A second description of a format the device lists already: not offered to the user.
    bool videoInfo2 = false;
};

// The device's current format.
struct CaptureFormat {
    uint32_t fourCC = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The camera's own video amplifier controls, in the order of TVideoProperty.
enum class AmpProperty {
    Brightness = 0,
    Contrast,
    Hue,
    Saturation,
    Sharpness,
    Gamma,
    ColorEnable,
    WhiteBalance,
    BacklightCompensation,
    Gain,
};
constexpr int kAmpPropertyCount = 10;

// Control flags as the amplifier reports and takes them.
constexpr int32_t kAmpFlagsAuto = 1;
constexpr int32_t kAmpFlagsManual = 2;

struct AmpRange {
    int32_t min = 0;
    int32_t max = 0;
    int32_t step = 0;
    int32_t defaultValue = 0;
    int32_t capsFlags = 0; // kAmpFlagsAuto and/or kAmpFlagsManual
};

// Receives one sample: `data` is valid only during the call; `size` is its byte count (> 0).
// Called on the device's streaming thread, one call at a time.
using SampleSink = std::function<void(const uint8_t* data, int32_t size)>;

class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;

    // Number of capabilities; each is read by index from 0.
    virtual HResult capabilityCount(int& count) = 0;
    virtual HResult capability(int index, CaptureCapability& cap) = 0;
    virtual HResult currentFormat(CaptureFormat& format) = 0;
    // Switches to the capability at `index`. Only while stopped.
    virtual HResult setFormat(int index) = 0;
    // Starts streaming: `sink` receives every sample on a thread of the device's own until
    // stop(). A device that is unplugged ends its stream by itself; stop() is still needed.
    virtual HResult run(SampleSink sink) = 0;
    // Stops streaming and joins the streaming thread: after it returns the sink is not called.
    virtual void stop() = 0;
    // Amplifier: kS_FALSE when the device has no amplifier controls at all; a negative code when
    // it lacks this one.
    virtual HResult getAmp(AmpProperty prop, AmpRange& range, int32_t& value, int32_t& flags) = 0;
    virtual HResult setAmp(AmpProperty prop, int32_t value, int32_t flags) = 0;
    // The last failure as text ("VIDIOC_S_FMT: Device or resource busy"). The device logs each
    // failure once where it happens, so its callers do not log it again.
    virtual std::string lastError() const = 0;
    // The last failure in plain words for the user, naming the device and what to try ("The
    // camera ... is in use by another program. ..."); empty when there is nothing to explain.
    // Owning thread.
    virtual std::string failureText() const { return {}; }
    // Frames per second that the device reported for the stream of the last run(); 0 when it
    // did not say. Owning thread.
    virtual double frameRate() const { return 0.0; }
    // True when the stream of the last run() ended by itself (unplugged, I/O error) rather than
    // through stop(); false again after the next run() or stop(). Owning thread.
    virtual bool streamEnded() const { return false; }

    // A stable identity of the camera across restarts and replugs (USB: vendor and product ID
    // with the serial number, else with the USB port path; others: their bus information).
    // Empty when the backend cannot tell.
    virtual std::string identity() const { return {}; }

    // Frame intervals of the capability at `index`, fastest first; empty when the device lists
    // none (it then streams at its own rate).
    virtual HResult frameIntervals(int index, std::vector<FrameInterval>& intervals) {
        (void)index;
        intervals.clear();
        return kS_OK;
    }
    // The interval to ask for at the next setFormat() (and kept for later runs); an invalid one
    // asks for the fastest the format lists. Only while stopped.
    virtual HResult setFrameInterval(const FrameInterval& interval) {
        (void)interval;
        return kS_FALSE;
    }
    // The interval the device streams at now, as it reports it; invalid when unknown.
    virtual FrameInterval currentFrameInterval() { return {}; }

    // The camera's controls, enumerated once when the device opened, with current values and
    // flags (refreshed after every write and by readControlEvents()). Empty when it has none.
    virtual HResult controls(std::vector<ControlInfo>& list) {
        list.clear();
        return kS_OK;
    }
    // Writes one control. On refusal returns a failure and puts the reason in plain words into
    // `refusal` ("The camera refused the value: it is out of range."). Afterwards the cached
    // value and flags of every control are current.
    virtual HResult setControl(uint32_t id, int64_t value, std::string& refusal) {
        (void)id;
        (void)value;
        refusal = "The camera has no such setting.";
        return kE_FAIL;
    }
    // Puts every writable control back to the driver's default, automatic modes first.
    virtual HResult resetControls() { return kS_FALSE; }
    // A descriptor that becomes readable with priority (poll's POLLPRI) when control events
    // wait, or -1 when the device has none (the caller then reads after its own writes only).
    virtual int controlEventHandle() const { return -1; }
    // Takes every waiting control event, refreshes the cache and lists the ids that changed
    // (value, range or flags). Never blocks.
    virtual HResult readControlEvents(std::vector<uint32_t>& changedIds) {
        changedIds.clear();
        return kS_OK;
    }
};

class CaptureBackend {
public:
    virtual ~CaptureBackend() = default;

    // Friendly names of all video input devices, in a stable order. Clears `names` first.
    virtual HResult enumerateDevices(std::vector<std::string>& names) = 0;
    // The stable identity (CaptureDevice::identity) of the device at `position` of the last
    // enumeration, without opening it; empty when unknown.
    virtual std::string deviceIdentity(int position) const {
        (void)position;
        return {};
    }
    // Where the device at `position` of the last enumeration is found ("/dev/video0"); empty
    // when it has no such place (the synthetic camera).
    virtual std::string deviceNode(int position) const {
        (void)position;
        return {};
    }
    // Opens the device at `position` of the last enumeration.
    virtual HResult openDevice(int position, std::unique_ptr<CaptureDevice>& device) = 0;
    // Why the last enumerateDevices() left a device out or the last openDevice() failed, in
    // plain words for the user ("You may not open /dev/video0 ..."); empty when nothing failed.
    virtual std::string failureText() const { return {}; }
};

// Bytes of one uncompressed frame of that code and size (RGB 0, the YUY2 and I420 families,
// NV12); 0 when the code has no fixed layout (MJPG, unknown codes).
size_t naturalFrameSize(uint32_t fourCC, int width, int height);

// True for the codes the frame source can turn into pictures (UnpackFrame): RGB 0, the YUY2 and
// I420 families and MJPG. Cameras left in another format (H264, NV12, GREY) are switched to one
// of these before streaming.
bool canShowFourCC(uint32_t fourCC);

// True for a control that switches an automatic mode: a boolean or menu with a word in its key
// that is "auto", "automatic" or begins with "auto" (auto_exposure, white_balance_automatic,
// focus_automatic_continuous, autogain), or "agc", automatic gain control (chroma_agc). A value
// such a mode governs (exposure_time_absolute, an integer) and a button (auto_focus_start) are
// none. Modes are written before the values they govern, in a reset and in a profile alike.
bool isAutomaticMode(const std::string& key, ControlType type);
bool isAutomaticMode(const ControlInfo& control);
// The ids of `controls` in the order to write them: automatic modes first, then the others,
// each group in the given order.
std::vector<uint32_t> controlWriteOrder(const std::vector<ControlInfo>& controls);

// Why a camera refused a control's value, for the plain words shown beside the control.
enum class ControlRefusal {
    OutOfRange,    // outside the range it accepts
    NotAccepted,   // a value it does not take (a menu index it lacks)
    ReadOnly,      // the camera only reports it
    Governed,      // another setting (an automatic mode) governs it now
    NotNow,        // cannot be changed now, for no reason the camera gives
    Busy,          // the camera is busy
    Disconnected,  // the camera is gone
    NoAnswer,      // an I/O error: the camera did not answer
    NoSuchControl, // the camera has no such setting
};
// The refusal in plain words: "The camera refused this value: it is outside the range it
// accepts."; `governor` names the governing setting where it is known ("Auto Exposure").
std::string controlRefusalText(ControlRefusal why, const std::string& governor = {});

// "640*480 (YUY2)": a format as messages name it.
std::string formatText(int32_t width, int32_t height, uint32_t fourCC);

} // namespace pixmora
