// The find-and-replace dialog and the note menu's find and replace over a real store, with the
// dialog on a real UiHost.

#include "features/notes/find_replace_action.h"
#include "features/notes/find_replace_dialog.h"

#include "core/widgets/prompt_service.h"

#include "actions_stage.h"

#include <QSignalSpy>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// Checks the model alone with a counting lambda, then the whole flow over a stored note. In the
// flow, findReplaceInNote is started first, answer() or cancel() ends the dialog, and only then is
// the task awaited, since it finishes after its dialog does. dialog() reaches the open request
// through PromptService::current(), and answer() types into the view's fields, so the texts travel
// from the view through the model to the store. The outcome is read back from repo() and from the
// toasts.
TEST(FindReplaceDialogModel, CountsOnEveryChangeAndSubmitsOnlyWithAMatch)
{
    QStringList asked;
    FindReplaceModel model([&asked](const QString &find) {
        asked.append(find);
        // QString::count is case-sensitive by default: "aaaa note" holds one "n", four "a" and no
        // "Note".
        return int(QStringLiteral("aaaa note").count(find));
    });
    EXPECT_EQ(model.countLine(), QString()) << "nothing counted before the first change";
    EXPECT_EQ(model.confirmLabel(), u"Replace"_s);
    EXPECT_FALSE(model.canReplace());

    struct Case {
        QString find;
        QString line;
        QString label;
        bool canReplace;
    };
    const Case cases[] = {
        {u"n"_s, u"1 match"_s, u"Replace 1"_s, true},
        {u"Note"_s, u"No matches"_s, u"Replace"_s, false},
        {u"a"_s, u"4 matches"_s, u"Replace 4"_s, true},
        {u""_s, u""_s, u"Replace"_s, false},
    };
    QSignalSpy submitted(&model, &FindReplaceModel::submitted);
    for (const Case &c : cases) {
        model.setFindText(c.find);
        EXPECT_EQ(model.countLine(), c.line) << c.find.toStdString();
        EXPECT_EQ(model.confirmLabel(), c.label) << c.find.toStdString();
        EXPECT_EQ(model.canReplace(), c.canReplace) << c.find.toStdString();
        model.submit();
        EXPECT_EQ(submitted.size(), c.canReplace ? 1 : 0) << c.find.toStdString();
        // Cleared after each case, so the size above counts the signals of one submit() alone.
        submitted.clear();
    }
    // Four changes and four submits leave three entries, so submit() does not count again either.
    EXPECT_EQ(asked, (QStringList{u"n"_s, u"Note"_s, u"a"_s})) << "an empty field is not counted";
}

class FindReplace : public ActionsStage
{
protected:
    void SetUp() override
    {
        ActionsStage::SetUp();
        notebookId = createNotebook(u"Field notes"_s);
    }

    /// The open dialog, once its entrance has ended.
    FindReplaceRequest *dialog()
    {
        // Gives null when nothing is fully shown within five seconds, or when the top prompt is of
        // another type.
        const bool shown = QTest::qWaitFor(
            [] {
                PromptService *host = PromptService::current();
                return host && host->count() > 0 && host->allShown();
            },
            5000);
        return shown ? qobject_cast<FindReplaceRequest *>(PromptService::current()->top()) : nullptr;
    }

    /// Types `find` and `replace` into the dialog's fields and confirms (Enter in "Replace with").
    void answer(const QString &find, const QString &replace)
    {
        FindReplaceRequest *request = dialog();
        ASSERT_TRUE(request);
        QQuickItem *findField = ui->find(u"findReplaceFind"_s);
        QQuickItem *withField = ui->find(u"findReplaceWith"_s);
        ASSERT_TRUE(findField && withField);
        findField->setProperty("text", find);
        withField->setProperty("text", replace);
        // The view shows one blank where the model's line is empty, so the expected text is mapped
        // the same way.
        EXPECT_EQ(ui->find(u"findReplaceCount"_s)->property("text").toString(),
                  request->model()->countLine().isEmpty() ? u" "_s : request->model()->countLine());
        // Emits the field's own signal by name, which is what Enter would do.
        QMetaObject::invokeMethod(withField, "accepted");
    }

    qsizetype versions(const QString &noteId) { return syncWait(repo().getNoteVersions(noteId)).size(); }

    QObject pane;
    QString notebookId;
};

TEST_F(FindReplace, ReplacesEveryMatchAfterOneVersion)
{
    const QString id = create(u"aaaa"_s, {u"aaa"_s, u"Note and note"_s}, notebookId);
    // The task runs up to the open dialog and stays unfinished there until answer() confirms.
    auto replacing = findReplaceInNote(container(), id, &pane);
    answer(u"aa"_s, u"b"_s);
    EXPECT_TRUE(closed());
    syncWait(std::move(replacing));

    const Note note = *syncWait(repo().getNote(id));
    // Matches do not overlap: "aaaa" holds "aa" twice and becomes "bb", while "aaa" holds it once
    // and keeps its last letter, giving "ba". That makes the three instances of the toast.
    EXPECT_EQ(note.title, u"bb"_s);
    EXPECT_EQ(note.blocks.at(0).text, u"ba"_s);
    // The title and a block both changed, yet the replacement leaves a single version.
    EXPECT_EQ(versions(id), 1);
    EXPECT_EQ(syncWait(repo().getNoteVersions(id)).at(0).title, u"aaaa"_s) << "the version holds the old text";
    EXPECT_EQ(toasts.messages(), QStringList{u"Replaced 3 instances."_s});
}

TEST_F(FindReplace, AnEmptyReplacementDeletesTheOneMatch)
{
    const QString id = create(u"Title"_s, {u"Note and note"_s}, notebookId);
    auto replacing = findReplaceInNote(container(), id, &pane);
    answer(u" and note"_s, QString());
    syncWait(std::move(replacing));
    EXPECT_EQ(syncWait(repo().getNote(id))->blocks.at(0).text, u"Note"_s);
    EXPECT_EQ(toasts.messages(), QStringList{u"Replaced 1 instance."_s});
}

TEST_F(FindReplace, NoMatchOrCancelStoresNothing)
{
    const QString id = create(u"Title"_s, {u"Note"_s}, notebookId);
    auto replacing = findReplaceInNote(container(), id, &pane);
    // The search is case-sensitive, so "note" does not match the stored "Note".
    answer(u"note"_s, u"x"_s);
    FindReplaceRequest *request = dialog();
    ASSERT_TRUE(request) << "Enter without a match leaves the dialog open";
    EXPECT_EQ(request->model()->countLine(), u"No matches"_s);
    request->cancel();
    EXPECT_TRUE(closed());
    syncWait(std::move(replacing));
    EXPECT_EQ(syncWait(repo().getNote(id))->blocks.at(0).text, u"Note"_s);
    EXPECT_EQ(versions(id), 0);
    EXPECT_TRUE(toasts.shown().isEmpty());
}

TEST_F(FindReplace, ANoteGoneBeforeTheDialogOpensNothing)
{
    const QString id = create(u"Title"_s, {u"Note"_s}, notebookId);
    // With the note in the trash the task ends without a question, so it can be awaited directly.
    syncWait(repo().trashNote(id));
    syncWait(findReplaceInNote(container(), id, &pane));
    EXPECT_EQ(PromptService::current()->count(), 0);
}

} // namespace
} // namespace orvane::test
