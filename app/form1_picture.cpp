// Frames and the picture: each frame's way from the frame source through the pipeline into the
// picture area; the zoom slider; the status bar's one-second tick.
#include "app/form1.h"

#include "mylib/qt/log_qt.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <utility>

namespace pixmora {

namespace {

void ignoreExaminedPicture(TMotionDetect_bmp*, const FrameRef&) {}

// The locale's separator between hours and minutes ("." in Finnish, ":" in most).
QChar timeSeparator() {
    const QString format = QLocale().timeFormat(QLocale::ShortFormat);
    const qsizetype h = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    for (qsizetype i = h < 0 ? 0 : h; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (!c.isLetter() && c != u'\'' && !c.isSpace()) {
            return c;
        }
    }
    return u':';
}

} // namespace

int TForm1::FrameThreadsSetting() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("PIXMORA_FRAME_THREADS", &ok);
    return ok && n > 0 ? n : 0;
}

void TForm1::NewVideoFrame(TVideoImage* Sender, Bitmap24& Picture) {
    // A frame of a replaced source may arrive inside the message processing of the current
    // source's frame; frames never nest.
    if (m_inFrame) {
        return;
    }
    releaseRetiredSources(Sender);
    if (Sender != videoimage.get() || !m_framesAttached || m_destroyed) {
        return;
    }
    m_inFrame = true;
    struct InFrame {
        bool& flag;
        ~InFrame() { flag = false; }
    } inFrame{m_inFrame};

    // A new frame size reallocates the bitmaps the picture area paints from (lastbmp, the
    // pipeline's 32-bit picture): let go of them and of the views over them first, so that a
    // repaint during the message processing below never reads freed memory.
    if (Picture.width() != lastbmp.width() || Picture.height() != lastbmp.height()) {
        picturebox->ClearPicture();
    }
    const int w = Picture.width();
    const int h = Picture.height();
    if (w != m_sizeTextWidth || h != m_sizeTextHeight || statusText(0) != m_sizeText) {
        m_sizeText = QStringLiteral(" %1 x %2").arg(w).arg(h);
        m_sizeTextWidth = w;
        m_sizeTextHeight = h;
        if (statusText(0) != m_sizeText) {
            setStatusText(0, m_sizeText);
        }
    }
    processFrame(Picture, true); // the finished frame is lastbmp now
    if (m_destroyed || lastbmp.empty()) {
        return;
    }
    if (Sender->FramesWaiting() > 0) {
        return; // a newer frame is drawn instead
    }
    // The pipeline's picture to show is wrapped as it is (its 32-bit picture, or lastbmp when
    // mirrored); the picture area keeps the views, so no frame allocates here.
    const QImage& shown = picturebox->frameView(
        reinterpret_cast<const uchar*>(m_shown.bits), m_shown.width, m_shown.height, m_shown.stride,
        m_shown.bgrx32 ? QImage::Format_RGB32 : QImage::Format_BGR888);
    DrawScaled(picturebox, picturebox->rect(), &shown, w, h);
    ++m_statsShown;
    if (m_stats) {
        m_statsLongestNs =
            std::max<int64_t>(m_statsLongestNs, m_statsClock.nsecsElapsed() - m_statsWorkStartNs);
    }
}

void TForm1::ProcessFrame(Bitmap24& frame) {
    processFrame(frame, false);
}

void TForm1::processFrame(Bitmap24& frame, bool frameIsScratch) {
    framect = framect == INT32_MAX ? 0 : framect + 1;
    if (framect / 60 == 0) {
        // Buttons, sliders and timers get their turn on the first 59 frames of each second.
        QCoreApplication::processEvents();
        if (m_destroyed) {
            return;
        }
    }
    if (m_stats) {
        m_statsWorkStartNs = m_statsClock.nsecsElapsed();
    }
    PipelineSettings settings;
    settings.zoomtrackPosition = zoomtrack->value();
    settings.zoomamt = zoomamt;
    settings.sharpen = sharpencb->isChecked();
    settings.motiondetect = motiondetectcb->isChecked();
    settings.highlight = highlightcb->isChecked();
    settings.grayscale = grayscalecb->isChecked();
    settings.mirror = mirrorcb->isChecked();
    settings.colour = colourSettings();
    ColourRequests& requests = colourRequests();
    m_pipeline.motiondetector = motiondetector.get();
    m_shown = RunFramePipeline(frame, settings, requests, m_pipeline);

    if (settings.motiondetect) {
        updateMotionMeter();
    }
    // The recording (at its rate) or the seconds kept before a motion start, and the frame
    // source's delivery mode.
    m_capture->frameFinished(frame);
    if (frameIsScratch) {
        lastbmp.swap(frame);
    } else {
        lastbmp.assign(frame);
    }
    if (!m_shown.bgrx32 && m_shown.bits) {
        // The finished frame is lastbmp now (the caller's bitmap may change).
        m_shown.bits = lastbmp.data();
        m_shown.stride = lastbmp.stride();
    }
    requests.dobrightcont = false;
    requests.dorgb = false;
    requests.dohsl = false;
}

