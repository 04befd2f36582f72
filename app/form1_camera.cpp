// Cameras: the camera list, opening the chosen camera with its resolution list and preferred
// resolution, switching resolution, and rebuilding all of it when a device arrives or goes.
#include "app/form1.h"

#include "capture/camera_choice.h"
#include "capture/qt/video_image_qt.h"
#include "mylib/qt/log_qt.h"
#include "mylib/qt/messages.h"
#include "mylib/qt/system.h"

#include <QCoreApplication>

namespace pixmora {

namespace {

// Devices the program does not offer (virtual cameras), matched as case-sensitive substrings.
const char* const kExcludedCameras[] = {"Logi Capture", "OBS Virtual Camera",
                                        "screen-capture-recorder"};

bool isOfferedFormat(const QString& entry) {
    return IsOfferedSizeEntry(entry.toStdString());
}

} // namespace

void TForm1::SeekCameras() {
    if (camerassought) {
        return;
    }
    camerassought = true;
    camerascb->clear();
    resolutionscb->clear();
    bool noDevice = false;
    std::string problem; // why a device present could not be listed, in plain words
    {
        setStatusText(0, QStringLiteral(" Seeking cameras"));
        BusyCursor busy;
        cameralistbusy = true;
        try {
            std::vector<std::string> names;
            TVideoImage::GetListOfDevices(m_services.backend, names, m_cameraIdentities, problem);
            noDevice = names.empty();
            for (const std::string& name : names) {
                camerascb->addItem(QString::fromStdString(name));
            }
            for (int i = camerascb->count() - 1; i >= 0; --i) {
                camerascb->setItemData(i, i, kIndexRole);
                const QString text = camerascb->itemText(i);
                for (const char* excluded : kExcludedCameras) {
                    if (text.contains(QLatin1String(excluded), Qt::CaseSensitive)) {
                        camerascb->removeItem(i);
                        break;
                    }
                }
            }
            camerascb->setCurrentIndex(camerascb->count() > 0 ? 0 : -1);
            // The camera chosen last, when it is here.
            const std::string last = m_profiles.lastCamera();
            for (int i = 0; i < camerascb->count() && !last.empty(); ++i) {
                const size_t device = camerascb->itemData(i, kIndexRole).toUInt();
                if (device < m_cameraIdentities.size() && m_cameraIdentities[device] == last) {
                    camerascb->setCurrentIndex(i);
                    break;
                }
            }
        } catch (const std::exception& e) {
            qCWarning(lcCapture) << "listing the cameras failed:" << e.what();
        }
        cameralistbusy = false;
        setStatusText(0, QString());
        setStatusText(1, QString());
    }
    if (camerascb->count() == 0) {
        setStatusText(0, QStringLiteral(" No cameras found"));
    }
    if (noDevice) {
        qCWarning(lcCapture) << "no video device found; the program ends";
        // Where a device is there but could not be read (no permission, say), the reason goes
        // before the standard detail.
        const QString terminate = QStringLiteral("Application will terminate.");
        ShowInfo(MessageKind::Error, QStringLiteral("No video device found."),
                 problem.empty()
                     ? terminate
                     : QString::fromStdString(problem) + QStringLiteral("\n\n") + terminate);
        requestTerminate();
    }
}

void TForm1::camerascbChange() {
    if (cameralistbusy || camerascb->count() == 0) {
        return;
    }
    closeCameraDialogs();
    m_profiles.setLastCamera(cameraIdentity());
    StopRecording();
    detection = false;
    m_pipeline.motiondetector = nullptr;
    motiondetector.reset();
    ++m_openSerial; // a choice made for the camera that stops is dropped
    try {
        videoimage->VideoStop();
    } catch (const std::exception& e) {
        qCWarning(lcCapture) << "stopping the camera failed:" << e.what();
    }
    // The chosen camera opens when the stopped one has settled; choosing again meanwhile
    // waits anew for the latest choice.
    m_cameraSwitchTimer.start();
}

void TForm1::openChosenCamera() {
    if (m_destroyed || !videoimage) {
        return;
    }
    picturebox->ClearPicture();
    OpenCamera();
    zoomtrack->setValue(0); // runs zoomtrackChange when the slider moves: zoom 1.0
    CreateMotionDetector();
}

void TForm1::OpenCamera() {
    if (camerascb->count() == 0 || !videoimage) {
        return;
    }
    closeCameraDialogs();
    m_framesAttached = false;
    loadCameraMotionMask();
    m_profiles.beginOpening(); // the profile's warnings are said once per opening
    ++m_openSerial;
    // The resolution list is loaded, and the format to open at chosen, while the camera opens,
    // before it streams: it streams once, at once at that format.
    bool listed = false;
    bool preferred = false;
    const auto chooseFormat = [this, &listed, &preferred](const std::vector<std::string>& sizes,
                                                          FrameInterval& rate) -> int32_t {
        listed = true;
        resolutionsloading = true;
        setStatusText(0, QStringLiteral(" Loading resolutions"));
        try {
            resolutionscb->setUpdatesEnabled(false);
            resolutionscb->clear();
            for (const std::string& entry : sizes) {
                resolutionscb->addItem(QString::fromStdString(entry));
            }
            for (int i = resolutionscb->count() - 1; i >= 0; --i) {
                resolutionscb->setItemData(i, i, kIndexRole);
                if (!isOfferedFormat(resolutionscb->itemText(i))) {
                    resolutionscb->removeItem(i);
                }
            }
            resolutionscb->setUpdatesEnabled(true);
            if (const int remembered = rememberedFormatEntry(rate); remembered >= 0) {
                // The format kept in the camera's profile wins over the ladder.
                resolutionscb->setCurrentIndex(remembered);
                preferred = true;
            } else if (resolutionscb->count() > 0) {
                resolutionscb->setCurrentIndex(0);
                for (const char* width : kPreferredWidths) {
                    if (SelectPreferredResolution(QString::fromLatin1(width))) {
                        preferred = true;
                        break;
                    }
                }
            }
        } catch (const std::exception& e) {
            resolutionscb->setUpdatesEnabled(true);
            qCWarning(lcCapture) << "reading the camera's sizes failed:" << e.what();
        }
        resolutionsloading = false;
        setStatusText(0, QStringLiteral(" Opening camera"));
        return preferred ? resolutionscb->currentData(kIndexRole).toInt() : -1;
    };
    bool started = false;
    {
        BusyCursor busy;
        setStatusText(0, QStringLiteral(" Opening camera"));
        const std::string name = camerascb->currentText().toStdString();
        try {
            if (videoimage->VideoStart(name, chooseFormat) == 0) {
                started = true;
                // Empty, or why the camera streams another format than the one chosen.
                const QString why = QString::fromStdString(videoimage->LastFailureText());
                if (!why.isEmpty()) {
                    qCWarning(lcCapture)
                        << "setting resolution" << resolutionscb->currentText() << "failed:" << why;
                }
                setStatusNote(why);
            } else {
                const QString why = QString::fromStdString(videoimage->LastFailureText());
                qCWarning(lcCapture)
                    << "camera" << camerascb->currentText() << "could not be started:" << why;
                setStatusNote(why);
            }
        } catch (const std::exception& e) {
            qCWarning(lcCapture) << "starting camera" << camerascb->currentText()
                                 << "failed:" << e.what();
        }
        setStatusText(0, QString());
        setStatusText(1, QString());
    }
    if (!started || !listed) {
        // No camera running, or one without formats: no sizes to offer.
        resolutionsloading = true;
        resolutionscb->clear();
        resolutionsloading = false;
    }
    if (started && preferred) {
        // A new format: motion is compared afresh (the mask of this camera, a new reference).
        detection = false;
        m_pipeline.motiondetector = nullptr;
        motiondetector.reset();
        CreateMotionDetector();
    }
    m_framesAttached = true;
}

int TForm1::PreferredEntry(const QStringList& entries, const QString& W,
                           const std::function<double(int row)>& fps) {
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(entries.size()));
    for (const QString& entry : entries) {
        list.push_back(entry.toStdString());
    }
    return PreferredSizeEntryOfWidth(list, W.toStdString(), fps);
}

