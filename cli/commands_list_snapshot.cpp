// "pixmora list" and "pixmora snapshot".
#include "cli/command_camera.h"
#include "cli/command_files.h"
#include "cli/commands.h"
#include "cli/signal_pipe.h"

#include "capture/convert/fourcc.h"
#include "imaging/pipeline.h"
#include "media/snapshot.h"
#include "mylib/paths.h"
#include "mylib/qt/log_qt.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>

namespace pixmora::cli {

namespace {

// Text from the capture and media layers, which use std::string, becomes QString here;
// fromStdString reads it as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Frame rates of intervals as text: "30", "29.97".
QString RateText(double fps) {
    // Up to five significant digits, with trailing zeros dropped: 30.0 gives "30" and 29.97003
    // gives "29.97".
    return QString::number(fps, 'g', 5);
}

// One listed capability: its format text, its size and the rate of each valid frame interval,
// which may be none.
struct ListedFormat {
    QString format;
    int width = 0;
    int height = 0;
    QList<double> rates;
};

struct ListedCamera {
    QString name;
    QString device;
    QString identity;
    // Set only when the device could not be opened; the camera is still listed, with no formats.
    QString problem; // why its formats could not be read
    QList<ListedFormat> formats;
};

// position is the camera's index in the list from GetListOfDevices, the number "pixmora list"
// prints and --camera accepts.
ListedCamera DescribeCamera(CaptureBackend& backend, int position, const std::string& name,
                            bool all) {
    ListedCamera camera;
    camera.name = Q(trimDeviceName(name));
    camera.device = Q(backend.deviceNode(position));
    camera.identity = Q(backend.deviceIdentity(position));
    std::unique_ptr<CaptureDevice> device;
    // A failed open is recorded rather than ending the listing, so one busy camera does not hide
    // the others. The backend's failure text is used when it has one.
    if (failed(backend.openDevice(position, device)) || !device) {
        camera.problem = Q(backend.failureText());
        if (camera.problem.isEmpty()) {
            camera.problem = QStringLiteral("It could not be opened.");
        }
        return camera;
    }
    // The backend's identity is used first; only if it is empty is the identity asked of the
    // opened device.
    if (camera.identity.isEmpty()) {
        camera.identity = Q(device->identity());
    }
    int count = 0;
    // If the count cannot be read it stays 0, and the camera is listed without formats.
    device->capabilityCount(count);
    for (int i = 0; i < count; ++i) {
        CaptureCapability cap;
        // Skips capabilities that cannot be read and those with videoInfo2 set. Without --all, it
        // also skips formats that canShowFourCC rejects, which keeps the list to what snapshot
        // --format accepts.
        if (failed(device->capability(i, cap)) || cap.videoInfo2 ||
            (!all && !canShowFourCC(cap.fourCC))) {
            continue;
        }
        ListedFormat f;
        // A fourCC of 0 is shown as "RGB"; other codes are trimmed of surrounding spaces.
        f.format = cap.fourCC == 0 ? QStringLiteral("RGB") : Q(fourCCText(cap.fourCC)).trimmed();
        f.width = cap.width;
        f.height = cap.height;
        std::vector<FrameInterval> intervals;
        device->frameIntervals(i, intervals);
        for (const FrameInterval& interval : intervals) {
            // Invalid intervals are dropped, so a format may end up with no rates, and its line
            // then has no fps part.
            if (interval.valid()) {
                f.rates << interval.framesPerSecond();
            }
        }
        camera.formats << f;
    }
    return camera;
}

} // namespace

int RunList(CommandContext& context, const ListOptions& options) {
    QTextStream& out = *context.out;
    std::vector<std::string> names;
    std::string problem;
    // problem describes why the devices could not be listed; it is printed only when no camera was
    // found.
    TVideoImage::GetListOfDevices(context.backend, names, problem);
    QList<ListedCamera> cameras;
    for (size_t i = 0; i < names.size(); ++i) {
        cameras << DescribeCamera(*context.backend, static_cast<int>(i), names[i], options.all);
    }
    if (options.json) {
        QJsonArray list;
        for (qsizetype i = 0; i < cameras.size(); ++i) {
            const ListedCamera& c = cameras[i];
            // index is the position in this list, the same number the text output prints before
            // each name.
            QJsonObject camera{{QStringLiteral("index"), int(i)},
                               {QStringLiteral("name"), c.name},
                               {QStringLiteral("device"), c.device},
                               {QStringLiteral("identity"), c.identity}};
            if (!c.problem.isEmpty()) {
                camera.insert(QStringLiteral("problem"), c.problem);
            }
            QJsonArray formats;
            for (const ListedFormat& f : c.formats) {
                QJsonArray rates;
                for (const double r : f.rates) {
                    rates.append(r);
                }
                formats.append(QJsonObject{{QStringLiteral("format"), f.format},
                                           {QStringLiteral("width"), f.width},
                                           {QStringLiteral("height"), f.height},
                                           {QStringLiteral("fps"), rates}});
            }
            camera.insert(QStringLiteral("formats"), formats);
            list.append(camera);
        }
        // Written even when the list is empty, as "[]", before the no-camera message below.
        out << QJsonDocument(list).toJson(QJsonDocument::Indented);
    } else {
        for (qsizetype i = 0; i < cameras.size(); ++i) {
            const ListedCamera& c = cameras[i];
            out << i << ": " << c.name << "\n";
            if (!c.device.isEmpty()) {
                out << "   device:   " << c.device << "\n";
            }
            if (!c.identity.isEmpty()) {
                out << "   identity: " << c.identity << "\n";
            }
            if (!c.problem.isEmpty()) {
                out << "   " << c.problem << "\n";
            }
            for (const ListedFormat& f : c.formats) {
                // The format is padded to four characters so the sizes line up, as in "   MJPG
                // 1920x1080  30, 15 fps".
                out << "   " << f.format.leftJustified(4) << " " << f.width << "x" << f.height;
                if (!f.rates.isEmpty()) {
                    QStringList rates;
                    for (const double r : f.rates) {
                        rates << RateText(r);
                    }
                    out << "  " << rates.join(QStringLiteral(", ")) << " fps";
                }
                out << "\n";
            }
        }
    }
    // The list is flushed before the no-camera message goes to err, so the two do not interleave
    // on a shared terminal.
    out.flush();
    if (cameras.isEmpty()) {
        *context.err << "pixmora: No camera found."
                     << (problem.empty() ? QString() : u' ' + Q(problem)) << Qt::endl;
        return kExitNoCamera;
    }
    return kExitDone;
}

int RunSnapshot(CommandContext& context, const SnapshotOptions& options) {
    QTextStream& err = *context.err;

    OutputTarget target;
    QString error;
    // Only these extensions are accepted for a file. If the output cannot be used, the command
    // fails with ResolveOutput's code before the camera is opened.
    int code = ResolveOutput(options.file,
                             {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                              QStringLiteral("bmp")},
                             target, error);
    if (code != kExitDone) {
        return context.fail(code, error);
    }
    // A folder takes the snapshot type stored by the window. A file takes its type from the
    // suffix: png and bmp name their types, and anything else accepted here, jpg or jpeg, gives
    // JPEG.
    int type = context.settings.saveAsType;
    if (!target.isFolder) {
        const QString suffix = target.suffix;
        type = suffix == QLatin1String("png")   ? int(SnapshotType::Png)
               : suffix == QLatin1String("bmp") ? int(SnapshotType::Bmp)
                                                : int(SnapshotType::Jpeg);
    }

    CommandCamera camera(context.backend, context.tickMs);
    CommandCamera::Request request{options.camera.camera, options.camera.size,
                                   options.camera.fourCC};
    // A camera that cannot be opened fails with open()'s code and reason; nothing has been written
    // yet.
    code = camera.open(request, error);
    if (code != kExitDone) {
        return context.fail(code, error);
    }
    // By default a second's frames: cameras need about that long for their automatic exposure
    // and white balance to settle after the stream starts.
    camera.skipFrames(options.skip >= 0
                          ? options.skip
                          : static_cast<int>(std::lround(camera.reportedFrameRate())));

    // Runs until one handler calls exit: the last picture saved, a save failing, the camera
    // stopping, no first picture in time, or a signal. Its code becomes the command's result.
    QEventLoop loop;
    SignalPipe signalPipe;
    QTimer intervalTimer;
    intervalTimer.setSingleShot(true);
    QTimer firstFrameTimer;
    firstFrameTimer.setSingleShot(true);
    PipelineSettings pipelineSettings;
    pipelineSettings.colour = context.settings.colour;
    PipelineState pipelineState;
    ColourRequests requests;
    int taken = 0;
    // True when the next delivered frame is to be saved. It starts true so the first frame after
    // the skipped ones is taken, goes false at each save, and intervalTimer sets it back.
    bool due = true;
    // Set once the pictures are done. The handler is not cleared from inside itself: that would
    // destroy the running closure.
    bool finished = false;

    camera.onArrival = [&] {
        // Only the first arrival stops the timer; later arrivals find it inactive.
        if (firstFrameTimer.isActive()) {
            qCDebug(lcCapture) << "First picture";
            firstFrameTimer.stop();
        }
    };
    camera.onFrame = [&](Bitmap24& frame) {
        if (finished || !due) {
            return;
        }
        due = false;
        if (options.effects) {
            RunFramePipeline(frame, pipelineSettings, requests, pipelineState);
        }
        std::string fileName;
        if (target.isFolder) {
            // A folder gets the window's snapshot names. A file in a series of more than one
            // picture gets a unique numbered name beside the path. A single picture goes to the
            // exact path.
            fileName = SnapshotFileName(target.path.toStdString(), type, false);
        } else if (options.count > 1) {
            fileName = UniqueFileName(target.path.toStdString(), "", 8, true);
        } else {
            fileName = target.path.toStdString();
        }
        qCDebug(lcMedia) << "Saving the picture";
        const std::string why = WriteSnapshotFile(frame, static_cast<SnapshotType>(type), fileName);
        if (!why.empty()) {
            loop.exit(context.fail(
                kExitOutput,
                QStringLiteral("Could not save file %1: %2").arg(Q(fileName), Q(why))));
            // finished stops later frames from being saved after the loop has been told to exit
            // with kExitOutput.
            finished = true;
            return;
        }
        qCDebug(lcMedia) << "Picture saved";
        *context.out << Q(fileName) << Qt::endl;
        // With --count 3 the loop exits after the third save. Before that the timer restarts: an
        // interval of 1.5 gives 1500 ms, counted from the end of this save, and frames arriving
        // meanwhile are dropped because due is false.
        if (++taken == options.count) {
            finished = true;
            loop.exit(kExitDone);
            return;
        }
        intervalTimer.start(static_cast<int>(std::lround(options.interval * 1000)));
    };
    QObject::connect(&intervalTimer, &QTimer::timeout, [&] { due = true; });
    // The camera stopping at any point, even between pictures of a series, ends the command with
    // kExitCameraFailed and the camera's reason.
    camera.onStopped = [&](const QString& why) { loop.exit(context.fail(kExitCameraFailed, why)); };
    QObject::connect(&firstFrameTimer, &QTimer::timeout, [&] {
        loop.exit(
            context.fail(kExitCameraFailed,
                         QStringLiteral("The camera \"%1\" sent no picture.").arg(camera.name())));
    });
    // If no picture arrives within kFirstFrameTimeoutMs, the command fails with kExitCameraFailed
    // and the camera's name.
    firstFrameTimer.start(kFirstFrameTimeoutMs);
    QObject::connect(&signalPipe, &SignalPipe::received, [&] {
        // An interrupted series says how far it got. The pictures already saved are kept, and the
        // exit is still kExitDone.
        if (taken < options.count) {
            err << "pixmora: Stopped after " << taken << " of " << options.count << " pictures."
                << Qt::endl;
        }
        loop.exit(kExitDone);
    });
    code = loop.exec();
    // The handlers capture this function's locals by reference; they are cleared before close()
    // and before those locals go out of scope.
    camera.onArrival = nullptr;
    camera.onFrame = nullptr;
    camera.onStopped = nullptr;
    camera.close();
    return code;
}

} // namespace pixmora::cli
