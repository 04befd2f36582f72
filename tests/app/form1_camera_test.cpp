// Cameras in the main window: the camera list and its left-out devices, the resolution list and
// the preferred resolution, switching camera or resolution.
#include "form1_fixture.h"
#include "support/painted_text.h"
#include "support/qt_wait.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>

using namespace pixmora;
using namespace pixmora::test;

namespace {

QStringList items(const QComboBox* box) {
    QStringList list;
    for (int i = 0; i < box->count(); ++i) {
        list << box->itemText(i);
    }
    return list;
}

} // namespace

TEST_F(Form1Test, VirtualCamerasAreLeftOutAndEntriesKeepTheirDeviceIndex) {
    backend->setDevices(Devices({Camera("OBS Virtual Camera"), Camera("Real Camera"),
                                 Camera("My Logi Capture 2"), Camera("Second Camera")}));
    TForm1 form(services());
    EXPECT_EQ(items(state(form).camerascb), QStringList({"Real Camera", "Second Camera"}));
    EXPECT_EQ(state(form).camerascb->itemData(0, TForm1::kIndexRole).toInt(), 1);
    EXPECT_EQ(state(form).camerascb->itemData(1, TForm1::kIndexRole).toInt(), 3);
    EXPECT_EQ(state(form).camerascb->currentIndex(), 0);
    EXPECT_TRUE(state(form).camerassought);
    EXPECT_FALSE(state(form).cameralistbusy);
    EXPECT_TRUE(form.statusText(0).isEmpty());
    EXPECT_TRUE(messages->entries.empty());

    // The exclusion compares with regard to case.
    backend->setDevices(Devices({Camera("obs virtual camera")}));
    TForm1 other(services());
    EXPECT_EQ(items(state(other).camerascb), QStringList({"obs virtual camera"}));
}

// The closed camera list shows a name too long for it with "…" in the middle, so that two
// cameras of one model (which differ at the end) stay apart, and shows the whole name as its
// tooltip; the open list is as wide as its longest name. The entries keep their whole names.
TEST_F(Form1Test, LongCameraNamesAreElidedInTheMiddleAndWholeInTheTooltipAndTheOpenList) {
    const struct {
        const char* name;
        std::vector<std::string> cameras;
        bool elided;
    } cases[] = {
        {"the test camera", {"Pixmora Test Camera"}, true},
        {"two of one model", {"vivid (platform:vivid-000)", "vivid (platform:vivid-001)"}, true},
        {"a short name", {"USB Cam"}, false},
    };
    for (const auto& c : cases) {
        std::vector<SyntheticDeviceSetup> cameras;
        for (const std::string& name : c.cameras) {
            cameras.push_back(Camera(name));
        }
        backend->setDevices(Devices(cameras));
        TForm1 form(services());
        form.show();
        QComboBox* box = state(form).camerascb;
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = false;
        const int room =
            box->style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box)
                .width();
        QStringList shown;
        for (int i = 0; i < box->count(); ++i) {
            const QString whole = QString::fromStdString(c.cameras[static_cast<size_t>(i)]);
            EXPECT_EQ(box->itemText(i), whole) << c.name;
            box->setCurrentIndex(i);
            const QString painted = PaintedText(box);
            shown << painted;
            if (c.elided) {
                EXPECT_TRUE(painted.contains(u'…')) << c.name << ": " << painted.toStdString();
                EXPECT_TRUE(painted.startsWith(whole.left(3))) << painted.toStdString();
                EXPECT_TRUE(painted.endsWith(whole.right(3))) << painted.toStdString();
                EXPECT_LE(box->fontMetrics().horizontalAdvance(painted), room) << c.name;
            } else {
                EXPECT_EQ(painted.toStdString(), whole.toStdString()) << c.name;
            }
            // Hovering shows the whole name where the box cannot, the hint where it can.
            QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
            QCoreApplication::sendEvent(box, &hover);
            EXPECT_EQ(QToolTip::text().toStdString(),
                      c.elided ? whole.toStdString() : std::string("Select camera"))
                << c.name;
            QToolTip::hideText();
        }
        EXPECT_EQ(shown.removeDuplicates(), 0) << c.name << ": two entries look the same";

        // The open list shows every name whole: in the program's style, and in one that opens
        // the list at the box's width unless told otherwise.
        for (const char* styleName : {"Fusion", "Windows"}) {
            std::unique_ptr<QStyle> style(QStyleFactory::create(QString::fromLatin1(styleName)));
            ASSERT_TRUE(style) << styleName;
            box->setStyle(style.get());
            box->showPopup();
            QAbstractItemView* list = box->view();
            ASSERT_TRUE(WaitUntil([&] { return list->isVisible(); })) << c.name;
            const QString listed = PaintedText(list->viewport());
            for (const std::string& name : c.cameras) {
                EXPECT_TRUE(listed.contains(QString::fromStdString(name)))
                    << c.name << ", " << styleName << ": " << listed.toStdString();
            }
            EXPECT_FALSE(listed.contains(u'…')) << c.name << ", " << styleName;
            box->hidePopup();
            box->setStyle(nullptr);
        }
        form.close();
    }
}