bool TForm1::SelectPreferredResolution(const QString& W) {
    QStringList entries;
    for (int i = 0; i < resolutionscb->count(); ++i) {
        entries.push_back(resolutionscb->itemText(i));
    }
    const int chosen = PreferredEntry(entries, W, [this](int row) {
        const std::vector<FrameInterval> intervals =
            videoimage
                ? videoimage->FrameIntervals(resolutionscb->itemData(row, kIndexRole).toInt())
                : std::vector<FrameInterval>();
        return intervals.empty() ? 0.0 : intervals.front().framesPerSecond();
    });
    if (chosen < 0) {
        return false;
    }
    resolutionscb->setCurrentIndex(chosen);
    return true;
}

void TForm1::resolutionscbChange() {
    changeResolution(FrameInterval{});
}

bool TForm1::changeResolution(const FrameInterval& rate) {
    if (resolutionsloading || resolutionscb->count() == 0 || !videoimage) {
        return false;
    }
    bool changed = false;
    StopRecording();
    detection = false;
    m_pipeline.motiondetector = nullptr;
    motiondetector.reset();
    {
        setStatusText(0, QStringLiteral(" Setting resolution"));
        BusyCursor busy;
        try {
            if (videoimage->SetResolutionByIndex(resolutionscb->currentData(kIndexRole).toInt(),
                                                 rate) == 0) {
                picturebox->ClearPicture(); // FormResize: room for the first frame of the new size
                setStatusNote(QString());
                changed = true;
            } else {
                // The camera went back to its previous format and keeps running; say why.
                qCWarning(lcCapture)
                    << "setting resolution" << resolutionscb->currentText()
                    << "failed:" << QString::fromStdString(videoimage->LastFailureText());
                setStatusNote(QString::fromStdString(videoimage->LastFailureText()));
            }
        } catch (const std::exception& e) {
            qCWarning(lcCapture) << "setting resolution" << resolutionscb->currentText()
                                 << "failed:" << e.what();
        }
        setStatusText(0, QString());
        setStatusText(1, QString());
        CreateMotionDetector();
    }
    return changed;
}

