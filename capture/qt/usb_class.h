#pragma once
// The device-change notifier: raises OnUsbChange (USB devices and cameras plugged in or removed)
// and OnDevVolume (volumes) on the user-interface thread. A QSocketNotifier watches the
// monitor's descriptor; each time it fires, one event is read and raised, so a handler that runs
// the event loop (processEvents) may receive the next event before it returns.
//
//   auto usb = std::make_unique<TUsbClass>(OpenUdevMonitor());  // null monitor: no events
//   usb->OnUsbChange = [this](bool inserted, const std::string&, const std::string&,
//                             const std::string&) { UsbChange(inserted); };
//
// On Linux OnDevVolume is never raised: volumes have no drive letters, and a USB stick's
// partitions are mounted by the desktop after udev announced them, not as part of the event.

#include "capture/device_monitor.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace pixmora {

class TUsbClass : public QObject {
    Q_OBJECT
public:
    using TOnUsbChangeEvent =
        std::function<void(bool bInserted, const std::string& ADevType,
                           const std::string& ADriverName, const std::string& AFriendlyName)>;
    using TOnDevVolumeEvent = std::function<void(bool bInserted, const std::string& sDrive)>;

    // UI thread. `monitor` may be null: no events (the program runs on without device
    // notifications).
    explicit TUsbClass(std::unique_ptr<DeviceMonitor> monitor, QObject* parent = nullptr);
    ~TUsbClass() override;

    // Raised on the thread that created the object; empty: not raised.
    TOnUsbChangeEvent OnUsbChange;
    TOnDevVolumeEvent OnDevVolume;

    // True when a monitor delivers events.
    bool isMonitoring() const { return m_notifier != nullptr; }

private:
    void onActivated();

    std::unique_ptr<DeviceMonitor> m_monitor;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace pixmora
