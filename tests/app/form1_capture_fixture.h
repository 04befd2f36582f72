#pragma once
// The fixture of the main window's tests on the synthetic camera with real files: recorded sounds
// and folder opener, the real FFmpeg and an independent reader (ffprobe, FFmpeg's decoder).
#include "app/options_dialog.h"
#include "form1_fixture.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QDir>
#include <QMap>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace pixmora::test {

// What the window played.
struct SoundLog {
    QStringList waves;
    std::vector<int> tones; // frequencies
};

class FakeSounds : public Sounds {
public:
    explicit FakeSounds(std::shared_ptr<SoundLog> log)
        : m_log(std::move(log)) {}
    void playWave(const QString& fileName) override { m_log->waves << fileName; }
    void beep(int frequencyHz, int durationMs) override {
        EXPECT_EQ(durationMs, 100);
        m_log->tones.push_back(frequencyHz);
    }

private:
    std::shared_ptr<SoundLog> m_log;
};

inline QByteArray Run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

// ffprobe's "key=value" lines for the first video stream and the container.
inline QMap<QString, QString> Probe(const QString& file) {
    QMap<QString, QString> values;
    const QByteArray out =
        Run("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=width,height,nb_read_frames:format=duration", "-of",
                        "default=noprint_wrappers=1", file});
    for (const QByteArray& line : out.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0) {
            values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
    }
    return values;
}

// The picture as FFmpeg decodes it: B,G,R bytes, rows top to bottom, no padding.
inline QByteArray DecodeBgr(const QString& file) {
    return Run("ffmpeg",
               {"-v", "error", "-i", file, "-f", "rawvideo", "-pix_fmt", "bgr24", "pipe:1"});
}

inline QByteArray PackedBgr(const Bitmap24& bmp) {
    QByteArray out;
    for (int y = 0; y < bmp.height(); ++y) {
        out.append(reinterpret_cast<const char*>(bmp.row(y)), qsizetype(bmp.width()) * 3);
    }
    return out;
}

inline int LargestDifference(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return 256;
    }
    int worst = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    }
    return worst;
}

inline QStringList Files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Closes the next modal options dialog with Ok after `touch` changed its controls.
inline void AnswerOptions(std::function<void(Toptionsform&)> touch) {
    QTimer::singleShot(0, [touch] {
        auto* dialog = qobject_cast<Toptionsform*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        touch(*dialog);
        dialog->okbtn->click();
    });
}

class Form1CaptureTest : public Form1Test {
protected:
    std::shared_ptr<SoundLog> sounds = std::make_shared<SoundLog>();
    QList<QUrl> opened;
    bool openSucceeds = true;

    // The camera the next window opens: 320x240 YUY2 at rate frames a second in scene.
    void useCamera(SyntheticScene scene, double rate = 15, int unplugAfter = 0) {
        SyntheticDeviceSetup camera = Camera("Test Camera");
        camera.scene = scene;
        camera.framesPerSecond = rate;
        camera.unplugAfterFrames = unplugAfter;
        backend->setDevices(Devices({camera}));
    }

    Form1Services captureServices() {
        Form1Services s = services();
        s.sounds = std::make_unique<FakeSounds>(sounds);
        s.openUrl = [this](const QUrl& url) {
            opened << url;
            return openSucceeds;
        };
        return s;
    }

    // Shows the window and waits for its first processed frame.
    static void Start(TForm1& form) {
        form.show();
        ASSERT_TRUE(WaitUntil([&] { return state(form).lastbmp.width() > 0; }, 15000));
    }

    // Waits until the last recording has been converted or moved.
    static bool Finished(TForm1& form, int timeoutMs = 120000) {
        return WaitUntil(
            [&] {
                return !form.recording() && form.RecordProcessingFinished() &&
                       form.captureSession().recorder().state() == Recorder::State::Idle;
            },
            timeoutMs);
    }

    QString picture(const char* name) const { return picturesFolder() + "/" + name; }
    QString video(const char* name) const { return videosFolder() + "/" + name; }
};

} // namespace pixmora::test