TEST_F(Form1Test, OnlyLeftOutCamerasLeaveTheListEmptyAndTheProgramRunning) {
    backend->setDevices(Devices({Camera("OBS Virtual Camera"), Camera("screen-capture-recorder")}));
    TForm1 form(services());
    form.show();
    EXPECT_EQ(state(form).camerascb->count(), 0);
    EXPECT_EQ(state(form).resolutionscb->count(), 0);
    EXPECT_EQ(form.statusText(0), " No cameras found");
    EXPECT_FALSE(form.TerminateRequested());
    EXPECT_FALSE(state(form).videoimage->VideoRunning());
    EXPECT_TRUE(messages->entries.empty());
}

TEST_F(Form1Test, NoVideoDeviceAtAllEndsTheProgramAfterItsMessage) {
    backend->setDevices(Devices({}));
    TForm1 form(services());
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].message, "No video device found.");
    EXPECT_EQ(messages->entries[0].detail, "Application will terminate.");
    EXPECT_EQ(messages->entries[0].caption, "Pixmora");
    EXPECT_EQ(messages->entries[0].kind, MessageKind::Error);
    EXPECT_TRUE(form.TerminateRequested());
    EXPECT_EQ(form.statusText(0), " No cameras found");
}

// The resolution list keeps only YUY2 and MJPG entries with their positions in the camera's
// list; the preferred width ladder picks the last entry containing the first width that matches.
TEST_F(Form1Test, ResolutionListAndPreferredResolution) {
    const struct {
        const char* name;
        std::vector<CaptureCapability> formats;
        int initialFormat;
        QStringList expected; // the list, in order
        QString selected;     // "" for none
        QSize running;        // the camera's size after opening
    } cases[] = {
        {"two sizes in both formats",
         {Format("YUY2", 640, 480), Format("MJPG", 640, 480), Format("YUY2", 1920, 1080),
          Format("MJPG", 1920, 1080)},
         0,
         {"640*480  (YUY2)", "640*480  (MJPG)", "1920*1080  (YUY2)", "1920*1080  (MJPG)"},
         "1920*1080  (MJPG)",
         {1920, 1080}},
        {"one size outside the ladder",
         {Format("YUY2", 320, 240), Format("YUY2", 176, 144)},
         1,
         {"176*144  (YUY2)", "320*240  (YUY2)"},
         "176*144  (YUY2)",
         {176, 144}},
        {"only RGB24", {Format("\0\0\0", 640, 480)}, 0, {}, "", {640, 480}},
        {"only NV12", {Format("NV12", 640, 480)}, 0, {}, "", {640, 480}},
        {"two heights of one width",
         {Format("MJPG", 1280, 720), Format("MJPG", 1280, 960)},
         0,
         {"1280*720  (MJPG)", "1280*960  (MJPG)"},
         "1280*960  (MJPG)",
         {1280, 960}},
        {"a height matches a width of the ladder",
         {Format("YUY2", 320, 240), Format("YUY2", 1280, 960), Format("I420", 1280, 1024)},
         0,
         {"320*240  (YUY2)", "1280*960  (YUY2)"},
         "1280*960  (YUY2)",
         {1280, 960}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SyntheticDeviceSetup camera = Camera("Camera", c.formats);
        camera.initialFormat = c.initialFormat;
        backend->setDevices(Devices({camera}));
        TForm1 form(services());
        form.show();
        EXPECT_EQ(items(state(form).resolutionscb), c.expected);
        EXPECT_EQ(state(form).resolutionscb->currentText(), c.selected);
        for (int i = 0; i < state(form).resolutionscb->count(); ++i) {
            // The entry's format index is its position in the camera's own list.
            std::vector<std::string> all;
            state(form).videoimage->GetListOfSupportedVideoSizes(all);
            const int index = state(form).resolutionscb->itemData(i, TForm1::kIndexRole).toInt();
            ASSERT_LT(index, static_cast<int>(all.size()));
            EXPECT_EQ(QString::fromStdString(all[static_cast<size_t>(index)]),
                      state(form).resolutionscb->itemText(i));
        }
        EXPECT_TRUE(state(form).videoimage->VideoRunning());
        // The camera starts in the format it was left in; the preferred size follows once the
        // events queued meanwhile are handled.
        const auto running = [&] {
            return QSize(state(form).videoimage->VideoWidth(),
                         state(form).videoimage->VideoHeight());
        };
        EXPECT_TRUE(WaitUntil([&] { return running() == c.running; })) << running().width();
        EXPECT_FALSE(state(form).resolutionsloading);
        EXPECT_TRUE(form.statusText(0).isEmpty() || form.statusText(0).contains(" x "));
        form.close();
    }
}

TEST_F(Form1Test, SwitchingCameraResetsZoomAndRenewsTheDetector) {
    backend->setDevices(Devices({Camera("First", {Format("YUY2", 320, 240)}),
                                 Camera("Second", {Format("YUY2", 176, 144)})}));
    TForm1 form(services());
    form.show();
    ASSERT_EQ(state(form).resolutionscb->currentText(), "320*240  (YUY2)");
    state(form).zoomtrack->setValue(5);
    ASSERT_FLOAT_EQ(state(form).zoomamt, 1.5f);
    state(form).detection = true;
    form.StartRecording(true); // as a motion start does
    ASSERT_TRUE(form.detection_video());
    state(form).motiondetector->setDetectionSecs(5); // marks the detector in use (a new one has 3)

    state(form).camerascb->setCurrentIndex(1);
    emit state(form).camerascb->activated(1); // the user's pick
    EXPECT_FALSE(form.recording()) << "the recording was not stopped first";
    EXPECT_FALSE(state(form).detection);
    EXPECT_FALSE(form.detection_video());
    EXPECT_FALSE(state(form).videoimage->VideoRunning())
        << "the old camera settles before the new opens";
    ASSERT_TRUE(WaitUntil([&] { return state(form).videoimage->VideoRunning(); }));
    EXPECT_EQ(state(form).zoomtrack->value(), 0);
    EXPECT_FLOAT_EQ(state(form).zoomamt, 1.0f);
    EXPECT_EQ(state(form).zoomnumlabel->text(), "0");
    ASSERT_NE(state(form).motiondetector, nullptr);
    EXPECT_EQ(state(form).motiondetector->detectionSecs(), 3);
    EXPECT_TRUE(form.pipelineState().motioninit);
    EXPECT_EQ(items(state(form).resolutionscb), QStringList({"176*144  (YUY2)"}));
    EXPECT_EQ(state(form).videoimage->VideoWidth(), 176);
    ASSERT_TRUE(WaitUntil([&] { return form.RecordProcessingFinished(); }));
    form.close();
}

TEST_F(Form1Test, SwitchingResolutionRenewsTheDetectorAndKeepsTheZoom) {
    backend->setDevices(
        Devices({Camera("Camera", {Format("YUY2", 320, 240), Format("YUY2", 640, 480)})}));
    TForm1 form(services());
    form.show();
    ASSERT_EQ(state(form).resolutionscb->currentText(), "640*480  (YUY2)");
    state(form).zoomtrack->setValue(10);
    form.StartRecording();
    ASSERT_TRUE(form.recording());
    state(form).motiondetector->setDetectionSecs(5);
    state(form).resolutionscb->setCurrentIndex(0);
    emit state(form).resolutionscb->activated(0);
    EXPECT_FALSE(form.recording());
    ASSERT_TRUE(WaitUntil([&] { return form.RecordProcessingFinished(); }));
    EXPECT_EQ(state(form).videoimage->VideoWidth(), 320);
    ASSERT_NE(state(form).motiondetector, nullptr);
    EXPECT_EQ(state(form).motiondetector->detectionSecs(), 3);
    EXPECT_EQ(state(form).zoomtrack->value(), 10);
    EXPECT_TRUE(form.statusText(0).isEmpty() || form.statusText(0).contains(" x "));

    // Selecting from code runs no change handler.
    state(form).resolutionscb->setCurrentIndex(1);
    EXPECT_EQ(state(form).videoimage->VideoWidth(), 320);
    form.close();
}

TEST_F(Form1Test, FramesReachThePictureAreaAndTheStatusBar) {
    TForm1 form(services());
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() > 0; }));
    EXPECT_EQ(state(form).lastbmp.width(), 320);
    EXPECT_EQ(form.statusText(0), " 320 x 240");
    EXPECT_FALSE(state(form).picturebox->pictureRect().isEmpty());
    // Activating the window later searches no more: the lists stay as the camera opened them.
    form.activateWindow();
    WaitFor(50);
    EXPECT_EQ(state(form).resolutionscb->count(), 1);
    EXPECT_EQ(state(form).camerascb->count(), 1);
    form.close();
}

