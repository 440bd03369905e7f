// Importing a folder of Markdown and text files as a notebook, over a real store and real files:
// what becomes notes, folders and attachments, how links are resolved, what the walk leaves out,
// the progress and closing messages, and an export read back in.

#include "actions_stage.h"
#include "failing_file_prompts.h"

#include "core/data/attachments/attachment_refs.h"
#include "core/text/markdown_import.h"
#include "features/notes/actions/export_actions.h"
#include "features/notes/actions/folder_import.h"
#include "features/notes/actions/folder_import_banner_model.h"
#include "features/notes/actions/folder_import_controller.h"
#include "features/notes/actions/folder_import_hook.h"
#include "features/notes/providers/notes_refresh.h"
#include "support/test_images.h"
#include "support/ui/test_clock.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs folder imports end to end: put() writes the source tree, importFrom() answers the folder
// dialog and waits for the import, and notebookId(), placed() and noteTitled() read back what
// reached the store. Progress and the closing message go through the controller behind
// folderImportControllerProvider, which progress() reads and the banner model follows. A finished
// or failed state returns to idle after five seconds, so tests that depend on this time create a
// TestClock first. Link resolution and fallback titles are also checked directly, without an
// import.
class FolderImport : public ActionsStage
{
protected:
    /// Writes `bytes` at `relative` below `root`, creating folders.
    void put(const QString &root, const QString &relative, const QByteArray &bytes)
    {
        const QString file = root + u'/' + relative;
        // Opening a QFile for writing does not create missing folders, so the parent path is made
        // first.
        QDir().mkpath(QFileInfo(file).path());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly)) << file.toStdString();
        out.write(bytes);
    }
    FolderImportState progress() { return container().read(folderImportControllerProvider); }
    /// Imports `directory` as the folder dialog's answer and returns the closing message.
    QString importFrom(const QString &directory)
    {
        // The answer has to be in place before the import starts, because the import asks for the
        // folder while it runs.
        prompts->answerFile(directory);
        syncWait(importDirectoryAsNotebook(container(), nullptr), 60s);
        return progress().message;
    }
    /// The id of the notebook named `name`, or empty.
    QString notebookId(const QString &name)
    {
        for (const Notebook &notebook : syncWait(repo().getNotebooks())) {
            if (notebook.name == name)
                return notebook.id;
        }
        // An empty id means no such notebook; callers assert on it before they use it.
        return {};
    }
    /// "folder path/title" of every note of the notebook, folder paths by name, in position order.
    QStringList placed(const QString &notebook)
    {
        QHash<QString, Folder> folders;
        for (const Folder &folder : syncWait(repo().getFolders(notebook)))
            folders.insert(folder.id, folder);
        QStringList result;
        for (const Note &note : syncWait(repo().getNotesInNotebook(notebook, NoteSort::manual, true))) {
            QStringList path;
            // Climbs from the note's folder to the top through parentId, putting each name in
            // front: a note Summit in Alps, itself in Trips, gives "Trips/Alps/Summit". The climb
            // ends at a folder without a parent or one outside this notebook, and it relies on the
            // parents forming no loop. A note at the root gives its title alone.
            for (std::optional<QString> id = note.folderId; id && folders.contains(*id); id = folders.value(*id).parentId)
                path.prepend(folders.value(*id).name);
            result.append((path + QStringList{note.title}).join(u'/'));
        }
        return result;
    }
    Note noteTitled(const QString &notebook, const QString &title)
    {
        for (const Note &note : syncWait(repo().getNotesInNotebook(notebook))) {
            if (note.title == title)
                return syncWait(repo().getNote(note.id)).value_or(Note{});
        }
        // Records the failure and returns an empty note, so the caller's later checks still run.
        ADD_FAILURE() << "No note " << title.toStdString();
        return {};
    }
    // The height is fixed at 5, so a picture can be recognised later by its width.
    QByteArray png(int width) { return encodeImage(noiseImage(QSize(width, 5)), "png"); }
};

