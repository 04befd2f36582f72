/*
 * Tests TUsbClass, which turns device events from an injected monitor into OnUsbChange and
 * OnDevVolume callbacks that run on the Qt event loop. Each test keeps a raw pointer to a
 * test::FakeDeviceMonitor, pushes events into it, and then spins the loop with QTest::qWaitFor
 * until the callbacks have run. The fixture records every OnUsbChange call in `raised`, so tests
 * can check count, order and argument strings. Tests cover delivery order and count, a handler
 * that re-enters the event loop, unassigned handlers, a handler that deletes the notifier, and a
 * notifier built without a monitor.
 */
#include "capture/qt/usb_class.h"
#include "support/fake_device_monitor.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace pixmora {
namespace {

// One recorded OnUsbChange call with its four arguments, kept in arrival order.
struct Raised {
    bool inserted = false;
    std::string devType, driverName, friendlyName;
};

class UsbClassTest : public ::testing::Test {
protected:
    UsbClassTest() {
        // The raw pointer is taken before ownership moves into TUsbClass, so tests can still push
        // events into a monitor they no longer own.
        auto monitor = std::make_unique<test::FakeDeviceMonitor>();
        fake = monitor.get();
        usb = std::make_unique<TUsbClass>(std::move(monitor));
        usb->OnUsbChange = [this](bool inserted, const std::string& devType,
                                  const std::string& driverName, const std::string& friendlyName) {
            raised.push_back({inserted, devType, driverName, friendlyName});
        };
    }

    test::FakeDeviceMonitor* fake = nullptr;
    std::unique_ptr<TUsbClass> usb;
    std::vector<Raised> raised;
};

TEST_F(UsbClassTest, RaisesArrivalAndRemovalWithTheirStrings) {
    ASSERT_TRUE(usb->isMonitoring());
    fake->Push(test::FakeDeviceMonitor::Camera(true, "HD Webcam C525"));
    // qWaitFor runs the event loop until the predicate holds or 5000 ms pass, so callbacks fire
    // only while the test is waiting here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised.size() == 1; }, 5000));
    EXPECT_TRUE(raised[0].inserted);
    EXPECT_EQ(raised[0].devType, "video4linux");
    EXPECT_EQ(raised[0].driverName, "uvcvideo");
    EXPECT_EQ(raised[0].friendlyName, "HD Webcam C525");

    fake->Push(test::FakeDeviceMonitor::Camera(false, "HD Webcam C525"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised.size() == 2; }, 5000));
    EXPECT_FALSE(raised[1].inserted);
    EXPECT_EQ(raised[1].friendlyName, "HD Webcam C525");
}

TEST_F(UsbClassTest, TwoEventsInARowAreRaisedOnceEachInOrder) {
    fake->Push(test::FakeDeviceMonitor::Usb(true, "first"));
    fake->Push(test::FakeDeviceMonitor::Usb(false, "second"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised.size() >= 2; }, 5000));
    // One more processEvents pass after two calls arrived gives a repeated delivery a chance to
    // show up before the exact count of 2 is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[0].friendlyName, "first");
    EXPECT_TRUE(raised[0].inserted);
    EXPECT_EQ(raised[1].friendlyName, "second");
    EXPECT_FALSE(raised[1].inserted);
    // A Pending count of 0 shows the fake's queue was read to the end, not just its first event.
    EXPECT_EQ(fake->Pending(), 0u);
}

TEST_F(UsbClassTest, AHandlerThatRunsTheEventLoopReceivesTheNextEventInside) {
    int depth = 0, maxDepth = 0;
    usb->OnUsbChange = [&](bool inserted, const std::string&, const std::string&,
                           const std::string& name) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        raised.push_back({inserted, {}, {}, name});
        // The second event is pushed while the first call is still running, and the handler spins
        // the loop itself; a maxDepth of 2 proves the second call ran nested inside the first.
        if (name == "first") {
            fake->Push(test::FakeDeviceMonitor::Usb(false, "second"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return raised.size() == 2; }, 5000));
        }
        --depth;
    };
    fake->Push(test::FakeDeviceMonitor::Usb(true, "first"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return raised.size() == 2; }, 5000));
    EXPECT_EQ(maxDepth, 2);
    EXPECT_EQ(raised[1].friendlyName, "second");
}

TEST_F(UsbClassTest, VolumeEventsGoToOnDevVolumeOnly) {
    std::vector<std::pair<bool, std::string>> volumes;
    usb->OnDevVolume = [&](bool inserted, const std::string& drive) {
        volumes.emplace_back(inserted, drive);
    };
    fake->Push(test::FakeDeviceMonitor::Volume(true, "/media/user/STICK"));
    fake->Push(test::FakeDeviceMonitor::Volume(false, ""));
    ASSERT_TRUE(QTest::qWaitFor([&] { return volumes.size() == 2; }, 5000));
    EXPECT_EQ(volumes[0], std::make_pair(true, std::string("/media/user/STICK")));
    EXPECT_EQ(volumes[1], std::make_pair(false, std::string()));
    EXPECT_TRUE(raised.empty());
}

TEST_F(UsbClassTest, UnassignedEventsAreReadAndDropped) {
    // With neither handler assigned, both events must still be consumed, which waiting for Pending
    // to reach 0 proves.
    usb->OnUsbChange = nullptr;
    fake->Push(test::FakeDeviceMonitor::Usb(true));
    fake->Push(test::FakeDeviceMonitor::Volume(true, "/media/x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake->Pending() == 0; }, 5000));
}

TEST_F(UsbClassTest, AHandlerMayDeleteTheNotifier) {
    usb->OnUsbChange = [&](bool, const std::string&, const std::string&, const std::string&) {
        raised.push_back({});
        // Resetting usb destroys the notifier from inside its own callback; the test expects
        // exactly one call and no further use of the destroyed object.
        usb.reset();
    };
    fake->Push(test::FakeDeviceMonitor::Usb(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !usb; }, 5000));
    EXPECT_EQ(raised.size(), 1u);
}

TEST(UsbClass, WithoutAMonitorTheProgramRunsOnWithoutEvents) {
    // A null monitor still gives a usable object: isMonitoring is false and processing events
    // raises nothing.
    TUsbClass usb(nullptr);
    bool raised = false;
    usb.OnUsbChange = [&](bool, const std::string&, const std::string&, const std::string&) {
        raised = true;
    };
    EXPECT_FALSE(usb.isMonitoring());
    QCoreApplication::processEvents();
    EXPECT_FALSE(raised);
}

} // namespace
} // namespace pixmora
