/*
 * Transcribes a WAV file with PocketSphinx in one blocking call. The samples are read before the
 * lock is taken, so a bad file fails without waiting for a decoder or creating one. The first
 * request that gets past the reader builds the decoder, and later requests reuse it under the same
 * mutex. The samples are fed in blocks between the start and the end of one utterance, and the
 * resulting hypothesis becomes the answer. Failures checked for here come back as failure answers,
 * not exceptions.
 */
#include "platform/speech/pocketsphinx_engine.h"

#include "platform/speech/wav_reader.h"

#include <QFileInfo>

#include <pocketsphinx.h>

#include <algorithm>

#ifndef ORVANE_POCKETSPHINX_MODELDIR
#define ORVANE_POCKETSPHINX_MODELDIR "/usr/share/pocketsphinx/model/en-us"
#endif

namespace orvane {

struct PocketSphinxEngine::Decoder {
    struct ConfigFree {
        void operator()(cmd_ln_t *config) const { cmd_ln_free_r(config); }
    };
    struct DecoderFree {
        void operator()(ps_decoder_t *decoder) const { ps_free(decoder); }
    };
    // The decoder keeps its own reference to the configuration; the decoder, declared last, is
    // released first.
    std::unique_ptr<cmd_ln_t, ConfigFree> config;
    std::unique_ptr<ps_decoder_t, DecoderFree> decoder;
};

PocketSphinxModel PocketSphinxModel::packagedEnUs()
{
    const QString dir = QStringLiteral(ORVANE_POCKETSPHINX_MODELDIR);
    return {dir + QStringLiteral("/en-us"), dir + QStringLiteral("/cmudict-en-us.dict"),
            dir + QStringLiteral("/en-us.lm.bin"), {}};
}

PocketSphinxEngine::PocketSphinxEngine(PocketSphinxModel model)
    : m_model(std::move(model))
{
}

// Defaulted here, where Decoder is complete: unique_ptr cannot delete the type that the header
// only declares.
PocketSphinxEngine::~PocketSphinxEngine() = default;

QVariantMap PocketSphinxEngine::transcribe(const QString &modelPath, const SpeechRequest &request)
{
    if (!QFileInfo(modelPath).isFile())
        return failureAnswer(QStringLiteral("The speech model file is missing: %1").arg(modelPath));

    std::vector<std::int16_t> samples;
    try {
        samples = readPcm16WavMono(request.audio);
    } catch (const WavFormatException &e) {
        return failureAnswer(e.message());
    }

    const std::lock_guard lock(m_mutex);
    // The new decoder is moved into m_decoder only after both steps succeed, so a failed attempt
    // leaves it null and the next request tries again.
    if (!m_decoder) {
        // The converted paths are named locals because cmd_ln_init receives bare pointers into
        // them.
        const QByteArray hmm = m_model.acousticModelDir.toLocal8Bit();
        const QByteArray dict = m_model.dictionaryPath.toLocal8Bit();
        const bool grammar = !m_model.grammarPath.isEmpty();
        const QByteArray search = (grammar ? m_model.grammarPath : m_model.languageModelPath).toLocal8Bit();
        auto decoder = std::make_unique<Decoder>();
        // The library's progress log goes to a file it names; without one it floods stderr.
        decoder->config.reset(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-dict",
                                          dict.constData(), grammar ? "-jsgf" : "-lm", search.constData(),
                                          "-logfn", "/dev/null", nullptr));
        if (!decoder->config)
            return failureAnswer(QStringLiteral("The speech recogniser's settings were refused."));
        decoder->decoder.reset(ps_init(decoder->config.get()));
        if (!decoder->decoder)
            return failureAnswer(
                QStringLiteral("The speech recogniser could not load its model from %1.").arg(m_model.acousticModelDir));
        m_decoder = std::move(decoder);
    }

    ps_decoder_t *ps = m_decoder->decoder.get();
    if (ps_start_utt(ps) < 0)
        return failureAnswer(QStringLiteral("The speech recogniser could not start an utterance."));
    constexpr std::size_t kBlock = 4096;
    // The last block may be short: 10000 samples go in as 4096, 4096 and 1808. With no samples the
    // loop is skipped and the utterance is still ended.
    for (std::size_t at = 0; at < samples.size(); at += kBlock) {
        const std::size_t count = std::min(kBlock, samples.size() - at);
        // The two FALSE flags ask for the search to run as data arrives and say that this block is
        // not the whole utterance.
        if (ps_process_raw(ps, samples.data() + at, count, FALSE, FALSE) < 0) {
            // Closes the utterance before giving up, because the decoder is shared and the next
            // request has to start a new one.
            ps_end_utt(ps);
            return failureAnswer(QStringLiteral("The speech recogniser could not decode the audio."));
        }
    }
    if (ps_end_utt(ps) < 0)
        return failureAnswer(QStringLiteral("The speech recogniser could not finish the utterance."));
    // The string belongs to the decoder, so it is copied into a QString while the lock is held.
    // Null means that nothing was recognised and is answered as empty text, not as a failure.
    const char *hypothesis = ps_get_hyp(ps, nullptr);
    return textAnswer(hypothesis ? QString::fromUtf8(hypothesis).trimmed() : QString());
}

} // namespace orvane
