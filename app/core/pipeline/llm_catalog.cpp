/*
 * Builds the fixed catalogue of language models and answers questions about it. llmSpec is the
 * single source: size labels and the file check take their figures and file names from the entry
 * it returns, built afresh by makeSpec on each call. A stored selection passes through resolveLlm,
 * which falls back to e2b when nothing is chosen.
 */
#include "core/pipeline/llm_catalog.h"

#include "core/pipeline/model_store.h"

#include <QFileInfo>

#include <cmath>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {
// The first-run download adds the default speech model to the language model.
constexpr int kDefaultSpeechModelMb = 150;

LlmSpec makeSpec(LlmModel model, const QString &label, const QString &description,
                 const QString &fileName, RuntimeModelType type, int contextTokens, int downloadMb,
                 bool hiddenOnDesktop)
{
    return LlmSpec{model,
                   label,
                   description,
                   modelFileUrl(fileName),
                   fileName,
                   type,
                   RuntimeFileType::gguf,
                   contextTokens,
                   downloadMb,
                   hiddenOnDesktop};
}
} // namespace

QString LlmSpec::staleLiteRtFileName() const
{
    // completeBaseName cuts only the last extension, so a dot inside a model name would survive.
    return QFileInfo(fileName).completeBaseName() + u".litertlm"_s;
}

QString LlmSpec::downloadSize() const
{
    return approxSizeLabel(downloadMb);
}

LlmSpec llmSpec(LlmModel model)
{
    // Each enumerator needs a case here: a value without one runs into Q_UNREACHABLE, which is
    // undefined behaviour.
    switch (model) {
    case LlmModel::e2b:
        return makeSpec(model, u"Gemma4 E2B"_s,
                        u"Baseline model. Best balance of speed and quality."_s,
                        u"gemma-4-E2B-it.gguf"_s, RuntimeModelType::gemmaIt, 8192, 2400,
                        false);
    case LlmModel::e4b:
        return makeSpec(model, u"Gemma4 E4B"_s,
                        u"Potentially higher quality but with much slower processing."_s,
                        u"gemma-4-E4B-it.gguf"_s, RuntimeModelType::gemmaIt, 8192, 3660,
                        false);
    case LlmModel::minicpm:
        return makeSpec(model, u"MiniCPM5 1B"_s,
                        u"Faster and lighter. A speed-first option, best on Android."_s,
                        u"MiniCPM5-1B.gguf"_s, RuntimeModelType::general, 4096, 1050, true);
    }
    Q_UNREACHABLE();
    return llmSpec(LlmModel::e2b);
}

bool llmRunsOnDesktop(LlmModel model)
{
    llmSpec(model);
    return true;
}

LlmModel resolveLlm(std::optional<LlmModel> selection)
{
    if (!selection)
        return LlmModel::e2b;
    return llmRunsOnDesktop(*selection) ? *selection : LlmModel::e2b;
}

int shapingCharBudget(int contextTokens)
{
    // Scaled so that 8192 tokens give 12000 characters and 4096 give 6000. The product is 64-bit
    // because an int would overflow above 178956 tokens.
    const qint64 scaled = qint64(contextTokens) * 12000;
    return int(std::round(double(scaled) / 8192.0));
}

QString approxSizeLabel(int mb)
{
    if (mb < 1000)
        return QStringLiteral("about %1 MB").arg(mb);
    // Rounds to one decimal: 3660 MB becomes 3.7, while 1960 MB becomes 2.0 and is shown as "2"
    // without the decimal.
    const double gb = std::round(mb / 1000.0 * 10) / 10;
    const bool whole = gb == std::floor(gb);
    return QStringLiteral("about %1 GB").arg(whole ? QString::number(qint64(gb))
                                                   : QString::number(gb, 'f', 1));
}

QString firstRunDownloadSize(LlmModel model)
{
    // The sum is made in MB before rounding: e4b gives 3660 + 150 = 3810, "about 3.8 GB".
    return approxSizeLabel(llmSpec(model).downloadMb + kDefaultSpeechModelMb);
}

QCoro::Task<bool> llmModelDownloaded(LlmModel model, LlmFolderRoots roots)
{
    // An empty file or a folder of that name counts as not downloaded. The content is not hashed
    // here.
    const QFileInfo file(desktopLlmPath(llmSpec(model).fileName, roots));
    co_return file.isFile() && file.size() > 0;
}

} // namespace orvane