TEST_F(FolderImport, ProgressBannerShowsCountsAndReturnsToIdle)
{
    // Time moves only through advance(), which lets the five-second limit be checked to the
    // millisecond without waiting.
    TestClock clock;
    FolderImportBannerModel banner;
    banner.start(container());
    FolderImportController &controller = container().notifier(folderImportControllerProvider);
    EXPECT_FALSE(banner.active());

    controller.startScanning();
    EXPECT_TRUE(banner.active());
    EXPECT_TRUE(banner.indeterminate());
    EXPECT_EQ(banner.line(), u"Scanning folder…"_s);
    EXPECT_EQ(banner.percentText(), QString());

    // A total of zero must give 0 and "0%", not a division by zero.
    controller.beginImport(0);
    EXPECT_EQ(banner.progress(), 0.0);
    EXPECT_EQ(banner.percentText(), u"0%"_s);
    controller.beginImport(7);
    // Three of seven is 42.86 percent, which is shown rounded as 43%.
    controller.setDone(3);
    EXPECT_EQ(banner.line(), u"Importing notes… 3/7"_s);
    EXPECT_EQ(banner.percentText(), u"43%"_s);
    EXPECT_FALSE(banner.indeterminate());
    EXPECT_TRUE(banner.showsBar());

    controller.finish(u"Imported 7 notes into “Trips”."_s);
    controller.setDone(5); // not importing any more: ignored
    EXPECT_EQ(banner.line(), u"Imported 7 notes into “Trips”."_s);
    EXPECT_FALSE(banner.showsBar());
    // One millisecond short of five seconds the message still stands; the next one clears it.
    clock.advance(4999ms);
    EXPECT_TRUE(banner.active());
    clock.advance(1ms);
    EXPECT_FALSE(banner.active());

    // A scan started 2 s after a failure keeps its state when the failure's 5 s are up.
    controller.fail(u"Could not finish the import."_s);
    clock.advance(2s);
    controller.startScanning();
    // Two and three seconds make five since the failure, the moment at which its return to idle
    // falls due.
    clock.advance(3s);
    EXPECT_EQ(progress().phase, FolderImportPhase::scanning);
    // Scanning has no time limit of its own, so ten more seconds change nothing.
    clock.advance(10s);
    EXPECT_EQ(progress().phase, FolderImportPhase::scanning);
}

TEST_F(FolderImport, RecipesBecomeANotebookWithFoldersInWalkOrder)
{
    const QString existing = createNotebook(u"Kitchen"_s);
    // An older note in another notebook makes sure the imported positions have something to
    // follow.
    create(u"Older"_s, {u"text"_s}, existing);
    // Read before the import, because the imported notes themselves move the next free position
    // on.
    const double next = syncWait(repo().nextNotePosition());

    const QString root = path(u"Recipes"_s);
    put(root, u"Soup.md"_s, "Hot water and leeks.\n");
    put(root, u"Bread/Rye.txt"_s, "Flour, water, salt.\n");
    put(root, u"Bread/Titled.md"_s, "# Sourdough\n\nSlow.\n");
    // This file and the two below must leave no note and no folder: a picture alone, an empty
    // hidden file and a name without an extension.
    put(root, u"Only pictures/pic.png"_s, png(4));
    put(root, u"Empty/.keep"_s, "");
    put(root, u"readme"_s, "no extension");

    const QString message = importFrom(root);
    EXPECT_EQ(message, u"Imported 3 notes into “Recipes”."_s);
    EXPECT_EQ(progress().phase, FolderImportPhase::done);
    const QString notebook = notebookId(u"Recipes"_s);
    ASSERT_FALSE(notebook.isEmpty());
    EXPECT_EQ(router->calls(), QStringList{u"push /notebook/"_s + notebook});

    QStringList notes = placed(notebook);
    // Sorted because this check is about places and titles; the order is checked through the
    // positions further down.
    notes.sort();
    // Titled.md takes its title from its heading, while Rye.txt and Soup.md have none and take the
    // file name without the extension.
    EXPECT_EQ(notes, (QStringList{u"Bread/Rye"_s, u"Bread/Sourdough"_s, u"Soup"_s}));
    // Only folders that lead to a text file are made.
    QStringList folderNames;
    for (const Folder &folder : syncWait(repo().getFolders(notebook)))
        folderNames.append(folder.name);
    EXPECT_EQ(folderNames, QStringList{u"Bread"_s});
    // Positions follow the walk, after every note there was.
    QList<double> positions;
    for (const Note &note : syncWait(repo().getNotesInNotebook(notebook, NoteSort::manual, true)))
        positions.append(note.position);
    // The first note takes the next free position and the others follow in steps of 1000.
    EXPECT_EQ(positions, (QList<double>{next, next + 1000, next + 2000}));
}

