#pragma once

// The surroundings of the capture controller in a test: a real note store in a temporary folder,
// the model test bed (scripted speech engine and language-model runtime), a scripted microphone,
// an in-memory preference store, the event log, fake time (installed before the store opens, so
// that every clock is the fake one) and a stand-in host that records the calls on the taskbar,
// processing, device-statistics and audio-encoder channels. The recording channel has no host
// handler, as on the desktop.

#include "core/app/app_folders.h"
#include "core/app/capture_settings_provider.h"
#include "core/app/event_log.h"
#include "core/app/preferences_provider.h"
#include "core/app/recording_service.h"
#include "core/data/note_repository_provider.h"
#include "core/media/source_audio.h"
#include "core/pipeline/model_providers.h"
#include "features/capture/capture_providers.h"
#include "features/capture/capture_account.h"
#include "features/notes/providers/note_read_providers.h"
#include "platform/audio/recorder_provider.h"
#include "platform/channels/app_messenger.h"
#include "platform/channels/binary_messenger.h"
#include "platform/prefs/in_memory_preferences.h"
#include "platform/speech/scripted_speech_engine.h"
#include "platform/time/fake_time.h"

#include "support/fake_recorder.h"
#include "support/model_test_bed.h"
#include "support/note_store_fixture.h"
#include "support/sync_wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMutex>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::test {

/// One call the app made to the stand-in host.
struct CapturedHostCall {
    QString channel;
    QString method;
    QVariant arguments;
};

