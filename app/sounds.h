#pragma once
// The program's sounds: the snapshot's shutter sound (a wave file) and the motion tones (a short
// sine tone). Both play in the background and return at once. Without an audio output device, or
// when the audio system refuses, nothing plays: the first failure is logged (pixmora.app) and the
// program goes on. User-interface thread only.

#include <QByteArray>
#include <QString>

#include <memory>

class QObject;

namespace pixmora {

class Sounds {
public:
    virtual ~Sounds() = default;
    // Plays a wave file, asynchronously, without any default sound when it cannot be played.
    virtual void playWave(const QString& fileName) = 0;
    // A sine tone of frequencyHz for durationMs, asynchronously; a new tone replaces one still
    // playing.
    virtual void beep(int frequencyHz, int durationMs) = 0;
};

// Qt Multimedia: QSoundEffect for the wave file, a generated tone through QAudioSink. The wave
// file named here is loaded ahead, so that the first snapshot is heard at once.
std::unique_ptr<Sounds> CreateSounds(const QString& preloadWave);

// 16-bit signed samples of a sine tone at sampleRate, the same sample in each of channels, with
// 5 ms ramps at both ends (no clicks).
QByteArray MakeTone(int frequencyHz, int durationMs, int sampleRate, int channels);

} // namespace pixmora
