/*
 * Turns a note into the state of the recording pill. setNote stores the note and starts resolve,
 * which finds the local copy and its size; the getters derive label, icon, trailing text and badge
 * from these fields, and activate chooses between play and download. The counter m_lookup ties
 * waiting work to the recording it began with, so late answers are dropped. State changes are
 * announced together through changed(), and resolvedChanged() follows only a finished lookup.
 */
#include "features/notes/audio_section_model.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/run_detached.h"
#include "core/sync/audio_backup_controller.h"
#include "core/sync/audio_backup_paths.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "features/capture/duration_text.h"
#include "features/notes/reading_pane_model.h"
#include "features/player/audio_player_controller.h"
#include "platform/state/qml_provider_scope.h"

#include <QFileInfo>
#include <QQmlEngine>

#include <cmath>

namespace orvane {

namespace {

const QString kPlayFailed = QStringLiteral("Couldn\u2019t play this recording.");

/// The note fields whose change asks for a new lookup of the local copy.
bool sameRecording(const Note &a, const Note &b)
{
    // Edits of the title or body are left out, so they keep the copy already found and do not
    // blank the pill.
    return a.id == b.id && a.audioPath == b.audioPath && a.audioBackupId == b.audioBackupId;
}

} // namespace

QString formatRecordingSize(std::optional<qint64> bytes)
{
    if (!bytes || *bytes <= 0)
        return {};
    // 512000 bytes are 0.49 MiB, below 1, and show as 512000 / 1024 = "500 KB"; 3460301 bytes show
    // as "3.3 MB"; from 10 MiB on the decimal goes, so 52428800 bytes show as "50 MB".
    const double mib = double(*bytes) / 1048576.0;
    if (mib < 1)
        return QString::number(std::llround(double(*bytes) / 1024.0)) + QStringLiteral(" KB");
    return QString::number(mib, 'f', mib < 10 ? 1 : 0) + QStringLiteral(" MB");
}

std::optional<AudioBackupSkipReason> recordingSkipReason(AudioBackupPhase phase, bool keepSourceAudio,
                                                        bool hasBackupId, std::optional<qint64> size)
{
    // A backup id means the account already has the recording, and without a size the limits
    // cannot be judged. What passes may still get no reason from the check below.
    if (phase == AudioBackupPhase::disabled || !keepSourceAudio || hasBackupId || !size)
        return std::nullopt;
    return audioBackupSkipReason(phase, *size);
}

AudioSectionModel::AudioSectionModel(QObject *parent)
    : QObject(parent)
{
}

AudioSectionModel::~AudioSectionModel() = default;

void AudioSectionModel::componentComplete()
{
    // A container given through start() before QML completes the object stays in use. Without a
    // QML engine the model waits for an explicit start().
    if (m_container)
        return;
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void AudioSectionModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    m_container = &container;
    m_watches.push_back(container.watch(audioBackupControllerProvider, [this](const AudioBackupStatus &status) {
        m_phase = status.phase;
        Q_EMIT changed();
    }));
    m_watches.push_back(container.watch(captureSettingsProvider, [this](const CaptureSettings &settings) {
        m_keepSourceAudio = settings.keepSourceAudio;
        Q_EMIT changed();
    }));
    // A note set before the start was stored without a lookup. Clearing m_note makes setNote see a
    // new recording and look it up; the copy is needed because the reset destroys the stored
    // value.
    if (m_note) {
        const Note note = *m_note;
        m_note.reset();
        setNote(note);
    }
}

void AudioSectionModel::setPane(ReadingPaneModel *pane)
{
    if (m_pane == pane)
        return;
    // Without this the earlier pane would go on triggering takePaneNote after the switch.
    QObject::disconnect(m_paneConnection);
    m_pane = pane;
    if (pane)
        m_paneConnection = connect(pane, &ReadingPaneModel::noteChanged, this, &AudioSectionModel::takePaneNote);
    // The signal tells only of later changes, so a note the pane already holds is fetched here.
    takePaneNote();
    Q_EMIT paneChanged();
}

void AudioSectionModel::takePaneNote()
{
    // A pane without a note leaves the last note in place.
    if (m_pane && m_pane->note())
        setNote(*m_pane->note());
}

void AudioSectionModel::setNote(const Note &note)
{
    // Compared before m_note is overwritten, since the old note is needed to see whether the
    // recording changed.
    const bool again = !m_note || !sameRecording(*m_note, note);
    m_note = note;
    if (!again || !m_container) {
        Q_EMIT changed();
        return;
    }
    // Until the new lookup answers, the section shows nothing.
    m_resolved = false;
    m_localPath.reset();
    m_size.reset();
    m_downloadFailed = false;
    Q_EMIT changed();
    // The new number makes every earlier resolve or download stale. m_downloading is left alone,
    // because a restore that is still running resets it when it ends.
    runDetached(resolve(++m_lookup, note));
}

QCoro::Task<void> AudioSectionModel::resolve(quint64 lookup, Note note)
{
    const QPointer<AudioSectionModel> self(this);
    auto finding = localAudioPathFor(note);
    const std::optional<QString> path = co_await finding;
    // The pointer is tested first, as m_lookup may be read only while the model lives. With note A
    // looked up as 1 and B as 2, a late answer for A finds 1 != 2 and changes nothing.
    if (!self || lookup != m_lookup)
        co_return;
    std::optional<qint64> size;
    if (path) {
        // A file that cannot be measured still plays; it only gets no badge.
        const QFileInfo info(*path);
        if (info.exists())
            size = info.size();
    }
    m_localPath = path;
    m_size = size;
    m_resolved = true;
    Q_EMIT changed();
    Q_EMIT resolvedChanged();
}

bool AudioSectionModel::shown() const
{
    return m_note && m_resolved && (m_localPath || m_note->audioBackupId);
}

QString AudioSectionModel::label() const
{
    if (m_localPath)
        return QStringLiteral("Play recording");
    return m_downloading ? QStringLiteral("Downloading\u2026") : QStringLiteral("Download recording");
}

QString AudioSectionModel::icon() const
{
    return m_localPath ? QStringLiteral("play") : QStringLiteral("arrowDown");
}

QString AudioSectionModel::trailing() const
{
    if (!m_note)
        return {};
    if (m_localPath) {
        return m_note->audioDurationMs ? formatDuration(std::chrono::milliseconds(*m_note->audioDurationMs))
                                       : QString();
    }
    return m_downloading ? QString() : formatRecordingSize(m_note->audioBackupBytes);
}

std::optional<AudioBackupSkipReason> AudioSectionModel::skipReason() const
{
    if (!m_note || !m_localPath)
        return std::nullopt;
    return recordingSkipReason(m_phase, m_keepSourceAudio, m_note->audioBackupId.has_value(), m_size);
}

void AudioSectionModel::activate()
{
    // Before the lookup ends it is unknown whether a local copy exists, and a tap could download a
    // recording that is already here.
    if (!m_note || !m_resolved)
        return;
    if (m_localPath)
        runDetached(play());
    else if (!m_downloading && m_note->audioBackupId)
        runDetached(download());
}

void AudioSectionModel::explainSkip()
{
    runDetached(explain());
}

QCoro::Task<void> AudioSectionModel::play()
{
    if (!m_container || !m_note || !m_localPath)
        co_return;
    // The arguments are read before the wait and no member after it, so the model may go while the
    // player starts.
    auto playing = m_container->notifier(audioPlayerControllerProvider).playNote(m_note->id, m_note->title, *m_localPath);
    const bool played = co_await playing;
    if (!played)
        showOrvaneToast(kPlayFailed);
}

QCoro::Task<void> AudioSectionModel::download()
{
    if (!m_container || !m_note)
        co_return;
    // The note may change or the model go during the restore, so what is needed afterwards is kept
    // in locals; the container outlives the model.
    const QPointer<AudioSectionModel> self(this);
    ProviderContainer &container = *m_container;
    const Note note = *m_note;
    const quint64 lookup = m_lookup;
    m_downloading = true;
    m_downloadFailed = false;
    Q_EMIT changed();
    try {
        auto restoring = container.notifier(audioBackupControllerProvider).downloadFor(note);
        const std::optional<QString> path = co_await restoring;
        if (!self)
            co_return;
        // Cleared before the lookup is compared, because the flag belongs to the model and not to
        // one note. Left set, it would make activate ignore later downloads.
        m_downloading = false;
        // A restore for a note the section no longer shows starts nothing.
        if (lookup != m_lookup) {
            Q_EMIT changed();
            co_return;
        }
        m_localPath = path;
        Q_EMIT changed();
        // A restore that ends without a path plays nothing and is not marked as failed; the pill
        // offers the download again.
        if (!path)
            co_return;
        auto playing = container.notifier(audioPlayerControllerProvider).playNote(note.id, note.title, *path);
        const bool played = co_await playing;
        if (!played)
            showOrvaneToast(kPlayFailed);
    } catch (const std::exception &) {
        // The coroutine resumes here too when the model has gone, and then no member may be
        // touched.
        if (!self)
            co_return;
        m_downloading = false;
        m_downloadFailed = true;
        Q_EMIT changed();
    }
}

QCoro::Task<void> AudioSectionModel::explain()
{
    // Worked out again at the tap, so a badge that has lost its reason meanwhile opens no dialog.
    const auto reason = skipReason();
    if (!m_container || !reason)
        co_return;
    InfoPrompt prompt;
    // Only this reason has its own text; every other value is explained as full storage, so a new
    // reason needs a branch here.
    if (*reason == AudioBackupSkipReason::fileTooLarge) {
        prompt.title = QStringLiteral("File too large");
        prompt.message = QStringLiteral(
            "This audio file is larger than the 128 MB per-file backup limit, so it can\u2019t be backed up to your "
            "account. It stays available on this device, and the note itself still syncs.");
    } else {
        prompt.title = QStringLiteral("Storage limit exceeded");
        prompt.message = QStringLiteral(
            "This audio file isn\u2019t backed up because your account\u2019s backup storage is full. To free up space, "
            "delete audio you no longer need from other notes (open a note\u2019s \u22EF menu and choose "
            "\u201CDelete audio\u201D). Backups resume automatically once space is available.");
    }
    auto showing = m_container->read(promptsProvider)->info(prompt);
    co_await showing;
}

} // namespace orvane