class CaptureControllerTest : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        bed = std::make_unique<ModelTestBed>(dir());
        EventLog::resetForTesting();
        syncWait(EventLog::init());
        installHost();
        inbox = createNotebook(QStringLiteral("Inbox"));
        recorder->setInputDevices({usbMic()});
    }

    void TearDown() override
    {
        settle();
        container.reset();
        settle();
        RecordingService::resetForTesting();
        AppMessenger::set(nullptr);
        EventLog::resetForTesting();
        bed.reset();
        NoteStoreTest::TearDown();
    }

    // --- The surroundings

    static InputDevice usbMic()
    {
        return {QStringLiteral("alsa_input.usb-Desk_Mic"), QStringLiteral(" Desk Mic "), InputDeviceType::usb};
    }
    static InputDevice builtInMic()
    {
        return {QStringLiteral("alsa_input.pci-Internal"), QStringLiteral("Internal Mic"), InputDeviceType::builtIn};
    }

    /// Makes the container; preferences set before this are what the settings read.
    void start(std::vector<Override> extra = {})
    {
        std::vector<Override> overrides{
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
            modelEnvironmentProvider.overrideWithValue(bed->environment()),
            recorderFactoryProvider.overrideWithValue(RecorderFactory([this]() -> std::shared_ptr<Recorder> {
                // The first recorder is the test's; later ones (after a hands-free headset) are new.
                auto made = recorders.empty() ? recorder : std::make_shared<FakeRecorder>();
                recorders.push_back(made);
                return made;
            })),
            noteRepositoryProvider.overrideWithValue(std::shared_ptr<NoteRepository>(std::shared_ptr<void>(), &repo())),
            // Signed out unless a test says otherwise (no account controller or secure store is built).
            accountSignedInProvider.overrideWithValue(signedIn),
        };
        for (auto &override : extra)
            overrides.push_back(std::move(override));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        static_cast<void>(container->read(captureSettingsProvider));
        static_cast<void>(container->read(captureControllerProvider));
        // Let the stored settings load: the language model's back end turns from the value in
        // force before the load to the stored one (the GPU when nothing is stored).
        ASSERT_TRUE(
            waitUntil([this] { return container->read(captureSettingsProvider).gemmaBackend == GemmaBackend::gpu; }));
    }

    CaptureController &controller() { return container->notifier(captureControllerProvider); }
    CaptureState state() { return container->read(captureControllerProvider); }
    CaptureSettingsController &settings() { return container->notifier(captureSettingsProvider).controller(); }

    /// Starts a recording and waits until it records or fails.
    void begin(std::optional<QString> folderId = std::nullopt, std::optional<QString> notebookId = std::nullopt)
    {
        syncWait(controller().begin(std::move(folderId), std::move(notebookId)));
    }

    /// Lets posted events (recorder chunks, host answers, detached steps) run.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    /// Pushes `pcm` and waits until the controller has taken it (the posted chunk arrived).
    void push(const QByteArray &pcm)
    {
        recorder->pushPcm(pcm);
        settle();
    }

    /// Writes both model files, so that recordings are transcribed live.
    void installModels()
    {
        ModelTestBed::writeSpeechModel(QStringLiteral("base"));
        bed->writeLlm(LlmModel::e2b);
    }

    /// The speech model answers the segments with `texts`, in order (then with the empty text).
    void answerSegments(QStringList texts)
    {
        auto answered = std::make_shared<std::atomic<int>>(0);
        bed->speechEngine = std::make_shared<ScriptedSpeechEngine>(
            [texts = std::move(texts), answered](const QString &, const SpeechRequest &) {
                const int index = answered->fetch_add(1);
                return SpeechEngine::textAnswer(index < texts.size() ? texts[index] : QString());
            });
    }

    /// A note as the repository reads it now.
    std::optional<Note> storedNote(const QString &id) { return syncWait(repo().getNote(id)); }

    /// Counts in noteRefreshes every refresh of the note read providers from now on (the lists
    /// reload when a capture ends); returns the count so far.
    int countNoteRefreshes()
    {
        if (!m_countingRefreshes) {
            m_countingRefreshes = true;
            m_refreshCounter = container->listen(allNotesCountProvider, [this](const AsyncValue<qint64> &now) {
                if (now.isLoading())
                    ++noteRefreshes;
            });
        }
        return noteRefreshes;
    }
    int noteRefreshes = 0;

    /// The files in the folder of kept recordings.
    static QStringList audioFiles() { return QDir(audioDir()).entryList(QDir::Files); }

    /// The event log so far.
    static QString logText() { return syncWait(EventLog::readForSubmission()).value_or(QString()); }

    /// The notes stored (tombstones left out).
    QStringList liveNoteIds() { return column(QStringLiteral("SELECT id FROM notes WHERE is_deleted = 0")); }

    /// Calls on `channel` (and `method`, when given) that the host received.
    QList<CapturedHostCall> hostCalls(const QString &channel, const QString &method = {}) const
    {
        QList<CapturedHostCall> found;
        for (const CapturedHostCall &call : hostCallLog) {
            if (call.channel == channel && (method.isEmpty() || call.method == method))
                found.append(call);
        }
        return found;
    }

    std::unique_ptr<ModelTestBed> bed;
    /// What accountSignedInProvider answers in the container start() makes.
    bool signedIn = false;
    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
    std::vector<std::shared_ptr<FakeRecorder>> recorders;
    std::unique_ptr<ProviderContainer> container;
    QString inbox;
    /// What the host answers to "read" on the device-statistics channel.
    QVariantMap deviceStats{{QStringLiteral("batteryLevel"), 80}};
    /// The host's AAC encoder: answers each "encode" of the audio-encoder channel. By default it
    /// writes a short file at the path asked for and answers that path; tests answer null, hold
    /// the reply or report progress (sendEncodeProgress) instead.
    std::function<void(const QVariantMap &arguments, MethodReply reply)> encoder = [](const QVariantMap &arguments,
                                                                                     MethodReply reply) {
        const QString out = arguments.value(QStringLiteral("outPath")).toString();
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly) || file.write("aac") != 3) {
            reply(MethodResult::success());
            return;
        }
        file.close();
        reply(MethodResult::success(out));
    };

    /// Sends the host's progress report of the encoder's job `job`.
    void sendEncodeProgress(int job, double fraction)
    {
        m_host.hostSide()->send(QStringLiteral("app.orvane/audio_encoder"), QStringLiteral("progress"),
                                QVariantMap{{QStringLiteral("job"), job}, {QStringLiteral("fraction"), fraction}},
                                nullptr);
    }
    QList<CapturedHostCall> hostCallLog;
    // Declared before the store opens in SetUp: the store's clock is the fake one too.
    ScopedFakeTime time;

private:
    void installHost()
    {
        AppMessenger::set(m_host.appSide());
        for (const QString &channel : {QStringLiteral("app.orvane/taskbar"), QStringLiteral("app.orvane/processing"),
                                       QStringLiteral("app.orvane/device_stats")}) {
            m_host.hostSide()->setHandler(channel, [this, channel](const QString &method, const QVariant &arguments,
                                                                   MethodReply reply) {
                hostCallLog.append({channel, method, arguments});
                if (channel == QStringLiteral("app.orvane/device_stats"))
                    reply(MethodResult::success(deviceStats));
                else
                    reply(MethodResult::success());
            });
        }
        m_host.hostSide()->setHandler(QStringLiteral("app.orvane/audio_encoder"),
                                      [this](const QString &method, const QVariant &arguments, MethodReply reply) {
                                          hostCallLog.append({QStringLiteral("app.orvane/audio_encoder"), method,
                                                              arguments});
                                          encoder(arguments.toMap(), std::move(reply));
                                      });
    }

    LocalMessengerPair m_host;
    Subscription m_refreshCounter;
    bool m_countingRefreshes = false;
};

} // namespace orvane::test
