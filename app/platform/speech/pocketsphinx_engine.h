#pragma once

// The speech engine of this build: CMU PocketSphinx with its packaged US English model. It keeps
// the whisper.cpp binding's request and answer, with these differences:
// - English only: the language is not detected and a requested language is not honoured;
// - no voice-activity detection: the automatic mode decodes the whole file, as whisper.cpp does
//   when its VAD model cannot be prepared;
// - one decoding thread, no timestamps, translation, speaker turns or special tokens;
// - the model path of a request names the downloaded speech model, which must be present (a
//   deleted model fails the request as it would in whisper.cpp), while the acoustic model,
//   dictionary and language model come from the packaged US English model.
// Open-vocabulary accuracy is low; a JSGF grammar restricts recognition to its sentences.

#include "platform/speech/speech_engine.h"

#include <memory>
#include <mutex>

namespace orvane {

/// Where the engine's model files lie.
struct PocketSphinxModel {
    /// The acoustic model folder (-hmm).
    QString acousticModelDir;
    /// The pronunciation dictionary (-dict).
    QString dictionaryPath;
    /// The n-gram language model (-lm), used when there is no grammar.
    QString languageModelPath;
    /// A JSGF grammar (-jsgf); when set, only its sentences are recognised.
    QString grammarPath;

    /// The packaged US English model with its n-gram language model.
    static PocketSphinxModel packagedEnUs();
};

class PocketSphinxEngine final : public SpeechEngine
{
public:
    /// An engine over `model`; the decoder is created by the first request, on its worker.
    explicit PocketSphinxEngine(PocketSphinxModel model = PocketSphinxModel::packagedEnUs());
    ~PocketSphinxEngine() override;
    PocketSphinxEngine(const PocketSphinxEngine &) = delete;
    PocketSphinxEngine &operator=(const PocketSphinxEngine &) = delete;

    /// Decodes the request's WAV file as one utterance. Requests are served one at a time.
    QVariantMap transcribe(const QString &modelPath, const SpeechRequest &request) override;

private:
    struct Decoder;

    PocketSphinxModel m_model;
    std::mutex m_mutex;
    std::unique_ptr<Decoder> m_decoder;
};

} // namespace orvane
