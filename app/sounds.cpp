// Sounds through Qt Multimedia: QSoundEffect for the shutter sound, QAudioSink for the tones.
#include "app/sounds.h"

#include "mylib/qt/log_qt.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QHash>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pixmora {

// Each frame holds channels 16-bit samples, so at 48000 Hz, 100 ms and 2 channels that is 4800
// frames and 19200 bytes; a zero or negative duration gives 0 frames and an empty array.
QByteArray MakeTone(int frequencyHz, int durationMs, int sampleRate, int channels) {
    const int frames = std::max(0, sampleRate * durationMs / 1000);
    // The ramp is 5 ms of frames (240 at 48000 Hz), but at most half the tone so the rising and
    // falling ramps cannot overlap, and at least 1 so the division below never divides by zero.
    const int ramp = std::max(1, std::min(frames / 2, sampleRate * 5 / 1000));
    QByteArray bytes(qsizetype(frames) * channels * 2, Qt::Uninitialized);
    auto* out = reinterpret_cast<int16_t*>(bytes.data());
    const double step = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    for (int i = 0; i < frames; ++i) {
        // Gain climbs linearly over the first ramp frames and falls to 0 at the last frame; with
        // ramp 240, frame 120 gets 0.5, and a one-frame tone gets 0.
        const double gain = std::min({1.0, double(i) / ramp, double(frames - 1 - i) / ramp});
        // Half of full scale, rounded to the nearest integer, leaves headroom under the 16-bit
        // limit.
        const auto s = static_cast<int16_t>(std::lrint(0.5 * 32767.0 * gain * std::sin(step * i)));
        for (int c = 0; c < channels; ++c) {
            *out++ = s;
        }
    }
    return bytes;
}

namespace {

// Every call asks again for a default output device, so a device that appears later is used from
// then on.
class QtSounds final : public Sounds {
public:
    // Setting the effect's source here starts loading the file before the first snapshot asks for
    // it.
    explicit QtSounds(const QString& preloadWave) {
        if (!preloadWave.isEmpty() && haveOutput()) {
            effectFor(preloadWave);
        }
    }
    // The sink is stopped before the members go: m_buffer is declared after m_sink, so it is
    // destroyed first and must no longer be read.
    ~QtSounds() override {
        if (m_sink) {
            m_sink->stop();
        }
    }

    void playWave(const QString& fileName) override {
        if (fileName.isEmpty() || !haveOutput()) {
            return;
        }
        effectFor(fileName).play();
    }

    void beep(int frequencyHz, int durationMs) override {
        if (!haveOutput() || !ensureSink()) {
            return;
        }
        // Frequency goes in the high 32 bits and duration in the low 32 bits, so each pair caches
        // its own samples, e.g. 1000 Hz for 200 ms and 200 Hz for 1000 ms stay apart.
        const quint64 key = quint64(uint32_t(frequencyHz)) << 32 | uint32_t(durationMs);
        auto it = m_tones.find(key);
        if (it == m_tones.end()) {
            it = m_tones.insert(key, MakeTone(frequencyHz, durationMs, m_format.sampleRate(),
                                              m_format.channelCount()));
        }
        // Stopping first lets the new tone replace one still playing before the buffer the sink
        // reads is closed and refilled.
        m_sink->stop();
        m_buffer.close();
        m_buffer.setData(*it); // shares the cached bytes, no copy
        m_buffer.open(QIODevice::ReadOnly);
        m_sink->start(&m_buffer);
        if (m_sink->error() != QAudio::NoError && !m_sinkFailureLogged) {
            m_sinkFailureLogged = true;
            qCWarning(lcApp) << "The motion tone cannot be played: the audio output refused it"
                             << "(error" << int(m_sink->error()) << ")";
        }
    }

private:
    bool haveOutput() {
        if (!QMediaDevices::defaultAudioOutput().isNull()) {
            return true;
        }
        if (!m_noDeviceLogged) {
            m_noDeviceLogged = true;
            qCInfo(lcApp)
                << "No audio output device: snapshot sound and motion tones are not played";
        }
        return false;
    }

    // One QSoundEffect serves every file; asking for another file replaces its source, which
    // reloads it.
    QSoundEffect& effectFor(const QString& fileName) {
        if (!m_effect) {
            m_effect = std::make_unique<QSoundEffect>();
            // The effect is the connection's context, so the handler goes away with the effect.
            QObject::connect(m_effect.get(), &QSoundEffect::statusChanged, m_effect.get(), [this] {
                if (m_effect->status() == QSoundEffect::Error && !m_effectFailureLogged) {
                    m_effectFailureLogged = true;
                    qCWarning(lcApp) << "The snapshot sound cannot be played:"
                                     << m_effect->source().toLocalFile();
                }
            });
        }
        const QUrl url = QUrl::fromLocalFile(fileName);
        if (m_effect->source() != url) {
            m_effect->setSource(url); // loads in the background; play() waits for it
        }
        return *m_effect;
    }

    // A refused format is remembered through m_sinkFailureLogged, so later beeps return at once
    // without probing the device again.
    bool ensureSink() {
        if (m_sink) {
            return true;
        }
        if (m_sinkFailureLogged) {
            return false;
        }
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QAudioFormat format;
        // The device's preferred rate is used, or 44100 Hz when it reports none.
        format.setSampleRate(device.preferredFormat().sampleRate() > 0
                                 ? device.preferredFormat().sampleRate()
                                 : 44100);
        format.setSampleFormat(QAudioFormat::Int16);
        // Mono is tried first; otherwise the device's own channel count is used, and MakeTone
        // repeats each sample across the channels.
        format.setChannelCount(1);
        if (!device.isFormatSupported(format)) {
            format.setChannelCount(std::max(1, device.preferredFormat().channelCount()));
        }
        if (!device.isFormatSupported(format)) {
            m_sinkFailureLogged = true;
            qCWarning(lcApp) << "The motion tones cannot be played: the audio output"
                             << device.description() << "takes no 16-bit samples";
            return false;
        }
        // The format is kept so that each cached tone is generated at the sink's rate and channel
        // count.
        m_format = format;
        m_sink = std::make_unique<QAudioSink>(device, format);
        return true;
    }

    std::unique_ptr<QSoundEffect> m_effect;
    std::unique_ptr<QAudioSink> m_sink;
    QAudioFormat m_format;
    QBuffer m_buffer;
    QHash<quint64, QByteArray> m_tones;
    bool m_noDeviceLogged = false;
    bool m_effectFailureLogged = false;
    bool m_sinkFailureLogged = false;
};

} // namespace

std::unique_ptr<Sounds> CreateSounds(const QString& preloadWave) {
    return std::make_unique<QtSounds>(preloadWave);
}

} // namespace pixmora
