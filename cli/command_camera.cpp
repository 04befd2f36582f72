/*
 * Picks a camera and one of its listed size entries, then opens it through a TVideoImage frame
 * source and relays its events. open lists the devices, resolves request.camera with FindCamera,
 * installs the picture and status handlers, and starts the source by list position with a callback
 * that picks the size entry while the camera opens; FindSizeEntry serves an explicit size or
 * format, PreferredSizeEntry the default. The handlers capture this, and close, which the
 * destructor calls, stops and releases the source with them. Each frame reaches onArrival, then
 * the skip counter, then onFrame.
 */
#include "cli/command_camera.h"

#include "capture/camera_choice.h"
#include "capture/convert/fourcc.h"
#include "capture/qt/video_image_qt.h"
#include "mylib/qt/log_qt.h"

#include <QStringList>

namespace pixmora::cli {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// E.g. {"Cam A", "Cam B"} gives "0: Cam A; 1: Cam B", the positions FindCamera accepts.
QString NameList(const std::vector<std::string>& names) {
    QStringList list;
    for (size_t i = 0; i < names.size(); ++i) {
        list << QStringLiteral("%1: %2").arg(i).arg(Q(names[i]));
    }
    return list.join(QStringLiteral("; "));
}

// The format of an entry "640*480  (YUY2)"; false when it has none.
bool EntryFourCC(const std::string& entry, uint32_t& fourCC) {
    // The last '(' is used, so brackets earlier in the entry do not count; exactly four characters
    // and a ')' must follow it, e.g. "640*480  (YUY2)" yields "YUY2".
    const size_t open = entry.rfind('(');
    if (open == std::string::npos || entry.size() < open + 6 || entry[open + 5] != ')') {
        return false;
    }
    const std::string code = entry.substr(open + 1, 4);
    // RGB's text is compared first and mapped to kFourCCRgb rather than packed from its
    // characters.
    fourCC = code == fourCCText(kFourCCRgb) ? kFourCCRgb
                                            : makeFourCC(code[0], code[1], code[2], code[3]);
    return true;
}

bool CanShowEntry(const std::string& entry) {
    uint32_t fourCC = 0;
    return EntryFourCC(entry, fourCC) && canShowFourCC(fourCC);
}

QString SizeList(const std::vector<std::string>& sizes) {
    QStringList list;
    for (const std::string& entry : sizes) {
        if (CanShowEntry(entry)) {
            // simplified collapses the double blank and '*' becomes 'x', so "640*480  (YUY2)"
            // reads "640x480 (YUY2)"; entries in formats the program cannot show are left out.
            list << Q(entry).simplified().replace(u'*', u'x');
        }
    }
    return list.join(QStringLiteral(", "));
}

} // namespace