// A device arrival rebuilds the frame source and the camera list and opens the first camera,
// which need not be the one in use before; a removal does the same with the cameras left.
TEST_F(Form1Test, DeviceArrivalAndRemovalRebuildTheListAndOpenTheFirstCamera) {
    backend->setDevices(Devices({Camera("Old Camera", {Format("YUY2", 320, 240)})}));
    TForm1 form(services());
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() == 320; }));
    const TVideoImage* before = state(form).videoimage.get();

    backend->setDevices(Devices({Camera("New Camera", {Format("YUY2", 176, 144)}),
                                 Camera("Old Camera", {Format("YUY2", 320, 240)})}));
    devices->Push(FakeDeviceMonitor::Camera(true, "New Camera"));
    ASSERT_TRUE(WaitUntil([&] { return state(form).camerascb->count() == 2; }));
    EXPECT_EQ(state(form).lastbmp.width(), 0)
        << "snapshots must find no frame until a new one arrives";
    ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() == 176; }));
    EXPECT_NE(state(form).videoimage.get(), before);
    EXPECT_EQ(items(state(form).camerascb), QStringList({"New Camera", "Old Camera"}));
    EXPECT_EQ(items(state(form).resolutionscb), QStringList({"176*144  (YUY2)"}));
    EXPECT_TRUE(state(form).videoimage->VideoRunning());

    backend->setDevices(Devices({Camera("Old Camera", {Format("YUY2", 320, 240)})}));
    devices->Push(FakeDeviceMonitor::Camera(false, "New Camera"));
    ASSERT_TRUE(WaitUntil([&] { return state(form).camerascb->count() == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() == 320; }));
    EXPECT_EQ(items(state(form).camerascb), QStringList({"Old Camera"}));
    EXPECT_TRUE(messages->entries.empty());
    form.close();
}

