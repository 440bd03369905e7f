#pragma once

// The Trash (TrashScreen.qml): what the user trashed, in three sections (notebooks, folders,
// notes), each entry with a menu to restore it or delete it for good, and the header's action
// that empties the whole Trash. The screen is a route of its own ("/trash", "/settings/trash")
// or sits embedded in the settings pane; closing it pops whichever it is.
//
//   TrashModel { id: vm; embedded: screen.embedded }         // QML
//   ListView { model: vm.rows; delegate: NoteCard { onTapped: vm.openMenu(index, this) } }
//   Text { text: "Empty"; visible: vm.hasEntries && !vm.emptying }   // runs vm.emptyTrash()
//
// Restoring asks nothing; deleting for good and emptying ask first, then start a sweep of the
// media files no note needs any more and refresh the note data. A failing store call ends its
// action before the refresh and goes to the uncaught-error handler; emptying clears its flag
// first.

#include "core/data/notes/folder.h"
#include "core/data/notes/note.h"
#include "core/data/notes/notebook.h"
#include "core/widgets/note_card_list_model.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointF>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class TrashModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// Shown inside the settings pane rather than as a route; set before the screen starts.
    Q_PROPERTY(bool embedded READ embedded WRITE setEmbedded NOTIFY embeddedChanged)
    /// "loading", "error", "empty" (nothing in the Trash) or "list".
    Q_PROPERTY(QString status READ status NOTIFY contentChanged)
    /// The first failing list's error text ("error").
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    /// Some list holds an entry: the header offers to empty the Trash.
    Q_PROPERTY(bool hasEntries READ hasEntries NOTIFY contentChanged)
    /// The Trash is being emptied: the header shows a ring in place of "Empty".
    Q_PROPERTY(bool emptying READ emptying NOTIFY emptyingChanged)
    /// The section labels and rows of the list.
    Q_PROPERTY(orvane::NoteCardListModel *rows READ rows CONSTANT)

public:
    /// One listed entry, as its menu acts on it.
    struct Entry {
        NoteCardRow::Kind kind = NoteCardRow::Kind::note;
        QString id;
        /// The notebook's or folder's name, or the note's title.
        QString name;
        /// The notes inside a notebook or folder.
        qint64 noteCount = 0;

        bool operator==(const Entry &) const = default;
    };

    explicit TrashModel(QObject *parent = nullptr);
    ~TrashModel() override;

    /// Follows the three trash lists of `container`, which must outlive this.
    void start(ProviderContainer &container);

    bool embedded() const { return m_embedded; }
    void setEmbedded(bool embedded);
    QString status() const;
    QString errorText() const { return m_errorText; }
    bool hasEntries() const { return m_hasEntries; }
    bool emptying() const { return m_emptying; }
    NoteCardListModel *rows() const { return m_rows; }
    /// The entry of each row; a section label's is an entry of kind section.
    const QList<Entry> &entries() const { return m_entries; }

    /// A tap on row `row`: its menu, below `anchor` (the row).
    Q_INVOKABLE void openMenu(int row, QQuickItem *anchor);
    /// A secondary click on row `row` at `position` (window coordinates): its menu there.
    Q_INVOKABLE void openMenuAt(int row, QPointF position);
    /// The header's "Empty": asks, then empties the Trash.
    Q_INVOKABLE void emptyTrash();
    /// The back button.
    Q_INVOKABLE void close();

    /// Empties the Trash after the confirmation; rethrows a failure of the store.
    QCoro::Task<void> runEmptyTrash();
    /// Takes `entry` out of the Trash.
    QCoro::Task<void> restore(Entry entry);
    /// Deletes `entry` for good after the confirmation.
    QCoro::Task<void> deleteForever(Entry entry);

    /// The age label of something trashed at `trashedAtMs` (epoch ms; none gives empty text),
    /// seen at `nowMicros`: "3d ago", "5h ago", "12m ago" or "just now".
    static QString ageLabel(std::optional<qint64> trashedAtMs, qint64 nowMicros);
    /// "1 note", "0 notes", "7 notes".
    static QString noteCountText(qint64 count);
    /// The message of the delete-forever confirmation of `entry`.
    static QString deleteMessage(const Entry &entry);

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void embeddedChanged();
    void contentChanged();
    void emptyingChanged();

private:
    enum class Status { loading, error, empty, list };

    void rebuild();
    void setEmptying(bool emptying);
    void showMenu(int row, QQuickItem *anchor, std::optional<QPointF> position);

    ProviderContainer *m_container = nullptr;
    bool m_embedded = false;
    AsyncValue<QList<Notebook>> m_notebooks;
    AsyncValue<QList<TrashedFolder>> m_folders;
    AsyncValue<QList<Note>> m_notes;
    Status m_status = Status::loading;
    QString m_errorText;
    bool m_hasEntries = false;
    bool m_emptying = false;
    QList<Entry> m_entries;
    NoteCardListModel *m_rows = nullptr;
    Subscription m_notebooksWatch;
    Subscription m_foldersWatch;
    Subscription m_notesWatch;
};

} // namespace orvane