int FindCamera(const std::vector<std::string>& names, const QString& wanted) {
    const QString w = wanted.trimmed();
    if (w.isEmpty()) {
        return names.empty() ? -1 : 0;
    }
    bool isNumber = false;
    const int position = w.toInt(&isNumber);
    // A number in range is taken as a position before any name is compared; an out-of-range number
    // such as "7" with two cameras falls through to the name match.
    if (isNumber && position >= 0 && static_cast<size_t>(position) < names.size()) {
        return position;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (Q(trimDeviceName(names[i])).compare(w, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int FindSizeEntry(const std::vector<std::string>& sizes, const std::optional<FrameSize>& size,
                  std::optional<uint32_t> fourCC) {
    // The trailing blank keeps "640*480 " from matching the start of an entry such as "640*4800
    // (YUY2)", since the test below is a prefix match.
    std::string dimensions; // "640*480 "
    if (size) {
        dimensions.append(std::to_string(size->width))
            .append(1, '*')
            .append(std::to_string(size->height))
            .append(1, ' ');
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        const std::string& entry = sizes[i];
        uint32_t code = 0;
        // With a format, the entry must carry exactly that code and one the program can show;
        // without one, IsOfferedSizeEntry decides. The first entry passing both tests is returned.
        if (fourCC ? !EntryFourCC(entry, code) || code != *fourCC || !canShowFourCC(code)
                   : !IsOfferedSizeEntry(entry)) {
            continue;
        }
        // rfind from position 0 only matches at the start, a prefix test; with no size asked,
        // every entry of the right format passes.
        if (!dimensions.empty() && entry.rfind(dimensions, 0) != 0) {
            continue;
        }
        return static_cast<int>(i);
    }
    return -1;
}

CommandCamera::CommandCamera(std::shared_ptr<CaptureBackend> backend,
                             std::function<uint32_t()> tickMs)
    : m_backend(std::move(backend))
    , m_tickMs(std::move(tickMs)) {}

CommandCamera::~CommandCamera() {
    close();
}

int CommandCamera::open(const Request& request, QString& error) {
    std::vector<std::string> names;
    std::string problem;
    TVideoImage::GetListOfDevices(m_backend, names, problem);
    if (names.empty()) {
        error = QStringLiteral("No camera found.");
        if (!problem.empty()) {
            error += u' ' + Q(problem);
        }
        return kExitNoCamera;
    }
    const int position = FindCamera(names, request.camera);
    if (position < 0) {
        error = QStringLiteral("There is no camera \"%1\". The cameras are %2.")
                    .arg(request.camera, NameList(names));
        return kExitNoCamera;
    }
    m_name = Q(trimDeviceName(names[static_cast<size_t>(position)]));

    // The handlers below capture this; close releases the source together with them.
    m_source = createVideoImage(m_backend, m_tickMs);
    // The picture travels with the new-frame event; the handler works on it in place and the
    // frame source reuses its buffer for a later frame.
    m_source->OnNewPicture = [this](TVideoImage*, Bitmap24& picture) {
        // onArrival runs before the skip test, so settling frames are counted too; each skipped
        // frame lowers m_skip by one until it reaches 0.
        if (onArrival) {
            onArrival();
        }
        if (m_skip > 0) {
            --m_skip;
            return;
        }
        // Empty pictures are not handed on.
        if (!picture.empty() && onFrame) {
            onFrame(picture);
        }
    };
    m_source->OnStreamStatus = [this](TVideoImage*, const std::string& text) {
        if (!text.empty() && onStopped) {
            onStopped(Q(text));
        }
    };
    // The size is chosen from the camera's list while it opens, so that it streams once, at
    // once at that size.
    std::vector<std::string> sizes;
    // The size or format asked for is not offered (a camera without formats offers none).
    bool missing = request.size || request.fourCC;
    // Called by VideoStart with the camera's listed entries; it keeps a copy in sizes for the
    // refusal message and records in missing whether a requested entry was found, so that a start
    // which still succeeds is reported below as a usage error.
    const auto chooseFormat = [&](const std::vector<std::string>& listed,
                                  FrameInterval&) -> int32_t {
        sizes = listed;
        if (request.size || request.fourCC) {
            const int entry = FindSizeEntry(sizes, request.size, request.fourCC);
            missing = entry < 0;
            return entry;
        }
        // The default choice ranks entries by each one's first listed frame interval as frames per
        // second, 0 for an entry without intervals.
        return PreferredSizeEntry(sizes, [this](int i) {
            const std::vector<FrameInterval> rates = m_source->FrameIntervals(i);
            return rates.empty() ? 0.0 : rates.front().framesPerSecond();
        });
    };
    // "#n": the n-th camera of the list, also where two cameras share a name.
    const std::string byPosition = QStringLiteral("#%1").arg(position + 1).toStdString();
    if (m_source->VideoStart(byPosition, chooseFormat) != 0) {
        error = Q(m_source->LastFailureText());
        if (error.isEmpty()) {
            error = QStringLiteral("The camera \"%1\" could not be started.").arg(m_name);
        }
        // The source is dropped so a failed open leaves no half-started camera and close has
        // nothing to stop.
        m_source.reset();
        return kExitCameraFailed;
    }

    qCDebug(lcCapture) << "Camera" << m_name << "started";
    if (missing) {
        // E.g. size 1280x720 with MJPG gives "1280x720 (MJPG)"; a format alone gives " (MJPG)",
        // trimmed below to "(MJPG)".
        const QString wanted =
            (request.size
                 ? QStringLiteral("%1x%2").arg(request.size->width).arg(request.size->height)
                 : QString()) +
            (request.fourCC ? QStringLiteral(" (%1)").arg(Q(fourCCText(*request.fourCC)).trimmed())
                            : QString());
        error = QStringLiteral("The camera \"%1\" has no size %2. Its sizes are %3.")
                    .arg(m_name, wanted.trimmed(), SizeList(sizes));
        // The camera did start, so it is stopped before the usage code is returned.
        close();
        return kExitUsage;
    }
    if (!m_source->LastFailureText().empty()) {
        // The camera could not take or stream the size chosen; it runs in another.
        error = Q(m_source->LastFailureText());
        close();
        return kExitCameraFailed;
    }
    qCDebug(lcCapture) << "Camera" << m_name << "opened at"
                       << Q(formatText(m_source->VideoWidth(), m_source->VideoHeight(),
                                       m_source->VideoFourCC()));
    return kExitDone;
}

void CommandCamera::close() {
    if (m_source) {
        m_source->VideoStop();
        m_source.reset();
    }
}

double CommandCamera::reportedFrameRate() const {
    const CaptureDevice* device = m_source ? m_source->Device() : nullptr;
    const double rate = device ? device->frameRate() : 0.0;
    // A device that reports 0, or no device, falls back to 30.
    return rate > 0 ? rate : 30.0;
}

double CommandCamera::measuredFrameRate() const {
    return m_source ? m_source->FramesPerSecond() : 0.0;
}

} // namespace pixmora::cli
