#pragma once
// The device and its formats: the capabilities from VIDIOC_ENUM_FMT x VIDIOC_ENUM_FRAMESIZES,
// the frame intervals of each (VIDIOC_ENUM_FRAMEINTERVALS), the format set with VIDIOC_S_FMT
// and the interval asked for with VIDIOC_S_PARM and read back with VIDIOC_G_PARM, and the
// device's stable identity.
//
// Threads: owning thread only.

#include "capture/backends/v4l2/v4l2_common.h"

#include <linux/videodev2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pixmora::v4l2 {

class Formats {
public:
    explicit Formats(DeviceContext& device);

    const std::vector<CaptureCapability>& capabilities() const { return m_caps; }
    // The V4L2 code of capability `index` (valid index).
    uint32_t pixelFormat(int index) const { return m_pixelFormats[static_cast<size_t>(index)]; }
    HResult currentFormat(CaptureFormat& format);
    HResult setFormat(int index);
    // Frame intervals of one format and size, fastest first.
    std::vector<FrameInterval> intervals(uint32_t pixelFormat, uint32_t width, uint32_t height);
    // The interval asked for at the next apply(); invalid: the fastest listed.
    void setWanted(const FrameInterval& interval) { m_wanted = interval; }
    // Asks for the wanted interval (the fastest listed when none is wanted or it is not listed
    // for this format and size) and reads back what the device streams at: rate() and
    // current(). A refusal leaves the device's own rate and is logged once per device.
    void apply(const v4l2_pix_format& pix);
    double rate() const { return m_current.framesPerSecond(); }
    // The device's interval now (G_PARM), as it reports it; invalid when it does not say.
    FrameInterval readCurrent();

private:
    void listCapabilities();
    void addCapability(uint32_t pixelFormat, int width, int height);

    DeviceContext& m_device;
    std::vector<CaptureCapability> m_caps;
    std::vector<uint32_t> m_pixelFormats; // the V4L2 code of each capability
    FrameInterval m_wanted;
    FrameInterval m_current; // read back at the last apply()
    bool m_loggedRateRefusal = false;
};

// Intervals a stepwise or continuous range offers: both ends and the common rates between them,
// fastest first.
std::vector<FrameInterval> stepwiseIntervals(const v4l2_frmival_stepwise& range);

// The stable identity of the device at `path` ("/dev/video2") with the bus information
// `busInfo` of VIDIOC_QUERYCAP. A USB camera is named by vendor and product ID and its serial
// number ("usb-046d:0825-2A3F9C10"), or, without one, its USB port
// ("usb-046d:0825-port-1-1.4": bus 1, port 1.4), read from sysfs through the I/O seam; others
// by their bus information ("platform:vivid-000").
std::string deviceIdentity(V4l2Io& io, const std::string& path, const std::string& busInfo);

} // namespace pixmora::v4l2