void TForm1::DrawScaled(PictureBox* canvas, const QRect& target, const QImage* bitmap, int width,
                        int height) {
    if (!canvas) {
        throw AssertionFailure("DrawScaled: no canvas", "unit1");
    }
    if (width <= 0) {
        throw AssertionFailure("DrawScaled: width cannot be negative", "unit1");
    }
    if (height <= 0) {
        throw AssertionFailure("DrawScaled: height cannot be negative", "unit1");
    }
    if (bitmap) {
        canvas->drawScaled(target, *bitmap, width, height);
    }
}

void TForm1::CreateMotionDetector() {
    motiondetector = std::make_unique<TMotionDetect_bmp>();
    m_capture->attachDetector(*motiondetector);
    motiondetector->onGetImage = &ignoreExaminedPicture;
    loadCameraMotionMask();         // the current camera's mask, with the options in use
    m_capture->dropBeforeTrigger(); // pictures of another camera or size
    m_pipeline.motioninit = true;
}

float TForm1::ZoomAmount(int position, int maximum) {
    return static_cast<float>(static_cast<long double>(position) / maximum * 2 + 1);
}

QString TForm1::ZoomLabelText(float amount) {
    // One decimal, halves to even in the first decimal (nearbyint rounds to even).
    const double v = std::nearbyint(static_cast<double>(amount) * 10.0) / 10.0;
    if (v == 1.0) {
        return QStringLiteral("0");
    }
    return u'x' + QLocale().toString(v, 'g', QLocale::FloatingPointShortest);
}

void TForm1::zoomtrackChange() {
    zoomamt = ZoomAmount(zoomtrack->value(), zoomtrack->maximum());
    zoomnumlabel->setText(ZoomLabelText(zoomamt));
}

QString TForm1::RecordingTimeText(int32_t seconds) {
    const int32_t s = seconds % 86400; // a time of day: 24 hours wrap to 00
    const QChar sep = timeSeparator();
    return QStringLiteral("%1%2%3%4%5")
        .arg(s / 3600, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(s / 60 % 60, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(s % 60, 2, 10, QChar(u'0'));
}

QString TForm1::FpsText(double framesPerSecond) {
    const long n = std::lrint(framesPerSecond); // ties to even in the default rounding mode
    return n > 0 ? QStringLiteral(" %1 fps").arg(n) : QString();
}

void TForm1::Timer1Timer() {
    setStatusText(1, FpsText(videoimage ? videoimage->FramesPerSecond() : 0.0));
    if (recording()) {
        ++numseconds;
        setStatusText(2, QStringLiteral(" Recording. . . ") + RecordingTimeText(numseconds));
    }
    framect = 0;
}

void TForm1::printStats() {
    const TVideoImage* source = videoimage.get();
    // The lifetime count: FramesSkipped starts again at every camera start.
    const int64_t skippedNow = source ? source->TotalFramesSkipped() : 0;
    if (source != m_statsSource) {
        m_statsSource = source;
        m_statsSkippedBase = 0; // a new source counts from 0
    }
    const double fps = source ? source->FramesPerSecond() : 0.0;
    std::fprintf(stderr, "stats: shown=%d skipped=%lld fps=%.1f longest=%.1fms\n", m_statsShown,
                 static_cast<long long>(skippedNow - m_statsSkippedBase), fps,
                 static_cast<double>(m_statsLongestNs) / 1e6);
    m_statsLongestNs = 0;
    std::fflush(stderr);
    m_statsShown = 0;
    m_statsSkippedBase = skippedNow;
}

} // namespace pixmora
