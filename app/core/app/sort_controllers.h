#pragma once

// The persisted sorts of the note lists and of the notebook list. Each controller starts at its
// default at once and takes the stored sort when the preference store has been read, unless the
// user chose a sort first: an early choice is never undone by a slow first read. A choice is
// published before it is written, and a failed write only loses it for the next run.

#include "core/data/notes/note_sort.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <memory>

namespace orvane {

class Preferences;

/// A sort field with its direction.
struct SortState {
    NoteSort sort = NoteSort::dateCreated;
    bool ascending = false;

    bool operator==(const SortState &) const = default;
};

/// The direction a field starts in: newest first for the dates, A to Z and manual order
/// ascending.
bool defaultAscending(NoteSort sort);

/// A persisted sort under two preference keys; see NoteSortController and NotebookSortController.
class SortController : public Notifier<SortState>
{
public:
    /// Tells a preference read still on its way that this controller is gone.
    ~SortController() override;

    /// Publishes the default sort and starts reading the stored one.
    SortState build(Ref &ref) override;
    /// Picks a sort field from a sort menu: the current field again turns its direction round,
    /// another field starts in its default direction.
    void select(NoteSort sort);
    /// Switches to manual order, ascending; used once a reordering is confirmed.
    void set();

    /// The preference key of the field's name.
    QString sortKey() const { return m_sortKey; }
    /// The preference key of the direction.
    QString ascendingKey() const { return m_ascendingKey; }

protected:
    /// A sort kept under `sortKey` and `ascendingKey` that starts at `defaultSort`.
    SortController(QString sortKey, QString ascendingKey, NoteSort defaultSort);

private:
    /// What the preference read shares with the controller, which may be gone when it finishes.
    struct Link {
        SortController *owner = nullptr;
        std::shared_ptr<Preferences> store;
    };

    static QCoro::Task<void> readStored(std::shared_ptr<Link> link, QCoro::Task<std::shared_ptr<Preferences>> opening);
    SortState defaultState() const;
    SortState storedState(const Preferences &preferences) const;
    void save(SortState next);
    void write(Preferences &preferences) const;

    QString m_sortKey;
    QString m_ascendingKey;
    NoteSort m_defaultSort;
    bool m_chosen = false;
    std::shared_ptr<Link> m_link;
    QCoro::Task<void> m_reading;
};

/// The sort of the note lists: `notes_sort` and `notes_sort_asc`; newest first by default.
class NoteSortController : public SortController
{
public:
    /// Starts at (dateCreated, descending).
    NoteSortController();
};

/// The sort of the notebook list: `notebooks_sort` and `notebooks_sort_asc`; manual by default.
class NotebookSortController : public SortController
{
public:
    /// Starts at (manual, ascending).
    NotebookSortController();
};

/// The note lists' sort, for the whole run.
inline const auto noteSortProvider = NotifierProvider<NoteSortController>(QStringLiteral("noteSort"));
/// The notebook list's sort, for the whole run.
inline const auto notebookSortProvider = NotifierProvider<NotebookSortController>(QStringLiteral("notebookSort"));

} // namespace orvane
