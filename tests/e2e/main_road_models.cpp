// Puts the tiny generated engine models where the real program looks for its speech and language
// models, so that the walk through the program runs the real engines without a model store.
// Run it with the environment the program will have (HOME and the XDG folders): the paths are
// resolved exactly as the program resolves them.
//
//   main_road_models              writes both models, prints their paths, one a line
//   main_road_models --deaf       the same, with a speech model that hears silence in any audio
//   main_road_models --check-cpu  exits 77 with the reason on stderr when the processor cannot
//                                 run the engines (writing the models exits so too), else 0
//   main_road_models --text       prints what the tiny models say: the speech text, then the reply

#include "core/pipeline/llm_catalog.h"
#include "core/pipeline/model_paths.h"
#include "core/pipeline/whisper_service.h"
#include "platform/engines/cpu_support.h"
#include "support/tiny_models.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

constexpr int kSkipped = 77;

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fputc('\n', stream);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The program's identity names its folders.
    QCoreApplication::setApplicationName(QStringLiteral("Orvane"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quarnby"));

    if (QCoreApplication::arguments().contains(QStringLiteral("--text"))) {
        print(stdout, orvane::test::tinyWhisperText().trimmed());
        print(stdout, orvane::test::tinyLlamaReply());
        return 0;
    }
    if (!orvane::engineCpuFeatures().runsEngines()) {
        print(stderr, QString::fromUtf16(orvane::kCpuLacksAvx2Message));
        return kSkipped;
    }
    if (QCoreApplication::arguments().contains(QStringLiteral("--check-cpu")))
        return 0;
    try {
        const QString speech = orvane::WhisperService::modelFilePathFor(QStringLiteral("base"));
        const QString language =
            orvane::desktopLlmPath(orvane::llmSpec(orvane::resolveLlm(std::nullopt)).fileName);
        for (const QString &path : {speech, language}) {
            if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
                print(stderr, QStringLiteral("cannot create the folder of ") + path);
                return 1;
            }
        }
        orvane::test::WhisperModelShape shape;
        shape.hearsSilence = QCoreApplication::arguments().contains(QStringLiteral("--deaf"));
        orvane::test::writeTinyWhisperModel(speech, shape);
        orvane::test::writeTinyLlamaModel(language);
        print(stdout, speech);
        print(stdout, language);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "the tiny models could not be written: %s\n", error.what());
        return 1;
    }
    return 0;
}
