// Renaming, duplicating and trashing a notebook over a real store: the questions asked, what is
// stored, the toasts, the only-notebook rule and a failing store.

#include "actions_stage.h"

#include "features/notes/actions/notebook_actions.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Starts with two notebooks, so that the rule about the only notebook doesn't get in the way of a
// deletion. Changes of the notebooks provider are counted, and that count is how a test tells
// whether an action refreshed the note data.
class NotebookActions : public ActionsStage
{
protected:
    void SetUp() override
    {
        ActionsStage::SetUp();
        journal = createNotebook(u"Journal"_s);
        work = createNotebook(u"Work"_s);
        // Kept in a member so that the listening lasts as long as the test.
        m_refreshWatch = container().listen(notebooksProvider,
                                            [this](const AsyncValue<QList<Notebook>> &) { ++refreshes; });
        settle();
    }

    /// Refreshes the note data and waits until the notebooks have loaded again; counts from 0.
    void settle()
    {
        refreshNotesContainer(container());
        // The order matters: the refresh starts a reload, the future waits for it, and the event
        // loop then delivers notifications still queued. Only after that is the counter cleared,
        // or a late notification would be taken for a refresh by the action under test.
        syncWait(container().readFuture(notebooksProvider));
        QCoreApplication::processEvents();
        refreshes = 0;
    }

    Notebook listed(const QString &id)
    {
        for (const Notebook &notebook : syncWait(repo().getNotebooks())) {
            if (notebook.id == id)
                return notebook;
        }
        // An unknown or trashed id gives an empty Notebook, so a check of its name fails as an
        // ordinary comparison.
        return {};
    }
    QStringList names()
    {
        QStringList result;
        for (const Notebook &notebook : syncWait(repo().getNotebooks()))
            result.append(notebook.name);
        return result;
    }

    /// Whether the note data was refreshed since the last settle().
    bool refreshed()
    {
        // A true result comes as soon as a notification arrives. A false one takes the full 300
        // ms, because the absence of a refresh can only be shown by waiting.
        return waitUntil([this] { return refreshes > 0; }, std::chrono::milliseconds(300));
    }

    QString journal, work;
    int refreshes = 0;

private:
    Subscription m_refreshWatch;
};

} // namespace

