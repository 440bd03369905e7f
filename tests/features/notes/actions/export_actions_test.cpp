// Exporting notebooks and folders over a real store: the dialog, the folder and save dialogs, the
// files and archives written (read back with libzip), the question about missing images, and the
// toast of every outcome.

#include "actions_stage.h"
#include "failing_file_prompts.h"

#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_refs.h"
#include "core/text/markdown_import.h"
#include "features/notes/actions/export_actions.h"
#include "features/notes/providers/note_read_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "support/started_task.h"
#include "support/test_images.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <sys/stat.h>

#include <cstdlib>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::Literals::StringLiterals;

namespace {

/// One entry of an archive as libzip reads it back.
struct ZipEntry {
    QString name;
    // Unix mode bits, file type included, so tests mask them before comparing permissions.
    quint32 mode = 0;
    // Seconds since the epoch, as libzip converts the entry's stored local time.
    qint64 mtime = 0;
    QByteArray bytes;
};

// Entries come back in archive order, which lets tests check positions as well as names. An
// archive that won't open records a failure and gives an empty list, so callers assert the size
// before they index into it.
QList<ZipEntry> readZip(const QString &path)
{
    QList<ZipEntry> entries;
    int error = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) {
        ADD_FAILURE() << "Could not open " << path.toStdString();
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // The name in `stat` points into memory owned by the archive. It has to be copied into a
        // QString before the archive is discarded.
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes);
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t *file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        // The upper half of the external attributes holds the Unix mode: 0x81A40000 >> 16 is
        // 0x81A4, or 0100644 in octal, a regular file with mode 0644.
        entries.append({QString::fromUtf8(stat.name), attributes >> 16, qint64(stat.mtime), bytes});
    }
    // Closes the archive without writing anything back; the entries already own their names and
    // bytes.
    zip_discard(archive);
    return entries;
}

// Paths are relative to `root`. Hidden files count, so a leftover dot file would be noticed, but
// directories do not, so an empty one goes unseen. A root that doesn't exist gives an empty list.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // QDirIterator promises no order; sorting lets tests compare whole lists.
    files.sort();
    return files;
}

// Fills the real store through the Markdown import, then runs exports in the stage's container.
// File dialogs and confirmations are answered from `prompts`, with answers queued before the
// export that asks for them, and outcomes are read from `toasts` and from the files on disk.
class ExportActions : public ActionsStage
{
protected:
    /// A notebook whose notes hold `images` fresh PNG attachments between them.
    QString notebookWith(const QString &name, const QStringList &titles, int images = 0,
                         const std::optional<QString> &folderName = std::nullopt)
    {
        const QString notebookId = createNotebook(name);
        std::optional<QString> folderId;
        // Without a folder name the id stays empty and the notes go directly into the notebook.
        if (folderName)
            folderId = createFolder(notebookId, *folderName);
        for (qsizetype i = 0; i < titles.size(); ++i) {
            QString text = u"# "_s + titles.at(i) + u"\n\nBody of "_s + titles.at(i) + u"\n"_s;
            QList<StagedAttachment> staged;
            // Deals the images out in turn, image k going to note k modulo the number of titles.
            // With three titles and five images, the first note gets 0 and 3, the second 1 and 4,
            // the third 2. An empty title list never reaches this loop, so the step cannot be
            // zero.
            for (int k = int(i); k < images; k += int(titles.size())) {
                // The width grows with k, so no two images of one call have the same dimensions.
                const QByteArray png = encodeImage(noiseImage(QSize(4 + k, 4)), "png");
                const QString id = AttachmentStore::mintId();
                // The stored file, the staged entry and the reference in the text must all carry
                // the same id, or the imported note would not lead to this image.
                syncWait(AttachmentStore::write(id, u"png"_s, png));
                staged.append({.bytes = png.size(), .ext = u"png"_s, .id = id});
                text += u"\n"_s + image(id) + u"\n"_s;
            }
            syncWait(importMarkdown(repo(), notebookId, folderId, text, {.attachments = staged}));
        }
        // The notes were written straight to the repository, not through the container, so the
        // container is refreshed before a test exports from it.
        refreshNotesContainer(container());
        return notebookId;
    }
    // The comparison is case-sensitive, which the tests holding both "Work" and "work" depend on.
    // With no match it records a failure and returns a default Notebook, and the test carries on.
    Notebook notebookNamed(const QString &name)
    {
        for (const Notebook &notebook : syncWait(repo().getNotebooks())) {
            if (notebook.name == name)
                return notebook;
        }
        ADD_FAILURE() << "No notebook " << name.toStdString();
        return {};
    }
    // Searches one notebook only, and like notebookNamed returns a default value after recording a
    // failure.
    Folder folderNamed(const QString &notebookId, const QString &name)
    {
        for (const Folder &folder : syncWait(repo().getFolders(notebookId))) {
            if (folder.name == name)
                return folder;
        }
        ADD_FAILURE() << "No folder " << name.toStdString();
        return {};
    }
    /// The open export dialog's model, once its entrance has ended.
    ExportDialogModel *dialog()
    {
        if (!QTest::qWaitFor([] { PromptService *h = PromptService::current(); return h && h->count() > 0 && h->allShown(); },
                             5000)) {
            ADD_FAILURE() << "The export dialog never showed";
            return nullptr;
        }
        // If the top prompt is of another kind the result is null with no failure recorded here,
        // so callers must assert on the pointer.
        auto *request = qobject_cast<ExportDialogRequest *>(PromptService::current()->top());
        return request ? request->model() : nullptr;
    }
    QStringList tempLeftovers() { return filesUnder(privateTempDir()); }
    QString out(const QString &name)
    {
        // Creating a directory that already exists succeeds, so a test may ask for the same name
        // more than once.
        const QString dir = path(name);
        QDir().mkpath(dir);
        return dir;
    }
    /// Waits for the export's last toast.
    bool finishedWith(const QString &message)
    {
        return QTest::qWaitFor([&] { return !toasts.messages().isEmpty() && toasts.messages().last() == message; }, 10000);
    }
};

