// The editor's controller over a real store: the text rules (replacements, image tokens, the
// drop filter, the context menu), loading and drafts, saving new and existing notes, leaving,
// and images entering the body from the clipboard, drops and the busy toast.

#include "features/notes/editor/editor_controller.h"

#include "core/app/app_folders.h"
#include "core/app/event_log.h"
#include "core/app/preferences_provider.h"
#include "core/data/attachments/attachment_refs.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/note_repository_provider.h"
#include "core/media/image_exceptions.h"
#include "platform/prefs/in_memory_preferences.h"
#include "router/pane_state.h"

#include "support/note_store_fixture.h"
#include "support/test_images.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/test_clock.h"
#include "support/ui/toast_recorder.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMimeData>
#include <QPromise>
#include <QCoroFuture>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace orvane::test {
namespace {

// ---- The text rules ----

TEST(EditorText, TheSmallestReplacementKeepsTheCommonStartAndEnd)
{
    // Positions count UTF-16 units and the end is exclusive. For the two list lines nothing
    // matches at the start, and the last three units "- b" match at the end, so units 0 to 4 of
    // the old text give way to the first eight of the new one. Equal texts match up to 4, which
    // leaves an empty step at 4. The two emoji differ in their second unit at index 2, but the
    // step begins at 1 so that no surrogate pair is cut.
    const struct {
        QString from;
        QString to;
        TextReplacement expected;
    } cases[] = {
        {u"x"_s, u"**x**"_s, {0, 1, u"**x**"_s}},
        {u"a x b"_s, u"a **x** b"_s, {2, 3, u"**x**"_s}},
        {u"same"_s, u"same"_s, {4, 4, QString()}},
        {u"- a\n- b"_s, u"  - a\n  - b"_s, {0, 4, u"  - a\n  "_s}},
        {u"ab"_s, u""_s, {0, 2, QString()}},
        // Two emoji that share their first UTF-16 unit are replaced whole.
        {u"a\U0001F600b"_s, u"a\U0001F601b"_s, {1, 3, u"\U0001F601"_s}},
    };
    for (const auto &c : cases) {
        const TextReplacement step = smallestReplacement(c.from, c.to);
        EXPECT_EQ(step, c.expected) << c.from.toStdString() << " -> " << c.to.toStdString();
        QString applied = c.from;
        // Applying the step proves more than the table does: a wrong row in it could agree with a
        // wrong result, but the target text would not come out.
        applied.replace(step.start, step.end - step.start, step.text);
        EXPECT_EQ(applied, c.to);
    }
}

TEST(EditorText, AnImageTokenStandsOnALineOfItsOwnWithTheCaretAfterIt)
{
    const QString token = u"attachments/t.png"_s;
    const QString image = u"![](attachments/t.png)"_s;
    // A line break is added just where one is missing. In "a\nb" a caret at 1 reuses the break
    // after it and gets a new one before; a caret at 2 does the reverse. A valid selection is
    // replaced, so "two" goes and the space after "one" stays. A range with a negative start, or
    // an end of 9 in a text of 4, puts the image at the end instead.
    const struct {
        QString text;
        FieldSelection selection;
        QString expected;
    } cases[] = {
        {QString(), {0, 0}, image},
        {u"ab"_s, {1, 1}, u"a\n"_s + image + u"\nb"_s},
        {u"a\n"_s, {2, 2}, u"a\n"_s + image},
        {u"a\nb"_s, {1, 1}, u"a\n"_s + image + u"\nb"_s},
        {u"a\nb"_s, {2, 2}, u"a\n"_s + image + u"\nb"_s},
        {u"one two"_s, {4, 7}, u"one \n"_s + image},
        {u"text"_s, {-1, 2}, u"text\n"_s + image},
        {u"text"_s, {2, 9}, u"text\n"_s + image},
    };
    for (const auto &c : cases) {
        const TokenInsertion inserted = insertImageToken(c.text, c.selection, token);
        EXPECT_EQ(inserted.text, c.expected) << c.text.toStdString();
        // Cuts out the piece that ends at the caret. It equals the image just when the caret
        // stands right behind the token, whether or not a line break and more text follow.
        EXPECT_EQ(inserted.text.mid(inserted.caret - image.size(), image.size()), image) << c.text.toStdString();
    }
}

TEST(EditorText, DropsAcceptImageExtensionsInAnyCase)
{
    // What counts is the part after the last dot of the file name. "photo.png.zip" is therefore a
    // zip, "/p/png" has no extension, and the dot in the folder "/p.d" must not give README one.
    const struct {
        QString path;
        bool accepted;
    } cases[] = {
        {u"/p/photo.JPG"_s, true},   {u"/p/a.b.png"_s, true},   {u"/p/scan.tiff"_s, true},
        {u"/p/live.HEIC"_s, true},   {u"/p/notes.txt"_s, false}, {u"/p/png"_s, false},
        {u"/p.d/README"_s, false},   {u"/p/photo.png.zip"_s, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(acceptedImageExtensions().contains(dropExtensionOf(c.path)), c.accepted) << c.path.toStdString();
}

TEST(EditorText, TheContextMenuOffersTheImageBesideOrInPlaceOfTheTextPaste)
{
    // A selection brings Cut and Copy, and text in the body brings Select all. An image next to a
    // possible text paste gets its own "Paste image"; with the image alone the one entry reads
    // plain "Paste".
    const struct {
        bool selection;
        bool canPaste;
        bool hasText;
        bool image;
        QStringList labels;
    } cases[] = {
        {false, false, false, true, {u"Paste"_s}},
        {false, true, false, true, {u"Paste"_s, u"Paste image"_s}},
        {true, true, true, true, {u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Paste image"_s, u"Select all"_s}},
        {false, false, true, true, {u"Paste"_s, u"Select all"_s}},
        {true, true, true, false, {u"Cut"_s, u"Copy"_s, u"Paste"_s, u"Select all"_s}},
    };
    for (const auto &c : cases) {
        const QList<BodyMenuItem> items = bodyMenuItems(c.selection, c.canPaste, c.hasText, c.image);
        QStringList labels;
        // The label of an item depends on which others are in the menu, so the whole list is
        // passed along with each item.
        for (const BodyMenuItem item : items)
            labels.append(bodyMenuLabel(item, items));
        EXPECT_EQ(labels, c.labels);
    }
}

// ---- The controller over a real store ----

/// How a test opens an editor.
struct Opening {
    // Tests fill this with designated initializers, which must follow the order of declaration, so
    // moving a field breaks their calls. Without a noteId the editor starts a new note.
    std::optional<QString> noteId;
    bool inPane = false;
    std::optional<QString> notebookId;
    std::optional<QString> folderId;
};

// Runs the controller against the real store of the base fixture, while preferences, prompts and
// the router are replaced through provider overrides. Tests script the answers to prompts
// beforehand and read the router's calls afterwards.
class Editor : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // The toast service is a plain member that no QML engine creates, so the completion call
        // an engine would make is made by hand.
        toastHost.componentComplete();
        // The container wants a shared pointer, but the repository is just lent to it by
        // reference. The empty deleter keeps the container from destroying an object it does not
        // own.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            preferencesProvider.overrideWithValue(std::make_shared<InMemoryPreferences>()),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
        });
    }
    void TearDown() override
    {
        // The order matters. The editor was started with a reference to the container, so it goes
        // first, and events it left queued run while the container is still there. The base
        // fixture comes last because the container holds a borrowed pointer to its repository. The
        // clipboard outlives a single test and is emptied so that the next one does not find this
        // one's image.
        editor.reset();
        QCoreApplication::processEvents();
        container.reset();
        if (QGuiApplication::clipboard())
            QGuiApplication::clipboard()->clear();
        NoteStoreTest::TearDown();
    }

    /// A started editor that has loaded its note.
    EditorController &open(const Opening &how = {})
    {
        // The assignment destroys the editor of an earlier open(), so a reference from that call
        // must not be used afterwards. Copy ids and keys out of it before opening the next one.
        editor = std::make_unique<EditorController>();
        // A missing id is passed as an invalid QVariant, which differs from a valid one that holds
        // an empty string.
        editor->setNoteIdArgument(how.noteId ? QVariant(*how.noteId) : QVariant());
        editor->setNotebookIdArgument(how.notebookId ? QVariant(*how.notebookId) : QVariant());
        editor->setFolderIdArgument(how.folderId ? QVariant(*how.folderId) : QVariant());
        editor->setInPane(how.inPane);
        editor->start(*container);
        // Loading finishes after start() returns, so the events have to run until it is done. It
        // is an EXPECT because ASSERT needs a function that returns void.
        EXPECT_TRUE(waitUntil([this] { return !editor->loading(); }));
        QCoreApplication::processEvents();
        return *editor;
    }

    /// Types into the body as the field would report it: the caret after the text.
    static void typeBody(EditorController &e, const QString &text)
    {
        e.bodyEdited(text, int(text.size()), int(text.size()));
    }

    // Blocks until the save has finished, so checks can follow at once. With close set, a page
    // that saved successfully also leaves through the router; without it the editor stays open.
    void save(EditorController &e, bool close) { syncWait(e.saveNow(close)); }

    int versionCount(const QString &noteId) { return int(syncWait(repo().getNoteVersions(noteId)).size()); }

    // Returned by value, so the result shows the drafts at the moment of the call. Ask again after
    // each step that may change them.
    EditorDrafts drafts() { return container->read(editorDraftProvider); }

    /// The files in the attachments folder.
    QStringList attachmentFiles() const
    {
        return QDir(attachmentsDir()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    /// A small PNG written to a file of the test's folder.
    QString imageFile(const QString &name, QSize size = QSize(40, 30))
    {
        // The file is closed when out goes out of scope at the return, so the bytes are written
        // before the caller reads them.
        const QString file = path(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(encodeImage(noiseImage(size), "png"));
        return file;
    }

    ToastService toastHost;
    ToastRecorder toasts;
    // Shared with the container, so the test keeps access to the very objects the controller talks
    // to.
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<EditorController> editor;
};

TEST_F(Editor, AKeyboardSaveOfABlankTitleStoresUntitledAndLeavesTheEditorClean)
{
    createNotebook(u"Field notes"_s);
    EditorController &e = open();
    // Blank characters still count as an edit, although the title they give is stored as
    // "Untitled".
    e.titleEdited(u"   "_s);
    EXPECT_TRUE(e.isDirty());

    EXPECT_EQ(e.handleKey(Qt::Key_S, Qt::ControlModifier, EditorController::Field::NoField),
              EditorController::KeyOutcome::Handled);
    // The key is answered before the save has ended. Both conditions are needed: the note has an
    // id, and the save is no longer running.
    ASSERT_TRUE(waitUntil([&] { return e.currentNoteId().has_value() && !e.saving(); }));

    const Note note = *syncWait(repo().getNote(*e.currentNoteId()));
    EXPECT_EQ(note.title, u"Untitled"_s);
    EXPECT_TRUE(note.blocks.isEmpty());
    EXPECT_EQ(note.style, NoteStyle::prose);
    EXPECT_EQ(e.titleText(), u"   "_s) << "the field keeps what was typed";
    // The field holds three spaces and the store holds "Untitled", yet the editor is clean. Being
    // dirty is thus not a plain comparison of the field with the stored title.
    EXPECT_FALSE(e.isDirty());
    EXPECT_TRUE(e.createdHere());
    EXPECT_EQ(toasts.messages(), QStringList{u"Saved"_s});
    EXPECT_TRUE(toasts.last().compact);
    EXPECT_TRUE(router->calls().isEmpty()) << "a keyboard save keeps the page";
}

TEST_F(Editor, ANewNoteWithoutATargetGoesToTheFirstNotebook)
{
    const QString first = createNotebook(u"Alpha"_s);
    createNotebook(u"Beta"_s);
    // The value "all" names no real notebook and must lead to the same place as no value.
    for (const std::optional<QString> &target : {std::optional<QString>(u"all"_s), std::optional<QString>()}) {
        EditorController &e = open({.notebookId = target});
        typeBody(e, u"Body text"_s);
        save(e, true);
        ASSERT_EQ(router->log().size(), 1);
        EXPECT_EQ(router->log().at(0).kind, u"replace"_s);
        // The location reads "/note/" followed by the id. The prefix is six characters long, so
        // mid(6) leaves the id.
        const Note note = *syncWait(repo().getNote(router->log().at(0).location.mid(6)));
        EXPECT_EQ(note.notebookId, first);
        EXPECT_EQ(note.markdown(), u"Body text"_s);
        // Both rounds share one router, and without this the size check of the second round would
        // count two entries.
        router->clear();
    }
}

TEST_F(Editor, WithoutAnyNotebookANewNoteGoesIntoANewNotesNotebook)
{
    EditorController &e = open();
    save(e, false);
    ASSERT_TRUE(e.currentNoteId());
    const Note note = *syncWait(repo().getNote(*e.currentNoteId()));
    EXPECT_EQ(syncWait(repo().getNotebookName(note.notebookId)), u"Notes"_s);
    EXPECT_EQ(note.title, u"Untitled"_s) << "an empty new editor still makes its note";
}

TEST_F(Editor, SavingAnExistingNoteKeepsOneVersionAndACleanKeyboardSaveDoesNothing)
{
    const QString notebook = createNotebook(u"Field notes"_s);
    const QString id = create(u"Shore"_s, {u"The reeds came back."_s}, notebook);
    EditorController &e = open({.noteId = id});
    EXPECT_EQ(e.titleText(), u"Shore"_s);
    EXPECT_EQ(e.bodyText(), u"The reeds came back."_s);
    EXPECT_FALSE(e.isDirty());

    // Nothing was edited, so this save must not start. Running the events next gives a wrongly
    // started one the chance to show itself in the checks that follow.
    e.handleKey(Qt::Key_S, Qt::ControlModifier, EditorController::Field::Body);
    QCoreApplication::processEvents();
    EXPECT_FALSE(e.saving());
    EXPECT_EQ(versionCount(id), 0);
    EXPECT_TRUE(toasts.messages().isEmpty());

    typeBody(e, u"The reeds came back.\n\nAnd the herons."_s);
    save(e, true);
    EXPECT_EQ(versionCount(id), 1);
    EXPECT_EQ(syncWait(repo().getNote(id))->markdown(), u"The reeds came back.\n\nAnd the herons."_s);
    // An existing note was opened from somewhere, so closing goes back there with a pop. A new
    // note's page is replaced by the note instead.
    EXPECT_EQ(router->calls(), QStringList{u"pop"_s});
    EXPECT_FALSE(e.isDirty());
}

TEST_F(Editor, ANoteThatIsGoneKeepsTheTextAndSaysSo)
{
    const QString notebook = createNotebook(u"Field notes"_s);
    const QString id = create(u"Shore"_s, {u"Text"_s}, notebook);
    EditorController &e = open({.noteId = id, .inPane = true});
    // The image goes in before the note is deleted, so the failed save has a lease and a file that
    // it must not drop.
    syncWait(e.insertImageBytes(encodeImage(noiseImage(QSize(20, 20)), "png")));
    ASSERT_EQ(e.leases().size(), 1);
    syncWait(repo().deleteNote(id));
    typeBody(e, e.bodyText() + u"\nmore"_s);
    const QString typed = e.bodyText();

    // The save is asked to close the editor, but a failure must keep it open with its text, its
    // lease and its draft, or the user's work would be lost.
    save(e, true);
    EXPECT_EQ(toasts.messages(), QStringList{u"Couldn't save. Your changes are still here."_s});
    EXPECT_EQ(e.bodyText(), typed);
    EXPECT_TRUE(e.isDirty());
    EXPECT_FALSE(e.saving());
    EXPECT_EQ(e.leases().size(), 1) << "a retry stores the image too";
    EXPECT_EQ(drafts().value(id).body, typed);
    EXPECT_EQ(attachmentFiles().size(), 1);

    // A note that was missing at opening: empty fields, and the same answer.
    toasts.clear();
    // Opening this one destroys the first editor. The router check at the end of the test covers
    // both failed saves.
    EditorController &missing = open({.noteId = u"no-such-note"_s});
    EXPECT_TRUE(missing.titleText().isEmpty());
    EXPECT_TRUE(missing.bodyText().isEmpty());
    typeBody(missing, u"Words"_s);
    save(missing, true);
    EXPECT_EQ(toasts.messages(), QStringList{u"Couldn't save. Your changes are still here."_s});
    EXPECT_EQ(missing.bodyText(), u"Words"_s);
    EXPECT_TRUE(router->calls().isEmpty());
}

TEST_F(Editor, ASaveDuringASaveIsIgnored)
{
    createNotebook(u"Field notes"_s);
    EditorController &e = open();
    typeBody(e, u"Once"_s);
    // The call runs up to its first wait before it returns, so saving() is already true here. The
    // second call comes while the first is unfinished; if it went ahead too, neither would know of
    // a stored note and two could be made.
    auto first = e.saveNow(false);
    EXPECT_TRUE(e.saving());
    syncWait(e.saveNow(false));
    syncWait(std::move(first));
    EXPECT_EQ(int(syncWait(repo().getAllNotes(NoteSort::dateCreated, true)).size()), 1);
}

TEST_F(Editor, APastedImageBecomesTheSavedNotesAttachmentAndSurvivesTheSweep)
{
    createNotebook(u"Field notes"_s);
    EditorController &e = open();
    typeBody(e, u"Before"_s);
    syncWait(e.insertImageBytes(encodeImage(noiseImage(QSize(64, 48)), "png")));
    ASSERT_EQ(e.leases().size(), 1);
    // A copy, because the save empties the list of leases and the id is needed for the checks
    // after it.
    const StagedAttachment lease = e.leases().constFirst();
    EXPECT_EQ(e.bodyText(), u"Before\n![]("_s + attachmentRef(lease.id, lease.ext) + u")"_s);
    EXPECT_EQ(e.bodySelection(), (FieldSelection{int(e.bodyText().size()), int(e.bodyText().size())}));
    EXPECT_EQ(drafts().value(e.draftKey()).attachments, e.leases()) << "mirrored in both modes";

    save(e, false);
    ASSERT_TRUE(e.currentNoteId());
    EXPECT_TRUE(e.leases().isEmpty());
    EXPECT_EQ(column(u"SELECT id FROM attachments WHERE note_id = ?1"_s, {*e.currentNoteId()}),
              QStringList{lease.id});
    // The sweep runs after the leases are gone, so the file has to stay without one, as an
    // attachment of the stored note.
    syncWait(repo().sweepMediaFiles());
    EXPECT_TRUE(syncWait(AttachmentStore::exists(lease.id, lease.ext)));
}

TEST_F(Editor, APaneDraftComesBackWithItsImagesAndAnInvalidSelectionPutsTheCaretAtTheEnd)
{
    const QString notebook = createNotebook(u"Field notes"_s);
    // A new note has no id yet, so its draft is filed under a key made from the place it will go
    // to. The draft of an existing note is filed under the note's id.
    const QString key = composeDraftKey(std::nullopt, notebook);
    const StagedAttachment staged{.bytes = 10, .ext = u"png"_s, .id = AttachmentStore::mintId()};
    // The body is 10 units long, so a selection that ends at 40 does not fit and the caret goes to
    // 10. The stored draft keeps its 3 and 40 until something is edited.
    container->notifier(editorDraftProvider)
        .put(key, EditorDraft{.attachments = {staged}, .body = u"Draft body"_s, .selection = {3, 40}, .title = u"T"_s});

    EditorController &e = open({.inPane = true, .notebookId = notebook});
    EXPECT_EQ(e.titleText(), u"T"_s);
    EXPECT_EQ(e.bodyText(), u"Draft body"_s);
    EXPECT_EQ(e.bodySelection(), (FieldSelection{10, 10}));
    EXPECT_EQ(e.leases(), QList<StagedAttachment>{staged});
    EXPECT_EQ(drafts().value(key).selection, (DraftSelection{3, 40})) << "restoring mirrors nothing";
    EXPECT_TRUE(container->read(editorDirtyProvider)) << "a draft of a new note is unsaved text";

    typeBody(e, u"Draft body!"_s);
    EXPECT_EQ(drafts().value(key).body, u"Draft body!"_s);

    // A draft of an existing note differs from the store: the editor starts dirty.
    const QString id = create(u"Stored"_s, {u"Stored body"_s}, notebook);
    // The negative start makes this selection invalid, so the caret goes to the end of the 11
    // units. The body differs from the stored one, which is what makes the editor dirty.
    container->notifier(editorDraftProvider)
        .put(id, EditorDraft{.body = u"Edited body"_s, .selection = {-1, 2}, .title = u"Stored"_s});
    EditorController &existing = open({.noteId = id, .inPane = true});
    EXPECT_EQ(existing.bodyText(), u"Edited body"_s);
    EXPECT_EQ(existing.bodySelection(), (FieldSelection{11, 11}));
    EXPECT_TRUE(existing.isDirty());
}

TEST_F(Editor, AKeyboardSaveInThePaneHandsTheDraftToTheNewNotesEditor)
{
    const QString notebook = createNotebook(u"Field notes"_s);
    EditorController &e = open({.inPane = true, .notebookId = notebook});
    QSignalSpy created(&e, &EditorController::createdInPane);
    e.titleEdited(u"Plans"_s);
    // The caret is placed inside the line, since one at the end could not be told from the
    // fallback for an invalid selection.
    e.bodyEdited(u"Line one"_s, 4, 4);
    ASSERT_TRUE(drafts().contains(e.draftKey()));
    // Taken before the save, to check afterwards that the draft has left this key and is found
    // under the new note's id.
    const QString composeKey = e.draftKey();

    save(e, false);
    ASSERT_EQ(created.size(), 1);
    const QString id = created.at(0).at(0).toString();
    EXPECT_FALSE(drafts().contains(composeKey));
    const EditorDraft handed = drafts().value(id);
    EXPECT_EQ(handed.title, u"Plans"_s);
    EXPECT_EQ(handed.body, u"Line one"_s);
    EXPECT_EQ(handed.selection, (DraftSelection{4, 4}));

    // The host's editor of that note continues from the draft, with the store as its baseline.
    EditorController &next = open({.noteId = id, .inPane = true});
    EXPECT_EQ(next.bodySelection(), (FieldSelection{4, 4}));
    // The draft has the same title and body as the stored note, so having a draft does not by
    // itself make an existing note dirty.
    EXPECT_FALSE(next.isDirty());
}

TEST_F(Editor, LeavingADirtyEditorAsksAndDiscardingDeletesItsImages)
{
    const QString notebook = createNotebook(u"Field notes"_s);
    EditorController &e = open({.inPane = true, .notebookId = notebook});
    QSignalSpy cancelled(&e, &EditorController::cancelledInPane);
    syncWait(e.insertImageBytes(encodeImage(noiseImage(QSize(20, 20)), "png")));
    ASSERT_EQ(attachmentFiles().size(), 1);

    // The answer has to be set before handleCancel(), which waits for it. A refusal leaves the
    // lease and the draft as they were and sends no signal.
    prompts->answerConfirm(false);
    syncWait(e.handleCancel());
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms().at(0).title, u"Discard changes?"_s);
    EXPECT_EQ(prompts->confirms().at(0).message, u"Your unsaved changes to this note will be lost."_s);
    EXPECT_EQ(prompts->confirms().at(0).confirmLabel, u"Discard"_s);
    EXPECT_EQ(cancelled.size(), 0);
    EXPECT_EQ(e.leases().size(), 1);
    EXPECT_TRUE(drafts().contains(e.draftKey()));

    prompts->answerConfirm(true);
    syncWait(e.handleCancel());
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_TRUE(e.leases().isEmpty());
    EXPECT_FALSE(drafts().contains(e.draftKey()));
    EXPECT_FALSE(container->read(editorDirtyProvider));
    // The files may be deleted after handleCancel() has returned, so the check waits for the
    // folder to become empty.
    EXPECT_TRUE(waitUntil([this] { return attachmentFiles().isEmpty(); }));
}

TEST_F(Editor, LeavingAPageThatCreatedItsNoteOpensTheNote)
{
    createNotebook(u"Field notes"_s);
    EditorController &e = open();
    e.titleEdited(u"Kept"_s);
    save(e, false);
    ASSERT_TRUE(e.currentNoteId());
    syncWait(e.handleBack());
    EXPECT_TRUE(prompts->confirms().isEmpty()) << "a clean editor leaves without asking";
    // The save gave this page a note, so going back replaces the page with that note's own page
    // instead of popping it.
    EXPECT_EQ(router->calls(), QStringList{u"replace /note/"_s + *e.currentNoteId()});
}

TEST_F(Editor, AnImageFinishedAfterADiscardDeletesItsFileAndLeavesNoToken)
{
    EditorController &e = open({.inPane = true});
    // Not waited for yet, so the discard below falls in the middle of the work. The insertion has
    // no lease in the list at that point and must notice the discard itself, or its file would
    // stay behind without an owner.
    auto inserting = e.insertImageBytes(encodeImage(noiseImage(QSize(300, 200)), "png"));
    EXPECT_TRUE(e.addingImage());
    e.discardLeases();
    syncWait(std::move(inserting));
    EXPECT_FALSE(e.addingImage());
    EXPECT_TRUE(e.leases().isEmpty());
    EXPECT_TRUE(e.bodyText().isEmpty());
    EXPECT_FALSE(drafts().value(e.draftKey()).body.contains(u"attachments/"_s));
    EXPECT_TRUE(attachmentFiles().isEmpty());
}

TEST_F(Editor, TheBusyToastShowsOnlyAfter300Milliseconds)
{
    // Time moves just when the test advances it, so the limit can be checked to the millisecond
    // without real waiting.
    TestClock clock;
    EditorController &e = open();
    // A preparation that waits until the test lets it finish.
    std::optional<QPromise<void>> gate;
    // Stands in for the real image work. While gate is empty it returns at once; once gate is set,
    // it waits until the test finishes the promise. The lambda refers to the local gate, so the
    // test waits for each insertion before it ends.
    e.setImagePreparer([&](QByteArray bytes) -> QCoro::Task<PreparedImage> {
        if (gate) {
            QFuture<void> opened = gate->future();
            co_await opened;
        }
        co_return PreparedImage{.bytes = bytes, .ext = u"png"_s, .height = 1, .width = 1};
    });
    const QByteArray png = encodeImage(noiseImage(QSize(8, 8)), "png");

    // Quick: no toast at all.
    syncWait(e.insertImageBytes(png));
    // Going past 300 ms shows that the finished insertion called its timer off, and not merely
    // that the time had not come.
    clock.advance(400ms);
    EXPECT_TRUE(toasts.messages().isEmpty());

    // Slow: the toast shows at 300 ms and goes when the image is in.
    gate.emplace();
    gate->start();
    auto inserting = e.insertImageBytes(png);
    // 299 ms is the last moment without a toast, and one more makes 300. The two steps pin the
    // limit from both sides.
    clock.advance(299ms);
    EXPECT_TRUE(toasts.messages().isEmpty());
    clock.advance(1ms);
    ASSERT_EQ(toasts.messages(), QStringList{u"Adding image…"_s});
    EXPECT_EQ(toasts.last().leading, ToastLeading::progressRing);
    EXPECT_EQ(toasts.last().duration, kBusyToastDuration);
    gate->finish();
    syncWait(std::move(inserting));
    EXPECT_FALSE(toasts.isShowing());
    // The same bytes were added twice and give two leases: equal images are not merged.
    EXPECT_EQ(e.leases().size(), 2);
}

TEST_F(Editor, DroppedFilesAreFilteredAndTheirFailuresToldAndLogged)
{
    // The event log is shared by the whole process, so it is reset here and again at the end to
    // keep other tests apart from this one. Its folder is made before init().
    EventLog::resetForTesting();
    QDir().mkpath(appSupportDir());
    syncWait(EventLog::init());
    const QString text = path(u"notes.txt"_s);
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(text).open(QIODevice::WriteOnly);
    const QString broken = path(u"broken.png"_s);
    {
        QFile out(broken);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("not an image at all, only words");
    }
    const QString huge = path(u"huge.jpg"_s);
    {
        QFile out(huge);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused.
        ASSERT_TRUE(out.resize(ImagePipeline::kMaxSourceBytes + 1)); // sparse: never written
    }
    // The rows fail at different stages. The text file is refused by its extension; the broken one
    // has a good extension but no image inside; the huge one is over the size limit; the last does
    // not exist. Where logged is empty, the log is not looked at.
    const struct {
        QStringList paths;
        QString toast;
        QString logged;
    } cases[] = {
        {{text}, u"Drop an image file to add it."_s, QString()},
        {{broken}, u"That file isn't an image Orvane can read."_s, u"editor.image_failed unsupported UnsupportedImageException"_s},
        {{huge}, u"That image is too large to add."_s, u"editor.image_failed too-large ImageTooLargeException"_s},
        {{path(u"gone.png"_s)}, u"Couldn't add that image."_s, u"editor.image_failed drop-read ImageReadException"_s},
    };
    EditorController &e = open();
    for (const auto &c : cases) {
        toasts.clear();
        syncWait(e.handleDrop(c.paths));
        EXPECT_EQ(toasts.messages(), QStringList{c.toast});
        if (!c.logged.isEmpty()) {
            const std::optional<QString> log = syncWait(EventLog::readForSubmission());
            // The log grows from row to row, so the check looks for the entry inside it and does
            // not compare the whole text.
            EXPECT_TRUE(log && log->contains(c.logged)) << c.logged.toStdString() << " in " << log.value_or(u"<none>"_s).toStdString();
        }
    }
    EXPECT_TRUE(e.bodyText().isEmpty());
    EXPECT_TRUE(e.leases().isEmpty());
    EventLog::resetForTesting();
}

TEST_F(Editor, TwoDroppedImagesGoInDropOrderEachOnItsOwnLine)
{
    EditorController &e = open();
    typeBody(e, u"Shore"_s);
    const QString wide = imageFile(u"wide.png"_s, QSize(80, 20));
    const QString tall = imageFile(u"tall.PNG"_s, QSize(20, 80));
    // The text file between the two images is skipped without a toast, because the drop still
    // holds images. The hint about image files is for a drop that has none.
    syncWait(e.handleDrop({wide, path(u"skip.txt"_s), tall}));
    ASSERT_EQ(e.leases().size(), 2);
    const QString first = attachmentRef(e.leases().at(0).id, e.leases().at(0).ext);
    const QString second = attachmentRef(e.leases().at(1).id, e.leases().at(1).ext);
    EXPECT_EQ(e.bodyText(), u"Shore\n![]("_s + first + u")\n![]("_s + second + u")"_s);
    // The two images differ in shape, so the size of the stored file shows which one came first.
    // The order of the tokens alone could not.
    const QImage firstImage(attachmentFilePath(e.leases().at(0).id, e.leases().at(0).ext));
    EXPECT_EQ(firstImage.size(), QSize(80, 20)) << "the first dropped comes first";
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(Editor, TheClipboardsTextWinsAndAVanishedImageIsReported)
{
    EditorController &e = open();
    QClipboard *clipboard = QGuiApplication::clipboard();
    auto *both = new QMimeData;
    both->setText(u"words"_s);
    both->setImageData(noiseImage(QSize(10, 10)));
    // The clipboard takes ownership of the data, so the test must not delete it.
    clipboard->setMimeData(both);
    EXPECT_TRUE(e.pasteIntoBody()) << "the field pastes the text itself";
    EXPECT_EQ(e.handleKey(Qt::Key_V, Qt::ControlModifier, EditorController::Field::Body),
              EditorController::KeyOutcome::PasteText);
    EXPECT_EQ(e.handleKey(Qt::Key_V, Qt::ControlModifier, EditorController::Field::Title),
              EditorController::KeyOutcome::PasteText);

    // This replaces the text and image from before with an image alone. The call below then
    // returns false, which tells the field to paste nothing, and the image arrives later, hence
    // the wait.
    clipboard->setImage(noiseImage(QSize(10, 10)));
    EXPECT_FALSE(e.pasteIntoBody());
    ASSERT_TRUE(waitUntil([&] { return e.leases().size() == 1 && !e.addingImage(); }));
    EXPECT_TRUE(e.bodyText().startsWith(u"![](attachments/"_s));
    // The title never takes an image.
    EXPECT_EQ(e.handleKey(Qt::Key_V, Qt::ControlModifier, EditorController::Field::Title),
              EditorController::KeyOutcome::PasteText);

    clipboard->clear();
    // Calls the image paste directly on an empty clipboard, as when the image disappears between
    // the opening of the menu and the click.
    syncWait(e.pasteClipboardImage());
    EXPECT_EQ(toasts.messages(), QStringList{u"No image on the clipboard."_s});
    EXPECT_FALSE(e.clipboardHasImage());
}

TEST_F(Editor, KeysTheEditorTakesAndLeaves)
{
    EditorController &e = open();
    using Outcome = EditorController::KeyOutcome;
    using Field = EditorController::Field;
    // Handled means the editor did the work, while Redo and PasteText tell the field to do it.
    // Ignored leaves the key to others: Ctrl+Z goes to the field's own undo, and Tab with Ctrl or
    // Alt is not an indent. Without a field there is nothing to redo or to paste into.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        Field field;
        Outcome expected;
    } cases[] = {
        {Qt::Key_Tab, Qt::NoModifier, Field::Body, Outcome::Handled},
        {Qt::Key_Backtab, Qt::ShiftModifier, Field::Body, Outcome::Handled},
        {Qt::Key_Tab, Qt::ControlModifier, Field::Body, Outcome::Ignored},
        {Qt::Key_Tab, Qt::AltModifier, Field::Body, Outcome::Ignored},
        {Qt::Key_Tab, Qt::NoModifier, Field::Title, Outcome::Ignored},
        {Qt::Key_B, Qt::ControlModifier, Field::Title, Outcome::Ignored},
        {Qt::Key_Y, Qt::ControlModifier, Field::Title, Outcome::Redo},
        {Qt::Key_Y, Qt::ControlModifier, Field::NoField, Outcome::Ignored},
        {Qt::Key_V, Qt::ControlModifier, Field::NoField, Outcome::Ignored},
        {Qt::Key_Z, Qt::ControlModifier, Field::Body, Outcome::Ignored},
    };
    for (const auto &c : cases) {
        // The key and its modifiers are joined into one sequence so that a failure names the
        // shortcut in words.
        EXPECT_EQ(e.handleKey(c.key, c.modifiers.toInt(), c.field), c.expected)
            << QKeySequence(c.key | c.modifiers.toInt()).toString().toStdString();
    }
}

} // namespace
} // namespace orvane::test
