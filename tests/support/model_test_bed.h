#pragma once

// The surroundings of the model service in a test: application folders in a temporary folder, a
// scripted language-model runtime, a scripted speech engine, a recorded GPU configuration and a
// model store double whose downloads write the file (after an optional gate, honouring the cancel
// token). Tests that need the real model store replace `download` and `verify` in environment().

#include "core/app/app_folders.h"
#include "core/pipeline/llm_catalog.h"
#include "core/pipeline/model_environment.h"
#include "core/pipeline/model_exceptions.h"
#include "core/pipeline/model_paths.h"
#include "core/pipeline/whisper_service.h"
#include "platform/async/completion.h"
#include "platform/llm/scripted_llm_runtime.h"
#include "platform/speech/scripted_speech_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace orvane::test {

class ModelTestBed
{
public:
    /// Points the application folders into `root` and makes them.
    explicit ModelTestBed(const QString &root)
        : roots{root + QStringLiteral("/local"), {}, {}}
    {
        for (const char *name : {"data", "support", "tmp", "local"})
            QDir().mkpath(root + u'/' + QLatin1String(name));
        AppFolders::setRootsForTesting(root + QStringLiteral("/data"), root + QStringLiteral("/support"),
                                       root + QStringLiteral("/tmp"));
    }
    ~ModelTestBed() { AppFolders::resetRootsForTesting(); }
    ModelTestBed(const ModelTestBed &) = delete;
    ModelTestBed &operator=(const ModelTestBed &) = delete;

    /// The environment over this bed's doubles.
    ModelEnvironment environment()
    {
        ModelEnvironment environment;
        environment.runtime = runtime;
        environment.download = [this](QString destination, DownloadProgress onProgress, QString url,
                                      DownloadCancelToken cancel, QString) {
            return fakeDownload(this, std::move(destination), std::move(onProgress), std::move(url), std::move(cancel));
        };
        environment.verify = [this](QString, QString fileName) { return record(this, QStringLiteral("verify ") + fileName); };
        environment.configureAsrGpu = [this](bool useGpu, int device) { return configure(this, useGpu, device); };
        environment.createSpeechEngine = [this]() -> std::shared_ptr<SpeechEngine> {
            ++enginesCreated;
            if (failEngineCreations > 0) {
                --failEngineCreations;
                throw std::runtime_error("the recogniser could not be created");
            }
            return speechEngine;
        };
        environment.llmRoots = roots;
        return environment;
    }

    /// The speech model file of `name` ("base", "small", ...).
    static QString speechModelPath(const QString &name) { return WhisperService::modelFilePathFor(name); }
    /// The language model file of `model`.
    QString llmPath(LlmModel model) const { return desktopLlmPath(llmSpec(model).fileName, roots); }

    /// Writes a speech model file.
    static void writeSpeechModel(const QString &name, const QByteArray &bytes = "weights")
    {
        writeFile(speechModelPath(name), bytes);
    }
    /// Writes a language model file.
    void writeLlm(LlmModel model, const QByteArray &bytes = "weights") const { writeFile(llmPath(model), bytes); }

    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write a test model file");
        file.write(bytes);
    }

    /// Opens the download gate, letting held downloads and all later ones go on.
    void openDownloadGate()
    {
        if (auto gate = std::exchange(downloadGate, nullptr))
            gate->complete();
    }
    /// Lets the held downloads go on and holds the next ones.
    void passDownloadGate()
    {
        if (auto gate = std::exchange(downloadGate, std::make_shared<Completion>()))
            gate->complete();
    }

    LlmFolderRoots roots;
    std::shared_ptr<ScriptedLlmRuntime> runtime = std::make_shared<ScriptedLlmRuntime>();
    std::shared_ptr<ScriptedSpeechEngine> speechEngine = std::make_shared<ScriptedSpeechEngine>();
    /// Speech engines asked for, including those that failed.
    int enginesCreated = 0;
    /// The next this many engine creations fail.
    int failEngineCreations = 0;
    /// "configure <useGpu> <device>", "download <file name>", "verify <file name>", in order.
    QStringList calls;
    /// While set, GPU configuration waits for it.
    std::shared_ptr<Completion> configureGate;
    /// While set, downloads report 0.5 and then wait for it.
    std::shared_ptr<Completion> downloadGate;
    /// The next download fails with a store error of this status.
    std::optional<int> failNextDownloadWith;

private:
    static QCoro::Task<void> record(ModelTestBed *bed, QString call)
    {
        bed->calls.append(std::move(call));
        co_return;
    }

    static QCoro::Task<void> configure(ModelTestBed *bed, bool useGpu, int device)
    {
        bed->calls.append(QStringLiteral("configure %1 %2").arg(int(useGpu)).arg(device));
        if (auto gate = bed->configureGate) {
            auto waiting = Completion::wait(gate);
            co_await waiting;
        }
    }

    static QCoro::Task<void> fakeDownload(ModelTestBed *bed, QString destination, DownloadProgress onProgress,
                                          QString url, DownloadCancelToken cancel)
    {
        bed->calls.append(QStringLiteral("download ") + QFileInfo(destination).fileName());
        if (auto gate = bed->downloadGate) {
            if (onProgress)
                onProgress(0.5);
            auto waiting = Completion::wait(gate);
            co_await waiting;
        }
        if (cancel.isCancelled())
            throw DownloadCancelledException();
        if (const auto status = std::exchange(bed->failNextDownloadWith, std::nullopt))
            throw ModelStoreException(QStringLiteral("Download failed (HTTP %1) for %2").arg(*status).arg(url), *status);
        writeFile(destination, "downloaded");
        if (onProgress)
            onProgress(1.0);
    }
};

} // namespace orvane::test
