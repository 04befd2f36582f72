#pragma once
// The camera's controls: enumerated once when the device opens (VIDIOC_QUERY_EXT_CTRL with
// V4L2_CTRL_FLAG_NEXT_CTRL over every class, VIDIOC_QUERYMENU for menus and integer menus),
// cached with their values, written with VIDIOC_S_EXT_CTRLS and read with VIDIOC_G_EXT_CTRLS,
// every control's flags and value read again after each write, and kept current through control
// events (V4L2_EVENT_CTRL, subscribed for every control, taken with VIDIOC_DQEVENT without
// blocking). The amplifier operations are views of this one cache.
//
// Threads: owning thread only.

#include "capture/backends/v4l2/v4l2_common.h"

#include <linux/videodev2.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pixmora::v4l2 {

class Controls {
public:
    explicit Controls(DeviceContext& device);

    const std::vector<ControlInfo>& list() const { return m_list; }
    const ControlInfo* find(uint32_t id) const;
    // Writes one control; see CaptureDevice::setControl.
    HResult set(uint32_t id, int64_t value, std::string& refusal);
    // Every writable control to its default, automatic modes first; see
    // CaptureDevice::resetControls.
    HResult reset();
    // The device's descriptor when control events were subscribed, else -1.
    int eventHandle() const { return m_subscribed ? m_device.fd.get() : -1; }
    HResult readEvents(std::vector<uint32_t>& changedIds);

    HResult getAmp(AmpProperty prop, AmpRange& range, int32_t& value, int32_t& flags);
    HResult setAmp(AmpProperty prop, int32_t value, int32_t flags);

private:
    void enumerate();
    void readMenu(ControlInfo& c);
    bool describe(ControlInfo& c, const v4l2_query_ext_ctrl& q);
    bool readValue(ControlInfo& c);
    void refreshAll();
    ControlInfo* findMutable(uint32_t id);
    bool hasAnyAmp() const;
    std::string refusalText(const ControlInfo& c, int err) const;
    const ControlInfo* governor(const ControlInfo& c) const;

    DeviceContext& m_device;
    std::vector<ControlInfo> m_list; // in the driver's order
    std::vector<bool> m_int64;       // the control's type is V4L2_CTRL_TYPE_INTEGER64
    bool m_subscribed = false;
};

// The readable key of a control's name, as v4l2-ctl writes it: "Exposure Time, Absolute" ->
// "exposure_time_absolute".
std::string controlKey(const std::string& name);

} // namespace pixmora::v4l2