TEST_F(FolderImport, LinkTargetsResolveInsideTheChosenFolderOnly)
{
    // The folder of the note that holds the link, as path parts below the chosen folder.
    const QStringList notes{u"notes"_s};
    // A key is the path from the chosen folder, or nullopt when the target names no file inside
    // it. From "notes", "../pic.png" climbs one level and gives "pic.png", while "../../pic.png"
    // would climb out. The last case shows that escaped dots climb just like plain ones, and
    // "img/.." is refused because it ends at a folder.
    const struct {
        QString target;
        std::optional<QString> key;
    } cases[] = {
        {u"img/a%20b.png"_s, u"notes/img/a b.png"_s},
        {u"../pic.png"_s, u"pic.png"_s},
        {u"../../pic.png"_s, std::nullopt},
        {u"./img/../x.png"_s, u"notes/x.png"_s},
        {u"img\\win.png"_s, u"notes/img/win.png"_s},
        {u"100%25.png"_s, u"notes/100%.png"_s},
        {u"bad%zz.png"_s, u"notes/bad%zz.png"_s},     // malformed: used undecoded
        {u"half%E2%82.png"_s, u"notes/half%E2%82.png"_s}, // not whole UTF-8: undecoded
        {u"caf%C3%A9.png"_s, u"notes/café.png"_s},
        {u"/etc/pic.png"_s, std::nullopt},
        {u"\\\\server\\pic.png"_s, std::nullopt},
        {u"https://example.com/pic.png"_s, std::nullopt},
        {u"C:/pics/pic.png"_s, std::nullopt},
        {u"img/"_s, std::nullopt},
        {u"img/.."_s, std::nullopt},
        {u"%2E%2E/%2E%2E/pic.png"_s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(_resolveKey(c.target, notes), c.key) << c.target.toStdString();

    const struct {
        QString file;
        QString title;
    } titles[] = {{u"notes.txt"_s, u"notes"_s}, {u"a.b.md"_s, u"a.b"_s}, {u".md"_s, u".md"_s}, {u"plain"_s, u"plain"_s}};
    // Only the last extension is cut, so "a.b.md" gives "a.b". For ".md" nothing would remain, so
    // the whole name is kept.
    for (const auto &t : titles)
        EXPECT_EQ(_fallbackTitle(t.file), t.title);
}

TEST_F(FolderImport, ImagesBecomeAttachmentsOncePerNoteAndFailuresAreCounted)
{
    const QString root = path(u"Album"_s);
    // The widths 6 and 7 differ, so the size check at the end shows which file was copied.
    put(root, u"notes/img/a b.png"_s, png(6));
    put(root, u"pic.png"_s, png(7));
    // The file exists and its name fits, but its bytes cannot be read as a picture, so adding it
    // fails.
    put(root, u"broken.png"_s, "not a picture at all");
    // The same picture is linked twice, a second one once, and the other three links must stay as
    // written: one leaves the chosen folder, one carries a title and one points to the broken
    // file.
    put(root, u"notes/n.md"_s,
        "# Trip\n\n![one](img/a%20b.png)\n\n![again](img/a%20b.png)\n\n![top](../pic.png)\n\n"
        "![out](../../pic.png)\n\n![titled](../pic.png \"Title\")\n\n![bad](../broken.png)\n");
    put(root, u"m.md"_s, "# Other\n\n![same](notes/img/a%20b.png)\n\n![bad](broken.png)\n");

    const QString message = importFrom(root);
    // broken.png is counted once for each of the two notes that link it, which makes two. The link
    // out of the folder and the one with a title are not counted as failures.
    EXPECT_EQ(message, u"Imported 2 notes into “Album”. 2 images could not be added."_s);
    const QString notebook = notebookId(u"Album"_s);

    const Note trip = noteTitled(notebook, u"Trip"_s);
    const QList<AttachmentKey> tripImages = referencedAttachments(trip.markdown());
    ASSERT_EQ(tripImages.size(), 2); // a b.png once for both links, pic.png once
    const QString text = trip.markdown();
    // The first key belongs to "a b.png", the first link in the text; both of its links now point
    // to the one stored attachment.
    EXPECT_EQ(text.count(attachmentRef(tripImages.at(0).id, tripImages.at(0).ext)), 2);
    EXPECT_TRUE(text.contains(u"![out](../../pic.png)"_s));
    EXPECT_TRUE(text.contains(u"![bad](../broken.png)"_s));
    EXPECT_TRUE(text.contains(u"(../pic.png \"Title\")"_s));

    const Note other = noteTitled(notebook, u"Other"_s);
    const QList<AttachmentKey> otherImages = referencedAttachments(other.markdown());
    ASSERT_EQ(otherImages.size(), 1);
    EXPECT_NE(otherImages.at(0).id, tripImages.at(0).id); // its own copy
    for (const AttachmentKey &key : tripImages + otherImages)
        EXPECT_TRUE(fileExists(key.id, key.ext));
    // 6 by 5 is the size written for "a b.png", reached here from the root through "notes/img".
    EXPECT_EQ(QImage(attachmentFilePath(otherImages.at(0).id, otherImages.at(0).ext)).size(), QSize(6, 5));
}

TEST_F(FolderImport, NothingToImportCreatesNothing)
{
    TestClock clock; // the error stays until the clock moves
    // Compared after both refused imports, to show that no empty notebook is left behind.
    const qsizetype before = syncWait(repo().getNotebooks()).size();
    const QString pictures = path(u"Pictures"_s);
    put(pictures, u"a.png"_s, png(3));
    EXPECT_EQ(importFrom(pictures), u"No Markdown or text files found in that folder."_s);
    EXPECT_EQ(progress().phase, FolderImportPhase::error);

    const QString empty = path(u"Nothing"_s);
    QDir().mkpath(empty);
    EXPECT_EQ(importFrom(empty), u"No Markdown or text files found in that folder."_s);
    EXPECT_EQ(syncWait(repo().getNotebooks()).size(), before);
    EXPECT_TRUE(router->calls().isEmpty());

    // A cancelled folder dialog changes nothing at all.
    prompts->answerFile(std::nullopt);
    syncWait(importDirectoryAsNotebook(container(), nullptr));
    // The message of the import before is still there, so a cancelled dialog returns without
    // touching the state.
    EXPECT_EQ(progress().message, u"No Markdown or text files found in that folder."_s);
}

TEST_F(FolderImport, TheWalkStopsAtDepthAndLinksAndKeepsNamesAsTheyAre)
{
    const QString root = path(u"  "_s); // a name of blanks only
    QString deep;
    // Builds "d1/d2/…/d33/", a folder 33 levels below the root.
    for (int level = 1; level <= 33; ++level)
        deep += QStringLiteral("d%1/").arg(level);
    put(root, deep + u"too deep.md"_s, "33 levels down");
    // Sections 0 to 31 are the first 32 parts, d1 to d32, so this file lies at the deepest level
    // that is still read. The one above it, a level further down, must be left out.
    put(root, deep.section(u'/', 0, 31) + u"/deep enough.md"_s, "32 levels down");
    put(root, u" Drafts /draft.md"_s, "blanks kept");
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so each becomes one replacement character in
    // the note.
    put(root, u"bytes.txt"_s, QByteArray("ok \xff\xfe end"));
    // Following this link would lead the walk back into its own root. Both links are asserted,
    // because without them the test would pass without checking anything.
    ASSERT_TRUE(QFile::link(root, root + u"/loop"_s));
    // A followed file link would show up as a fourth note named "linked".
    ASSERT_TRUE(QFile::link(root + u"/bytes.txt"_s, root + u"/linked.md"_s));

    // The three are "deep enough", "draft" and "bytes". A folder name made of blanks cannot name
    // the notebook, so it gets the general name instead, whereas " Drafts " keeps its blanks as a
    // folder.
    EXPECT_EQ(importFrom(root), u"Imported 3 notes into “Imported notes”."_s);
    const QString notebook = notebookId(u"Imported notes"_s);
    QStringList notes = placed(notebook);
    notes.sort();
    EXPECT_EQ(notes, (QStringList{u" Drafts /draft"_s, u"bytes"_s, deep.section(u'/', 0, 31) + u"/deep enough"_s}));
    const QString body = noteTitled(notebook, u"bytes"_s).markdown();
    EXPECT_TRUE(body.contains(QStringLiteral("ok \ufffd\ufffd end"))) << body.toStdString();
}

TEST_F(FolderImport, OneImportAtATimeAndPickerFailuresAreReported)
{
    FolderImportController &controller = container().notifier(folderImportControllerProvider);
    // Holding the claim makes the controller look as if another import were running.
    ASSERT_TRUE(controller.claim());
    syncWait(importDirectoryAsNotebook(container(), nullptr));
    EXPECT_EQ(toasts.messages().last(), u"A folder is already being imported."_s);
    // The claim is tested before the question is asked, so the second import shows no folder
    // dialog.
    EXPECT_TRUE(prompts->fileDialogs().isEmpty());
    controller.release();

    // The fixture owns the repository; the empty deleter keeps the second container from
    // destroying it.
    std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
    // This container has its own import controller, so its error state is separate from the one
    // claimed above.
    ProviderContainer failing({noteRepositoryProvider.overrideWithValue(borrowed),
                               promptsProvider.overrideWithValue(
                                   std::shared_ptr<Prompts>(std::make_shared<FailingFilePrompts>(prompts)))});
    syncWait(importDirectoryAsNotebook(failing, nullptr));
    const FolderImportState state = failing.read(folderImportControllerProvider);
    EXPECT_EQ(state.phase, FolderImportPhase::error);
    EXPECT_EQ(state.message, u"Could not open the folder picker."_s);
}

TEST_F(FolderImport, AStoreFailureKeepsWhatWasCreated)
{
    const QString root = path(u"Half"_s);
    put(root, u"a.md"_s, "# First\n");
    put(root, u"b.md"_s, "# Second\n");
    // Every note after the first fails, as a full disk would.
    plain(u"CREATE TEMP TRIGGER fail_second BEFORE INSERT ON notes WHEN (SELECT COUNT(*) FROM notes "
          "WHERE title IN ('First', 'Second')) >= 1 BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"_s);
    // a.md is stored while the trigger counts no such title; for b.md the count is one and the
    // insert is aborted.
    EXPECT_EQ(importFrom(root), u"Could not finish the import."_s);
    const QString notebook = notebookId(u"Half"_s);
    ASSERT_FALSE(notebook.isEmpty());
    // The notebook and the first note stay, as the import does not undo what it has already
    // stored.
    EXPECT_EQ(placed(notebook).size(), 1);
}

TEST_F(FolderImport, AnExportReadBackGivesTheSameNotesFoldersAndPictures)
{
    const QString source = createNotebook(u"Field"_s);
    const QString trips = createFolder(source, u"Trips"_s);
    const QString alps = createFolder(source, u"Alps"_s, trips);
    QHash<QString, QImage> pictures;
    // Stores one note with one picture in `folder`. The widths differ between calls, so no two
    // notes share a picture.
    auto withImage = [&](const QString &title, const std::optional<QString> &folder, int width) {
        const QImage picture = noiseImage(QSize(width, 9));
        const QByteArray bytes = encodeImage(picture, "png");
        const QString id = AttachmentStore::mintId();
        // The file is written before the note that refers to it is imported.
        syncWait(AttachmentStore::write(id, u"png"_s, bytes));
        syncWait(importMarkdown(repo(), source, folder, u"# "_s + title + u"\n\nSeen.\n\n"_s + image(id),
                                {.attachments = {{.bytes = bytes.size(), .ext = u"png"_s, .id = id}}}));
        // Kept in a fixed format because QImage's comparison also compares formats, and a PNG read
        // back may come in another one.
        pictures.insert(title, picture.convertToFormat(QImage::Format_ARGB32));
    };
    withImage(u"Summit"_s, alps, 5);
    withImage(u"Road"_s, trips, 6);
    withImage(u"Home"_s, std::nullopt, 7);
    // The notes were written straight through the repository, so the container is told to refresh
    // before the export uses it.
    refreshNotesContainer(container());

    const QString root = path(u"export"_s);
    QDir().mkpath(root);
    prompts->answerFile(root);
    // The export takes whole Notebook records, so the one with the source id is looked up first.
    Notebook field;
    for (const Notebook &notebook : syncWait(repo().getNotebooks())) {
        if (notebook.id == source)
            field = notebook;
    }
    syncWait(exportNotebooksToDirectory(container(), {field}));
    // Asserted because the import below reads the files this export wrote.
    ASSERT_EQ(toasts.messages().last(), u"Exported 3 notes to “export”."_s);

    // The import names its notebook after the folder "Field". Renaming the original first means
    // that notebookId() can find only the copy under that name.
    syncWait(repo().renameNotebook(source, u"Field (original)"_s));
    EXPECT_EQ(importFrom(root + u"/Field"_s), u"Imported 3 notes into “Field”."_s);
    const QString copy = notebookId(u"Field"_s);
    QStringList notes = placed(copy);
    notes.sort();
    EXPECT_EQ(notes, (QStringList{u"Home"_s, u"Trips/Alps/Summit"_s, u"Trips/Road"_s}));
    for (const QString &title : pictures.keys()) {
        // The copy's attachment is looked up through the note's own text, so this also shows that
        // the exported link was resolved on the way back.
        const QList<AttachmentKey> images = referencedAttachments(noteTitled(copy, title).markdown());
        ASSERT_EQ(images.size(), 1) << title.toStdString();
        const QImage imported(attachmentFilePath(images.at(0).id, images.at(0).ext));
        EXPECT_EQ(imported.convertToFormat(QImage::Format_ARGB32), pictures.value(title)) << title.toStdString();
    }
}

} // namespace