TEST_F(ExportActions, NotebookDialogPreselectsTheMenusNotebookAndNamesTheCount)
{
    notebookWith(u"Journal"_s, {u"Day"_s});
    const QString work = notebookWith(u"Work"_s, {u"Plan"_s, u"Notes"_s});
    // The task cannot finish until the dialog is answered, so it is started and left pending while
    // the test drives the model; waiting for it here would block.
    StartedTask<void> showing(showNotebookExportSheet(container(), work));
    ExportDialogModel *model = dialog();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title(), u"Export notebooks"_s);
    EXPECT_EQ(model->picks().size(), 1);
    EXPECT_EQ(model->picks().at(0).id, work);
    EXPECT_EQ(model->buttonText(), u"Export 1 notebook"_s);
    EXPECT_EQ(model->description(), u"A folder of Markdown files for each notebook. Best for opening in other apps."_s);
    model->chooseFormat(1);
    EXPECT_EQ(model->description(),
              u"One orvane-notebooks.zip you can share. Best for emailing or moving between devices."_s);

    QStringList names;
    int selected = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        names.append(model->data(model->index(row), ExportDialogModel::NameRole).toString());
        selected += model->data(model->index(row), ExportDialogModel::SelectedRole).toBool() ? 1 : 0;
    }
    EXPECT_TRUE(names.contains(u"Journal"_s) && names.contains(u"Work"_s));
    EXPECT_EQ(selected, 1);
    // toggle() flips a row, so only the unticked ones are touched; toggling them all would untick
    // the preselected notebook.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (!model->data(model->index(row), ExportDialogModel::SelectedRole).toBool())
            model->toggle(row);
    }
    // The number is taken from the model, so the check holds however many notebooks the store
    // lists. Both names were found above, so it is at least two and the plural is right.
    EXPECT_EQ(model->buttonText(), QStringLiteral("Export %1 notebooks").arg(model->rowCount()));
    EXPECT_EQ(model->picks().size(), model->rowCount());
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->data(model->index(row), ExportDialogModel::SelectedRole).toBool())
            model->toggle(row);
    }
    EXPECT_EQ(model->buttonText(), u"Export"_s);
    EXPECT_FALSE(model->canExport());
    model->confirm(); // ignored with nothing ticked
    // Gives a wrongly accepted confirm the chance to run before the task is checked as still
    // pending.
    QCoreApplication::processEvents();
    EXPECT_FALSE(showing.done());

    // Escape ends the task as a cancel: no folder or save dialog is opened and no toast appears.
    ui->keyClick(Qt::Key_Escape);
    ASSERT_TRUE(showing.waitDone());
    EXPECT_TRUE(closed());
    EXPECT_TRUE(prompts->fileDialogs().isEmpty());
    EXPECT_TRUE(toasts.messages().isEmpty());
}