TEST_F(NotebookActions, RenameStoresATrimmedNewNameAndNothingWhenCancelledOrUnchanged)
{
    // The rows run in this order on the same notebook. The first two must leave "Journal" in
    // place, since the third then renames it for good. "  Journal " shows that the comparison with
    // the old name happens after trimming.
    const struct {
        const char *name;
        std::optional<QString> answer;
        QString stored;
        bool refreshed;
    } cases[] = {
        {"cancelled", std::nullopt, u"Journal"_s, false},
        {"the same name", u"  Journal "_s, u"Journal"_s, false},
        {"a new name", u" Diary "_s, u"Diary"_s, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        settle();
        prompts->answerName(c.answer);
        syncWait(renameNotebook(container(), listed(journal)));
        EXPECT_EQ(listed(journal).name, c.stored);
        EXPECT_EQ(refreshed(), c.refreshed);
    }
    // The question is asked in all three rows; a cancelled or unchanged name only stops what comes
    // after it.
    ASSERT_EQ(prompts->names().size(), 3);
    EXPECT_EQ(prompts->names().at(0).title, u"Rename notebook"_s);
    EXPECT_EQ(prompts->names().at(0).hint, u"Notebook name"_s);
    EXPECT_EQ(prompts->names().at(0).confirmLabel, u"Save"_s);
    EXPECT_EQ(prompts->names().at(0).initial, std::optional<QString>(u"Journal"_s));
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(NotebookActions, DuplicateCopiesAndToastsOnlyWhenAsked)
{
    create(u"Monday"_s, {u"Rain."_s}, journal);
    syncWait(duplicateNotebook(container(), listed(journal)));
    // The copy is listed last, behind "Work", and not next to its original.
    EXPECT_EQ(names(), (QStringList{u"Journal"_s, u"Work"_s, u"Journal (duplicate)"_s}));
    EXPECT_TRUE(toasts.messages().isEmpty());
    EXPECT_TRUE(refreshed());
    settle();

    // The third argument asks for the toast. The call above leaves it out and stays silent, while
    // both refresh the data.
    syncWait(duplicateNotebook(container(), listed(work), true));
    EXPECT_EQ(toasts.messages(), QStringList{u"Duplicated \u201CWork\u201D"_s});
    EXPECT_TRUE(refreshed());
}

TEST_F(NotebookActions, DeleteAsksWithTheCountTrashesAndUndoBringsItBack)
{
    // The wording follows the number of notes: none leaves the count out altogether, one takes the
    // singular "note" and two the plural.
    const struct {
        int notes;
        QString message;
    } cases[] = {
        {0, u"The notebook moves to the Trash. You can restore it anytime."_s},
        {1, u"The notebook and all 1 note inside it move to the Trash. You can restore it anytime."_s},
        {2, u"The notebook and all 2 notes inside it move to the Trash. You can restore it anytime."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.notes);
        // Each round works on a notebook of its own and removes it at the end, so exactly one is
        // in the trash when it is counted.
        const QString id = createNotebook(u"Trip"_s);
        for (int i = 0; i < c.notes; ++i)
            create(u"Day"_s, {u"Sun."_s}, id);
        settle();
        toasts.clear();

        prompts->answerConfirm(true);
        // The caller's copy is stale on purpose: the count comes from the current list.
        EXPECT_TRUE(syncWait(deleteNotebook(container(), Notebook{.id = id, .name = u"Trip"_s})));
        const ConfirmPrompt asked = prompts->confirms().back();
        EXPECT_EQ(asked.title, u"Move \"Trip\" to Trash?"_s);
        EXPECT_EQ(asked.message, c.message);
        EXPECT_EQ(asked.confirmLabel, u"Move to Trash"_s);
        EXPECT_TRUE(asked.destructive);
        EXPECT_EQ(syncWait(repo().getTrashedNotebooks()).size(), 1);
        EXPECT_TRUE(refreshed());
        // Clears the count after the deletion's refresh, so that the check after the undo can only
        // be met by a refresh of its own.
        settle();
        ASSERT_EQ(toasts.messages(), QStringList{u"Notebook moved to Trash"_s});
        EXPECT_EQ(toasts.last().actionLabel, std::optional<QString>(u"Undo"_s));

        toasts.tapAction();
        ASSERT_TRUE(waitUntil([&] { return syncWait(repo().getTrashedNotebooks()).isEmpty(); }));
        // The notes come back together with their notebook, which the restored count shows.
        EXPECT_EQ(listed(id).noteCount, c.notes);
        EXPECT_TRUE(refreshed());
        syncWait(repo().deleteNotebook(id));
    }
}

TEST_F(NotebookActions, DeleteRefusesTheOnlyNotebookAndStopsWhenNotConfirmed)
{
    // Not confirmed, or dismissed.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        // An explicit no and a dismissed dialog are different answers, and both have to leave the
        // notebook where it is.
        prompts->answerConfirm(answer);
        EXPECT_FALSE(syncWait(deleteNotebook(container(), listed(work))));
    }
    EXPECT_EQ(prompts->confirms().size(), 2);
    EXPECT_EQ(names(), (QStringList{u"Journal"_s, u"Work"_s}));

    // The rule reads the notebooks as they are now, not as the menu saw them.
    syncWait(repo().trashNotebook(journal));
    settle();
    EXPECT_FALSE(syncWait(deleteNotebook(container(), listed(work))));
    EXPECT_EQ(toasts.messages(), QStringList{u"You can't delete your only notebook."_s});
    // Still two, so the refusal comes before any question is asked.
    EXPECT_EQ(prompts->confirms().size(), 2);
    EXPECT_EQ(names(), QStringList{u"Work"_s});
}

TEST_F(NotebookActions, AFailingStoreEndsTheActionWithoutRefreshOrToast)
{
    // From here on the store rejects updates of notebooks. Both the rename and the move to the
    // trash depend on one, so each throws and the exception reaches the caller.
    failUpdatesOf(u"notebooks"_s);
    prompts->answerName(u"Diary"_s);
    EXPECT_THROW(syncWait(renameNotebook(container(), listed(journal))), std::exception);
    prompts->answerConfirm(true);
    EXPECT_THROW(syncWait(deleteNotebook(container(), listed(journal))), std::exception);
    // Nothing has cleared the count since the set-up, so this one check covers both failed
    // actions.
    EXPECT_FALSE(refreshed());
    EXPECT_TRUE(toasts.messages().isEmpty());
    EXPECT_EQ(names(), (QStringList{u"Journal"_s, u"Work"_s}));
}
