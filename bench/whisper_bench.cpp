/*
 * Times one transcription of generated pink noise and prints the elapsed seconds and the real-time
 * factor. The sox tool writes the recording and a test helper writes the model. A short tone then
 * goes through the same engine and model, so the timed call measures transcription alone. If the
 * audio can't be made or the answer carries a message, the reason is printed and no figure
 * follows.
 */
#include "benchmarks.h"

#include "platform/speech/whisper_engine.h"

#include "support/media_tools.h"
#include "support/tiny_models.h"

#include <QElapsedTimer>

#include <cstdio>

namespace orvane::bench {

// `audioSeconds` must be above zero, because it divides the elapsed time at the end.
void whisperRealTimeFactor(const QString &folder, int audioSeconds, int threads)
{
    const QString wav = folder + QStringLiteral("/ten-minutes.wav");
    // The options ahead of the file name set the output format: 16 kHz, mono, 16 bits. `-n` stands
    // for no input file, since `synth` generates the sound.
    const QStringList arguments{QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                                QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                                QStringLiteral("16"), wav, QStringLiteral("synth"),
                                QString::number(audioSeconds), QStringLiteral("pinknoise"), QStringLiteral("vol"),
                                QStringLiteral("0.3")};
    const QString made = test::runTool(QStringLiteral("sox"), arguments);
    if (!made.isEmpty()) {
        std::printf("whisper: cannot make the audio: %s\n", qPrintable(made));
        return;
    }
    // Random encoder weights of the "base" size; the decoder is forced to a six-token text per
    // 30-second window (well under 32), so the figure is the encoder's.
    const QString model = folder + QStringLiteral("/ggml-base.bin");
    test::writeTinyWhisperModel(model, test::WhisperModelShape::base());

    WhisperEngine engine;
    SpeechRequest request;
    request.audio = wav;
    request.threads = threads;
    request.language = QStringLiteral("auto");
    request.timestamps = false;
    request.temperatureFallback = false;
    request.vad = VadMode::off;
    // The first request also loads the model; it is not counted.
    SpeechRequest warmUp = request;
    warmUp.audio = folder + QStringLiteral("/warm-up.wav");
    test::makeTone(warmUp.audio, 2.0);
    engine.transcribe(model, warmUp);

    QElapsedTimer timer;
    timer.start();
    const QVariantMap answer = engine.transcribe(model, request);
    // Nanoseconds to seconds: 90 s spent on 600 s of audio gives a factor of 0.15.
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    if (answer.contains(QStringLiteral("message"))) {
        std::printf("whisper: %s\n", qPrintable(answer.value(QStringLiteral("message")).toString()));
        return;
    }
    std::printf("WhisperEngine, base-size model, %d threads, %d s of audio: %.1f s, real-time factor %.3f "
                "(goal: 0.15 or less)\n",
                threads, audioSeconds, elapsed, elapsed / audioSeconds);
    std::fflush(stdout);
}

} // namespace orvane::bench
