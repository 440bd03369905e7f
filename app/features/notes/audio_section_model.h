#pragma once

// The recording under a note's title and date (AudioSection.qml): "Play recording" for a copy on
// this device, "Download recording" when only the account's backup holds it, and a cloud-off
// badge with an explanation when the backup leaves a local recording out.
//
//   AudioSectionModel { id: audio; pane: head.model }
//   Pill { visible: audio.shown; text: audio.label; onClicked: audio.activate() }
//
// The local copy is looked up again whenever the note's id, recording or backup id changes; a
// lookup or restore that ends after the note moved on, or after the section is gone, changes
// nothing.

#include "core/data/notes/note.h"
#include "features/notes/reading_pane_model.h"
#include "core/sync/backup_status.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

/// A size for the download pill: "500 KB", "3.3 MB", "50 MB"; empty for none or a non-positive
/// size.
QString formatRecordingSize(std::optional<qint64> bytes);

/// Why a local recording has no backup, when the section marks it: only while the backup runs,
/// recordings are kept, the note has no backup id and the file's size is known.
std::optional<AudioBackupSkipReason> recordingSkipReason(AudioBackupPhase phase, bool keepSourceAudio,
                                                        bool hasBackupId, std::optional<qint64> size);

class AudioSectionModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The pane whose note this section shows.
    Q_PROPERTY(orvane::ReadingPaneModel *pane READ pane WRITE setPane NOTIFY paneChanged)
    /// Anything shows: the lookup finished and there is a local copy or a backup.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    /// "Play recording", "Download recording" or "Downloading…".
    Q_PROPERTY(QString label READ label NOTIFY changed)
    /// "play" or "arrowDown"; the ring replaces it while downloading.
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    /// The recording's length (play) or the backup's size (download); empty while downloading.
    Q_PROPERTY(QString trailing READ trailing NOTIFY changed)
    Q_PROPERTY(bool downloading READ downloading NOTIFY changed)
    /// The last restore failed: the retry line shows under the pill.
    Q_PROPERTY(bool downloadFailed READ downloadFailed NOTIFY changed)
    /// The cloud-off badge follows the pill.
    Q_PROPERTY(bool skipBadge READ skipBadge NOTIFY changed)

public:
    explicit AudioSectionModel(QObject *parent = nullptr);
    ~AudioSectionModel() override;

    /// Follows the backup and the capture settings of `container`, which must outlive this.
    void start(ProviderContainer &container);
    /// The note shown; a change of its id, recording or backup id looks the local copy up again.
    void setNote(const Note &note);

    ReadingPaneModel *pane() const { return m_pane; }
    void setPane(ReadingPaneModel *pane);

    bool shown() const;
    QString label() const;
    QString icon() const;
    QString trailing() const;
    bool downloading() const { return m_downloading; }
    bool downloadFailed() const { return m_downloadFailed; }
    bool skipBadge() const { return skipReason().has_value(); }
    std::optional<AudioBackupSkipReason> skipReason() const;
    bool resolved() const { return m_resolved; }
    std::optional<QString> localPath() const { return m_localPath; }

    /// The pill: plays the local copy, or restores the backup (ignored while one runs).
    Q_INVOKABLE void activate();
    /// The badge: explains why the recording is not backed up.
    Q_INVOKABLE void explainSkip();

    QCoro::Task<void> play();
    QCoro::Task<void> download();
    QCoro::Task<void> explain();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void paneChanged();
    void changed();
    /// A lookup of the local copy finished.
    void resolvedChanged();

private:
    QCoro::Task<void> resolve(quint64 lookup, Note note);
    void takePaneNote();

    ProviderContainer *m_container = nullptr;
    QPointer<ReadingPaneModel> m_pane;
    QMetaObject::Connection m_paneConnection;
    std::vector<Subscription> m_watches;
    AudioBackupPhase m_phase = AudioBackupPhase::disabled;
    bool m_keepSourceAudio = true;

    std::optional<Note> m_note;
    quint64 m_lookup = 0;
    std::optional<QString> m_localPath;
    std::optional<qint64> m_size;
    bool m_resolved = false;
    bool m_downloading = false;
    bool m_downloadFailed = false;
};

} // namespace orvane