TEST_F(ExportActions, FilesExportWritesOneDirectoryPerNotebookAndCountsNotes)
{
    // Three notes share five images, so a count of notes (3) can be told from a count of files
    // (8).
    notebookWith(u"Work"_s, {u"Plan"_s, u"Budget"_s, u"Ideas"_s}, 5);
    // Differs from the first notebook only in case, so both would land in one directory on a
    // case-insensitive file system.
    notebookWith(u"work"_s, {u"Plan"_s});
    // A reserved device name on Windows, which cannot be used there as a directory name.
    notebookWith(u"CON"_s, {u"Device"_s});
    const QString root = out(u"out"_s);
    // An earlier export: its file of the same name is replaced, the other one stays.
    QDir().mkpath(root + u"/Work"_s);
    QFile stale(root + u"/Work/Plan.md"_s);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    QFile kept(root + u"/Work/Keep me.md"_s);
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();

    prompts->answerFile(root);
    syncWait(exportNotebooksToDirectory(container(), {notebookNamed(u"Work"_s)}));
    EXPECT_EQ(toasts.messages().last(), u"Exported 3 notes to “out”."_s);
    const QStringList written = filesUnder(root);
    // Each of the five images is written once, as its own file in an attachments directory.
    EXPECT_EQ(written.filter(u"/attachments/"_s).size(), 5);
    EXPECT_TRUE(written.contains(u"Work/Keep me.md"_s));
    QFile plan(root + u"/Work/Plan.md"_s);
    ASSERT_TRUE(plan.open(QIODevice::ReadOnly));
    EXPECT_TRUE(plan.readAll().startsWith("# Plan\n\nBody of Plan"));
    EXPECT_EQ(prompts->fileDialogs().at(0).kind, FileDialogKind::directory);
    EXPECT_TRUE(toasts.messages().contains(u"Preparing export…"_s));
    EXPECT_TRUE(toasts.messages().contains(u"Exporting…"_s));

    prompts->answerFile(root);
    syncWait(exportNotebooksToDirectory(container(), {notebookNamed(u"Work"_s), notebookNamed(u"work"_s),
                                                      notebookNamed(u"CON"_s)}));
    // Three notes from "Work" and one each from "work" and "CON" make five; the images are not
    // counted.
    EXPECT_EQ(toasts.messages().last(), u"Exported 5 notes to “out”."_s);
    // The suffix comes from a clash within the selection, not with what is on disk: "Work" already
    // exists from the first export and is written into again, while "work", second in the list,
    // becomes "work (2)".
    EXPECT_TRUE(filesUnder(root).contains(u"work (2)/Plan.md"_s));
    EXPECT_TRUE(filesUnder(root).contains(u"CON_/Device.md"_s));
}

TEST_F(ExportActions, ArchiveEntriesKeepModesAndTimesWithoutDirectories)
{
    notebookWith(u"Work"_s, {u"Plan"_s}, 1);
    notebookWith(u"work"_s, {u"Plan"_s});
    const QString target = out(u"saved"_s) + u"/mine.zip"_s;
    // The chosen path differs from the suggested name, so finding the archive at `target` shows
    // that the dialog's answer was used.
    prompts->answerFile(target);
    syncWait(exportNotebooksAsArchive(container(), {notebookNamed(u"Work"_s), notebookNamed(u"work"_s)}));
    EXPECT_EQ(toasts.messages().last(), u"Saved orvane-notebooks.zip."_s);
    ASSERT_EQ(prompts->fileDialogs().size(), 1);
    EXPECT_EQ(prompts->fileDialogs().at(0).kind, FileDialogKind::saveFile);
    EXPECT_EQ(prompts->fileDialogs().at(0).suggestedName, u"orvane-notebooks.zip"_s);
    EXPECT_TRUE(tempLeftovers().isEmpty()) << tempLeftovers().join(u", "_s).toStdString();
    // No partial file may remain beside the finished archive.
    EXPECT_FALSE(QFile::exists(target + u".part"_s));

    const QList<ZipEntry> entries = readZip(target);
    // Two notes and one image, with no entries for directories. The order is fixed too: a note,
    // then its attachment, then the next notebook.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries.at(0).name, u"Work/Plan.md"_s);
    EXPECT_EQ(entries.at(0).mode & 0777, 0644u);
    EXPECT_EQ(entries.at(2).name, u"work (2)/Plan.md"_s);
    const ZipEntry &picture = entries.at(1);
    ASSERT_TRUE(picture.name.startsWith(u"Work/attachments/"_s));
    // The last path section is the file name, which the export keeps, so it leads back to the
    // stored original.
    const QString stored = attachmentsDir() + u'/' + picture.name.section(u'/', -1);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(stored).constData(), &info), 0);
    // The image carries over the permissions of its stored file, whereas the note, which has no
    // file of its own in the store, is expected at 0644.
    EXPECT_EQ(picture.mode & 07777, quint32(info.st_mode) & 07777);
    // ZIP keeps local times to two seconds.
    EXPECT_LE(std::abs(picture.mtime - qint64(info.st_mtime)), 2);
    QFile source(stored);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(picture.bytes, source.readAll());
    for (const ZipEntry &entry : entries)
        EXPECT_FALSE(entry.name.endsWith(u'/'));
}

