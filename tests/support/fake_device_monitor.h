#pragma once
// A DeviceMonitor for tests: Push() queues an event and makes fd() (an eventfd) readable, so a
// QSocketNotifier on it really fires; receive() hands the events out in order. Push() may be
// called from any thread.
//
//   auto monitor = std::make_unique<test::FakeDeviceMonitor>();
//   test::FakeDeviceMonitor* fake = monitor.get();
//   TUsbClass usb(std::move(monitor));
//   fake->Push(test::FakeDeviceMonitor::UsbArrival("HD Webcam"));
//   ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals == 1; }));   // or run the event loop
//   (QtTest's QTRY_ macros report to QtTest only: under GoogleTest a failure would pass.)

#include "capture/device_monitor.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace pixmora::test {

class FakeDeviceMonitor final : public DeviceMonitor {
public:
    FakeDeviceMonitor()
        : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (m_fd < 0)
            throw std::runtime_error("eventfd() failed");
    }
    ~FakeDeviceMonitor() override { close(m_fd); }
    FakeDeviceMonitor(const FakeDeviceMonitor&) = delete;
    FakeDeviceMonitor& operator=(const FakeDeviceMonitor&) = delete;

    int fd() const override { return m_fd; }

    std::optional<DeviceEvent> receive() override {
        std::lock_guard lock(m_mutex);
        if (m_events.empty())
            return std::nullopt;
        DeviceEvent event = std::move(m_events.front());
        m_events.pop_front();
        if (m_events.empty()) {
            uint64_t count = 0; // resets the eventfd: no longer readable
            [[maybe_unused]] ssize_t n = read(m_fd, &count, sizeof count);
        }
        return event;
    }

    void Push(DeviceEvent event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(m_fd, &one, sizeof one);
    }

    // Events still waiting to be received.
    size_t Pending() const {
        std::lock_guard lock(m_mutex);
        return m_events.size();
    }

    // A camera's capture node arriving or leaving, as the udev monitor reports it.
    static DeviceEvent Camera(bool inserted, std::string friendlyName = "HD Webcam") {
        return {inserted, "video4linux", "video4linux", "uvcvideo", std::move(friendlyName), {}};
    }
    // A whole USB device arriving or leaving.
    static DeviceEvent Usb(bool inserted, std::string friendlyName = "USB Flash Drive") {
        return {inserted, "usb", "usb_device", "usb", std::move(friendlyName), {}};
    }
    // A volume arriving or leaving (platforms that report volumes).
    static DeviceEvent Volume(bool inserted, std::string drive) {
        return {inserted, "block", "partition", {}, {}, std::move(drive)};
    }

private:
    int m_fd = -1;
    mutable std::mutex m_mutex;
    std::deque<DeviceEvent> m_events;
};

} // namespace pixmora::test
