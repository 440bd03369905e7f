#pragma once

// The compiled-in catalogue of on-device language models. Nothing here changes at run time;
// the capture settings choose an entry and resolveLlm says which one is in effect.

#include "core/pipeline/model_paths.h"
#include "platform/llm/llm_runtime.h"
#include "platform/text/enum_names.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orvane {

/// The on-device language models; every walk over them goes in this order.
enum class LlmModel { e2b, e4b, minicpm };

template<>
struct EnumNames<LlmModel> {
    static constexpr std::array entries{
        EnumEntry<LlmModel>{LlmModel::e2b, u"e2b"},
        EnumEntry<LlmModel>{LlmModel::e4b, u"e4b"},
        EnumEntry<LlmModel>{LlmModel::minicpm, u"minicpm"},
    };
};

/// One catalogue entry.
struct LlmSpec {
    LlmModel model;
    /// Display name; also recorded in capture statistics as the structuring model.
    QString label;
    /// One line shown in the model picker.
    QString description;
    /// Download address of the model file in the model store.
    QString url;
    /// File name on disk and key of its digest in the signed manifest.
    QString fileName;
    /// How the language-model runtime treats the model.
    RuntimeModelType modelType;
    /// The runtime's file format; every entry is a GGUF file.
    RuntimeFileType fileType;
    /// Context length in tokens.
    int contextTokens;
    /// Approximate download size in MB.
    int downloadMb;
    /// The desktop model picker leaves the entry out.
    bool hiddenOnDesktop;

    /// The name under which earlier builds kept this model as a LiteRT-LM file, which this
    /// runtime cannot open ("gemma-4-E2B-it.litertlm").
    QString staleLiteRtFileName() const;

    /// The approximate download size as a short text ("about 2.4 GB").
    QString downloadSize() const;
};

/// The catalogue entry of `model`.
LlmSpec llmSpec(LlmModel model);

/// Whether an entry can run on this platform: true for every entry.
bool llmRunsOnDesktop(LlmModel model);

/// The language model in effect for a stored selection: `e2b` when there is none.
LlmModel resolveLlm(std::optional<LlmModel> selection);

/// The character budget of one structuring request for a context length in tokens.
int shapingCharBudget(int contextTokens);

/// A short size text for a number of MB: "about 999 MB", "about 1 GB", "about 2.4 GB".
QString approxSizeLabel(int mb);

/// The size of the first download of all on-device models with `model` as the language model
/// (the language model plus about 150 MB for the default speech model).
QString firstRunDownloadSize(LlmModel model);

/// True when the model's file exists in the language-model folder with a length above 0.
QCoro::Task<bool> llmModelDownloaded(LlmModel model,
                                     LlmFolderRoots roots = LlmFolderRoots::system());

} // namespace orvane
