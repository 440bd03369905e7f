#pragma once

// The version history of one note (VersionHistoryScreen.qml): its saved versions, newest first,
// one tile each with when it was taken, its style, its title when that differs from the note's,
// and a one-line preview. A tile opens the version in the side panel, where "Restore this
// version" (after a confirmation) writes it back, the current content becoming a version first;
// "Clear" deletes every version after a confirmation. The screen runs as the page of
// "/note/:id/versions" or inside the reading host (`embedded`); leaving pops the page or puts the
// pane back in read mode.
//
//   VersionHistoryModel { id: history; noteId: "n1"; embedded: true }    // QML
//   ListView { model: history; delegate: VersionTile { onClicked: history.open(index) } }

#include "core/data/notes/note.h"
#include "core/data/notes/note_version.h"
#include "platform/state/provider_container.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace orvane {

class VersionHistoryModel : public QAbstractListModel, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The note whose versions are listed; set once, before the screen starts.
    Q_PROPERTY(QString noteId READ noteId WRITE setNoteId NOTIFY noteIdChanged)
    /// Shown inside the reading host rather than as a page of its own.
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY embeddedChanged)
    /// "loading", "error", "empty" or "ready".
    Q_PROPERTY(QString status READ status NOTIFY versionsChanged)
    /// The load failure's text ("error").
    Q_PROPERTY(QString errorText READ errorText NOTIFY versionsChanged)
    /// The loaded list holds a version: "Clear" shows.
    Q_PROPERTY(bool canClear READ canClear NOTIFY versionsChanged)

public:
    enum Role { StampRole = Qt::UserRole + 1, StyleLabelRole, TitleRole, ShowTitleRole, PreviewRole };
    Q_ENUM(Role)

    explicit VersionHistoryModel(QObject *parent = nullptr);
    ~VersionHistoryModel() override;

    /// Follows the note's versions in `container` (which must outlive this).
    void start(ProviderContainer &container);

    QString noteId() const { return m_noteId; }
    void setNoteId(const QString &noteId);
    bool embedded() const { return m_embedded; }
    void setEmbedded(bool embedded);
    QString status() const;
    QString errorText() const { return m_errorText; }
    bool canClear() const { return !m_versions.isEmpty(); }
    const QList<NoteVersion> &versions() const { return m_versions; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// The back button; also after a restore.
    Q_INVOKABLE void close();
    /// "Clear": deletes every version after a confirmation.
    Q_INVOKABLE void clear();
    /// A tap on the tile at `index`: its preview, and the restore from there.
    Q_INVOKABLE void open(int index);
    /// The preview's "Restore this version": asks, and when confirmed while the panel is still
    /// open closes `flyout` (the open side panel) with true.
    Q_INVOKABLE void confirmRestore(QObject *flyout);

    /// The preview and the restore of `version`.
    QCoro::Task<void> openVersion(NoteVersion version);
    /// The clearing with its confirmation.
    QCoro::Task<void> clearVersions();
    /// The confirmation of the preview's restore button.
    QCoro::Task<void> askRestore(QObject *flyout);

    /// When a version taken at `createdMs` was taken, as the tile and the panel title show it.
    static QString _stamp(qint64 createdMs);
    /// The same for local times: "Today, 9:05 AM", "Yesterday, 1:30 PM", "Mar 4, 8:00 PM".
    static QString stampAt(const QDateTime &created, const QDateTime &now);
    /// The clock part: "9:05 AM", "12:00 PM", "12:30 AM".
    static QString _time(const QTime &time);
    /// The tile's one-line preview of a version.
    static QString _preview(const NoteVersion &version);
    /// "Prose" or "Outline".
    static QString styleLabel(NoteStyle style);

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void noteIdChanged();
    void embeddedChanged();
    void versionsChanged();

private:
    void setVersions(const AsyncValue<QList<NoteVersion>> &value);
    void setNote(const AsyncValue<std::optional<Note>> &value);

    ProviderContainer *m_container = nullptr;
    QString m_noteId;
    bool m_embedded = false;
    enum class Status { loading, error, ready };
    Status m_status = Status::loading;
    QString m_errorText;
    QList<NoteVersion> m_versions;
    std::optional<QString> m_noteTitle;
    std::vector<Subscription> m_subscriptions;
};

} // namespace orvane