void TForm1::UsbChange(bool, const std::string&, const std::string&, const std::string&) {
    switch (m_deviceChange) {
    case DeviceChangeStep::Waiting:
        // Folded into the waiting change: it waits a second from this notification on, so one
        // frame source is rebuilt and one camera opened, from the list after the last change.
        m_deviceSettleTimer.start();
        return;
    case DeviceChangeStep::Searching:
        m_deviceChangeAgain = true; // the list being read may already be out of date
        return;
    case DeviceChangeStep::None:
        break;
    }
    if (m_destroyed) {
        return;
    }
    m_deviceChange = DeviceChangeStep::Waiting;
    // The camera stops for the rebuild (it may be the one unplugged): a recording is finished
    // with the frames it has, as for a change of camera. A camera chosen in the list and not yet
    // opened is overtaken by the rebuild.
    StopRecording();
    m_cameraSwitchTimer.stop();
    ++m_openSerial;
    closeCameraDialogs();
    replaceFrameSource();
    lastbmp.resize(0, 0);
    camerassought = false;
    picturebox->ClearPicture();
    m_deviceSettleTimer.start();
}

void TForm1::deviceChangeSettled() {
    if (m_destroyed) {
        m_deviceChange = DeviceChangeStep::None;
        return;
    }
    m_deviceChange = DeviceChangeStep::Searching;
    SeekCameras(); // may show "No video device found." and ask the program to end
    if (!m_destroyed) {
        OpenCamera();
    }
    m_deviceChange = DeviceChangeStep::None;
    releaseRetiredSources(videoimage.get());
    if (std::exchange(m_deviceChangeAgain, false) && !m_destroyed) {
        UsbChange(true, {}, {}, {});
    }
}

void TForm1::replaceFrameSource() {
    if (videoimage) {
        try {
            videoimage->VideoStop();
        } catch (const std::exception& e) {
            qCWarning(lcCapture) << "stopping the camera failed:" << e.what();
        }
        m_retiredSources.push_back(std::move(videoimage));
    }
    videoimage = createVideoImage(m_services.backend, m_services.tickMs);
    attachFrameHandler();
    releaseRetiredSources(videoimage.get());
}

void TForm1::attachFrameHandler() {
    // PIXMORA_FRAME_THREADS=1: the whole frame on the UI thread, for comparisons.
    if (videoimage) {
        videoimage->SetConvertAhead(FrameThreadsSetting() != 1);
    }
    // Bound once per frame source and never reassigned while it lives (it may be running when a
    // rebuild happens); frames of a replaced source are ignored by NewVideoFrame.
    videoimage->OnNewPicture = [this](TVideoImage* sender, Bitmap24& picture) {
        NewVideoFrame(sender, picture);
    };
    // A stream that ended or stalled (and its recovery, with an empty text) shows in the status
    // bar and ends a running recording; a replaced source has nothing more to say.
    videoimage->OnStreamStatus = [this](TVideoImage* sender, const std::string& text) {
        if (sender == videoimage.get() && !m_destroyed) {
            const QString why = QString::fromStdString(text);
            setStatusNote(why);
            if (!why.isEmpty()) {
                CameraStoppedWhileRecording(why);
            }
        }
    };
    // The camera's stored controls, each time before it streams: when it opens (also after a
    // replug), after a format change and before a restart after a stall or a resume.
    videoimage->OnBeforeStream = [this](CaptureDevice& device) { applyCameraProfile(device); };
    m_framesAttached = true;
}

void TForm1::releaseRetiredSources(const TVideoImage* inUse) {
    // A replaced source may still be handling the frame whose message processing ran the
    // rebuild; it is freed once no frame is being handled.
    if (m_inFrame) {
        return;
    }
    std::erase_if(m_retiredSources, [inUse](const std::unique_ptr<TVideoImage>& source) {
        return source.get() != inUse;
    });
}

} // namespace pixmora