// Two notifications in a row (a camera's USB device and its capture node): the second, arriving
// while the first waits for the devices to settle, is folded into it. One frame source runs, the
// camera is opened once, and the list is the one after the last change.
TEST_F(Form1Test, TwoNotificationsInARowRebuildOnce) {
    TForm1 form(services());
    const int opensAtStart = backend->opens;
    form.show();
    const int opensPerOpening = backend->opens - opensAtStart; // what one OpenCamera costs
    ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() == 320; }));
    backend->setDevices(Devices({Camera("Test Camera"), Camera("Second")}));
    const int opensBefore = backend->opens;
    devices->Push(FakeDeviceMonitor::Usb(true, "Second"));
    // The second arrives while the first rebuild waits (its wait runs the event loop).
    QTimer::singleShot(300, [&] { devices->Push(FakeDeviceMonitor::Camera(true, "Second")); });
    ASSERT_TRUE(WaitUntil([&] { return state(form).camerascb->count() == 2; }, 8000));
    ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() == 320; }));
    WaitFor(1500); // a second rebuild, if there were one, would have run by now
    EXPECT_EQ(backend->opens - opensBefore, opensPerOpening) << "the camera was opened twice";
    EXPECT_TRUE(state(form).videoimage->VideoRunning());
    EXPECT_EQ(devices->Pending(), 0u);
    form.close();
}

// Removing the last camera ends the program after its message.
TEST_F(Form1Test, RemovingTheLastCameraEndsTheProgramAfterItsMessage) {
    TForm1 form(services());
    form.show();
    ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() == 320; }));
    backend->setDevices(Devices({}));
    devices->Push(FakeDeviceMonitor::Camera(false, "Test Camera"));
    ASSERT_TRUE(WaitUntil([&] { return form.TerminateRequested(); }));
    ASSERT_EQ(messages->entries.size(), 1u);
    EXPECT_EQ(messages->entries[0].message, "No video device found.");
    EXPECT_EQ(messages->entries[0].detail, "Application will terminate.");
    EXPECT_FALSE(state(form).videoimage->VideoRunning());
    form.close();
}

// The camera's trouble reaches the user in plain words beside the status panels: a camera that
// another program holds, and a stream that ends while it runs.
TEST_F(Form1Test, CameraTroubleShowsInTheStatusBar) {
    SyntheticDeviceSetup busy = Camera("Busy Camera");
    busy.busy = true;
    backend->setDevices(Devices({busy}));
    {
        TForm1 form(services());
        form.show();
        EXPECT_FALSE(state(form).videoimage->VideoRunning());
        EXPECT_EQ(form.statusNote().toStdString(), state(form).videoimage->LastFailureText());
        EXPECT_TRUE(form.statusNote().contains("Busy Camera")) << form.statusNote().toStdString();
        form.close();
    }
    SyntheticDeviceSetup leaving = Camera("Leaving Camera");
    leaving.scene = SyntheticScene::Unplug;
    leaving.unplugAfterFrames = 5;
    backend->setDevices(Devices({leaving}));
    TForm1 form(services());
    form.show();
    EXPECT_TRUE(form.statusNote().isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return !form.statusNote().isEmpty(); }, 10000));
    form.close();
}