TEST_F(ExportActions, EmptySelectionsAndCancelledSavesLeaveNothingBehind)
{
    createNotebook(u"Empty"_s);
    const Notebook empty = notebookNamed(u"Empty"_s);

    prompts->answerFile(out(u"dest"_s));
    syncWait(exportNotebooksToDirectory(container(), {empty}));
    EXPECT_EQ(toasts.messages().last(), u"Nothing to export — the selected notebooks are empty."_s);
    EXPECT_EQ(prompts->fileDialogs().size(), 1); // the folder is asked for first

    syncWait(exportNotebooksAsArchive(container(), {empty}));
    EXPECT_EQ(toasts.messages().last(), u"Nothing to export — the selected notebooks are empty."_s);
    EXPECT_EQ(prompts->fileDialogs().size(), 1); // no save dialog for an empty archive
    EXPECT_TRUE(tempLeftovers().isEmpty());

    notebookWith(u"Full"_s, {u"Note"_s});
    // Drops the earlier toasts so that the whole sequence can be compared below.
    toasts.clear();
    // An empty answer stands for a cancelled save dialog.
    prompts->answerFile(std::nullopt);
    syncWait(exportNotebooksAsArchive(container(), {notebookNamed(u"Full"_s)}));
    // The archive is prepared before the destination is asked for. After a cancel no outcome toast
    // follows, the progress toast is taken down and the prepared file is removed.
    EXPECT_EQ(toasts.messages(), (QStringList{u"Preparing export…"_s, u"Preparing archive…"_s}));
    EXPECT_FALSE(toasts.isShowing());
    EXPECT_TRUE(tempLeftovers().isEmpty());
}

TEST_F(ExportActions, FolderArchiveIsNamedAfterTheFolder)
{
    const struct {
        QString folder;
        QString suggested;
        QString prefix;
    } cases[] = {
        {u"Trip: 2024"_s, u"Trip 2024.zip"_s, u"Trip 2024/"_s},
        {u"???"_s, u"folder.zip"_s, u"Notebook/"_s},
    };
    // The first name only loses its colon. The second has no usable character left, so fallbacks
    // apply, and they differ: "folder" for the archive and "Notebook" for the directory inside it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const QString notebookId = notebookWith(u"Travel "_s + c.suggested, {u"Packing"_s}, 0, c.folder);
        const Folder folder = folderNamed(notebookId, c.folder);
        const QString target = out(u"zips"_s) + u'/' + c.suggested;
        // Queued before the dialog opens, because confirming it leads straight to the save dialog.
        prompts->answerFile(target);
        StartedTask<void> exporting(showFolderExportSheet(container(), folder));
        ExportDialogModel *model = dialog();
        ASSERT_TRUE(model);
        EXPECT_EQ(model->title(), u"Export folder"_s);
        EXPECT_EQ(model->subtitle(), u"“"_s + c.folder + u"” and everything inside it."_s);
        EXPECT_EQ(model->buttonText(), u"Export"_s);
        model->chooseFormat(1);
        EXPECT_EQ(model->description(), u"One .zip you can share. Best for emailing or moving between devices."_s);
        model->confirm();
        ASSERT_TRUE(exporting.waitDone(std::chrono::seconds(20)));
        // The fake keeps the dialogs of both cases, so the last one belongs to this round.
        EXPECT_EQ(prompts->fileDialogs().last().suggestedName, c.suggested);
        EXPECT_EQ(toasts.messages().last(), u"Saved "_s + c.suggested + u"."_s);
        const QList<ZipEntry> entries = readZip(target);
        ASSERT_EQ(entries.size(), 1);
        EXPECT_EQ(entries.at(0).name, c.prefix + u"Packing.md"_s);
    }
}

