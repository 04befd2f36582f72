#include "capture/qt/usb_class.h"

#include "mylib/log.h"

#include <QSocketNotifier>

#include <exception>

namespace pixmora {

TUsbClass::TUsbClass(std::unique_ptr<DeviceMonitor> monitor, QObject* parent)
    : QObject(parent)
    , m_monitor(std::move(monitor)) {
    if (m_monitor && m_monitor->fd() >= 0) {
        m_notifier = new QSocketNotifier(m_monitor->fd(), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &TUsbClass::onActivated);
    }
}

TUsbClass::~TUsbClass() {
    // The notifier must stop watching before the monitor closes its descriptor.
    delete m_notifier;
    m_notifier = nullptr;
}

void TUsbClass::onActivated() {
    std::optional<DeviceEvent> event = m_monitor->receive();
    if (!event) {
        return;
    }
    // A handler may run the event loop (and receive the next event there) or even delete this
    // object, so it runs from a copy and nothing of the object is touched after it.
    try {
        if (event->subsystem == "block") {
            if (OnDevVolume) {
                const TOnDevVolumeEvent handler = OnDevVolume;
                handler(event->inserted, event->drive);
            }
        } else if (OnUsbChange) {
            const TOnUsbChangeEvent handler = OnUsbChange;
            handler(event->inserted, event->devType, event->driverName, event->friendlyName);
        }
    } catch (const std::exception& e) {
        Log(LogLevel::Error, LogArea::Capture,
            std::string("device change handler failed: ") + e.what());
    } catch (...) {
        Log(LogLevel::Error, LogArea::Capture, "device change handler failed");
    }
}

} // namespace pixmora