TEST_F(ExportActions, MissingImagesAreAskedAboutBeforeTheDestination)
{
    const QString notebookId = createNotebook(u"Gallery"_s);
    const QString absent = AttachmentStore::mintId();
    const QString present = AttachmentStore::mintId();
    const QByteArray png = encodeImage(noiseImage(QSize(6, 6)), "png");
    // Both images are stored and imported normally first, so the note holds two valid references
    // before one file is taken away.
    syncWait(AttachmentStore::write(absent, u"png"_s, png));
    syncWait(AttachmentStore::write(present, u"png"_s, png));
    syncWait(importMarkdown(repo(), notebookId, std::nullopt, u"# Shots\n\n"_s + image(absent) + u"\n\n"_s + image(present),
                            {.attachments = {{.bytes = png.size(), .ext = u"png"_s, .id = absent},
                                             {.bytes = png.size(), .ext = u"png"_s, .id = present}}}));
    // Gone from this device, and no account to fetch it from.
    ASSERT_TRUE(QFile::remove(attachmentFilePath(absent, u"png"_s)));

    // Declining ends the export. No file answer is queued and no file dialog is recorded, which
    // shows that the question comes before the destination.
    prompts->answerConfirm(false);
    syncWait(exportNotebooksToDirectory(container(), {notebookNamed(u"Gallery"_s)}));
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms().at(0).title, u"Some images are missing"_s);
    EXPECT_EQ(prompts->confirms().at(0).message, u"1 image is not on this device and will be left out of the export."_s);
    EXPECT_EQ(prompts->confirms().at(0).confirmLabel, u"Export anyway"_s);
    EXPECT_TRUE(prompts->fileDialogs().isEmpty());

    const QString root = out(u"gallery"_s);
    prompts->answerConfirm(true);
    prompts->answerFile(root);
    syncWait(exportNotebooksToDirectory(container(), {notebookNamed(u"Gallery"_s)}));
    EXPECT_EQ(toasts.messages().last(), u"Exported 1 note to “gallery”."_s);
    // Only the image still present is copied. The note sorts first because uppercase letters come
    // before lowercase ones.
    EXPECT_EQ(filesUnder(root), (QStringList{u"Gallery/Shots.md"_s, u"Gallery/"_s + attachmentRef(present, u"png"_s)}));
    QFile note(root + u"/Gallery/Shots.md"_s);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    // The note's text is not rewritten: it still refers to the image that was left out.
    EXPECT_TRUE(QString::fromUtf8(note.readAll()).contains(attachmentRef(absent, u"png"_s)));
}

TEST_F(ExportActions, FailuresSayWhatWentWrong)
{
    notebookWith(u"Work"_s, {u"Plan"_s});
    const Notebook work = notebookNamed(u"Work"_s);

    // A file where the folder should be: the tree cannot be written.
    QFile blocker(path(u"blocked"_s));
    // Opening for writing creates an empty regular file, and no directory can be made beneath it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompts->answerFile(path(u"blocked"_s));
    syncWait(exportNotebooksToDirectory(container(), {work}));
    // Only the first line is compared, since the reason after the line break can vary with the
    // system.
    EXPECT_TRUE(toasts.messages().last().startsWith(u"Could not finish the export.\n"_s))
        << toasts.messages().last().toStdString();

    // A save target in a folder that does not exist.
    prompts->answerFile(path(u"missing/folder/out.zip"_s));
    syncWait(exportNotebooksAsArchive(container(), {work}));
    EXPECT_TRUE(toasts.messages().last().startsWith(u"Could not create the archive.\n"_s));
    // A failed save must clear the prepared archive from the temporary directory just as a
    // cancelled one does.
    EXPECT_TRUE(tempLeftovers().isEmpty());

    // The deleter does nothing because the fixture owns the repository; a second container must
    // not free it.
    std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
    ProviderContainer failing({noteRepositoryProvider.overrideWithValue(borrowed),
                               promptsProvider.overrideWithValue(
                                   std::shared_ptr<Prompts>(std::make_shared<FailingFilePrompts>(prompts)))});
    syncWait(exportNotebooksToDirectory(failing, {work}));
    // The toast host is shared by the whole app, so the recorder also sees messages from this
    // separate container.
    EXPECT_EQ(toasts.messages().last(), u"Could not open the folder picker.\nno file chooser portal"_s);
}

} // namespace
