// The note actions over a real store: copying and exporting the note as Markdown (a ZIP archive
// with its images), exporting and deleting the recording, the names they suggest and the toasts
// they show.

#include "features/notes/actions/note_actions.h"

#include "core/app/app_folders.h"
#include "core/data/note_repository_provider.h"
#include "core/print/attachment_sources.h"
#include "features/notes/actions/audio_backup_hook.h"
#include "router/router.h"

#include "support/note_store_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>

#include <zip.h>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace orvane::test {
namespace {

// Each test calls a note action with a ProviderContainer in which three providers are replaced.
// The repository is the real store of NoteStoreTest, so results are read back from the database
// and the disk. The prompts and the router are fakes that hand out queued answers and record what
// was asked, so no dialog opens.
class NoteActions : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        toastHost.componentComplete();
        // The empty deleter lets the provider hold a shared_ptr to a repository that the fixture
        // goes on owning. With the default deleter the container would destroy an object that
        // isn't its own.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            noteRepositoryProvider.overrideWithValue(borrowed),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            routerProvider.overrideWithValue(std::shared_ptr<Router>(router)),
        });
        notebookId = createNotebook(u"Field notes"_s);
    }
    void TearDown() override
    {
        // The container goes first, because its repository pointer doesn't keep the store alive.
        // In the other order its providers could still point at a store that is already gone.
        container.reset();
        NoteStoreTest::TearDown();
    }

    // Dereferences the result without a check, so it is only for ids that are in the store. After
    // a delete, ask the repository directly instead.
    Note stored(const QString &noteId) { return *syncWait(repo().getNote(noteId)); }

    /// A note whose kept recording is the file `path` (written with a few bytes), backed up as
    /// `backupId` when given.
    QString noteWithRecording(const QString &path, const std::optional<QString> &backupId = std::nullopt)
    {
        // QFile::open creates the file but not its folders, and callers pass paths in folders that
        // may not exist yet.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio");
        // Closing flushes the five bytes to disk, so an action that copies the file afterwards
        // reads all of them.
        file.close();
        const QString id = create(u"Walk"_s, {u"Reeds."_s}, notebookId);
        syncWait(repo().updateNote(id, NoteUpdate{.audioPath = path, .audioDurationMs = 1000}));
        if (backupId)
            syncWait(repo().setAudioBackup(id, *backupId, 5));
        return id;
    }

    /// The entries of a ZIP archive, in order.
    static QStringList zipEntries(const QString &path)
    {
        int error = 0;
        zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        // A file that can't be opened as an archive gives one marker entry. The comparison in the
        // test then fails with a readable text, and no null handle is used below.
        if (!archive)
            return {u"<unreadable>"_s};
        QStringList names;
        // Walks the archive by index, so the list keeps the stored order. The test that wants the
        // Markdown first relies on this.
        for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
            names.append(QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS)));
        // Releases the handle without writing anything back, which is enough for an archive that
        // was only read.
        zip_discard(archive);
        return names;
    }

    static QByteArray contents(const QString &path)
    {
        // A missing or unreadable file comes back as an empty array. Comparing with a text that
        // isn't empty therefore also proves that the file was written.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ToastService toastHost;
    // The tests keep their own pointer to the same object the container uses, so they can queue
    // answers before an action and look at the recorded dialogs after it.
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    std::unique_ptr<ProviderContainer> container;
    QString notebookId;
};

// Characters outside the plain set are dropped without a replacement, so "Café/Notes" loses the é
// and the slash and becomes "CafNotes". Blanks at the ends go, those inside stay. When nothing is
// left, as with "***" or "日本語", the second argument is used as the name.
TEST(NoteActionsNames, SafeNameKeepsPlainLettersDigitsBlanksAndDashes)
{
    struct Case {
        QString title;
        QString expected;
    };
    const Case cases[] = {
        {u"***"_s, u"note"_s},
        {u"Café/Notes"_s, u"CafNotes"_s},
        {u"  Trip - day_2  "_s, u"Trip - day_2"_s},
        {u""_s, u"note"_s},
        {u"日本語"_s, u"note"_s},
        {u"a\\b:c?"_s, u"abc"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_safeName(c.title, u"note"_s), c.expected) << c.title.toStdString();
}

// The extension is taken from the last path component only, so the dots in "/data/a.b/rec" and
// "C:\data\x.y\rec" don't count, with either kind of separator. "flac1", five characters long, is
// kept, while "flac123" with seven falls back to ".m4a", as does a name without a dot.
TEST(NoteActionsNames, TheRecordingKeepsAShortExtensionOfItsFileName)
{
    struct Case {
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {u"/data/audio/rec.wav"_s, u".wav"_s},
        {u"/data/audio/rec.m4a"_s, u".m4a"_s},
        {u"/data/audio/rec.flac1"_s, u".flac1"_s},
        {u"/data/audio/rec.flac123"_s, u".m4a"_s},
        {u"/data/audio/rec"_s, u".m4a"_s},
        {u"/data/a.b/rec"_s, u".m4a"_s},
        {u"C:\\data\\x.y\\rec"_s, u".m4a"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_audioExtension(c.path), c.expected) << c.path.toStdString();
}

TEST_F(NoteActions, CopyPutsTheMarkdownOnTheClipboardEvenForANoteGoneMeanwhile)
{
    const QString id = create(u"Walk"_s, {u"Reeds came back."_s}, notebookId);
    // Taken while the note still exists and passed to both calls. After the delete the store can
    // no longer supply the text, so the second copy has to come from this object.
    const Note menuCopy = stored(id);
    ToastRecorder toasts;
    syncWait(copyNoteMarkdown(*container, menuCopy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"# Walk\n\nReeds came back."_s);
    // ASSERT rather than EXPECT, because last() below needs a toast to look at.
    ASSERT_EQ(toasts.shown().size(), 1);
    EXPECT_EQ(toasts.last().message, u"Copied to clipboard"_s);
    EXPECT_EQ(toasts.last().duration, 1400ms);

    syncWait(repo().deleteNote(id));
    // Without clearing, the text of the first copy would still be there and the second check would
    // pass even if nothing had been copied.
    QGuiApplication::clipboard()->clear();
    syncWait(copyNoteMarkdown(*container, menuCopy));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"# Walk\n\nReeds came back."_s) << "the menu's copy";
}

TEST_F(NoteActions, ExportWritesAMarkdownFileWhereTheUserSavesIt)
{
    const QString id = create(u"Café/Notes"_s, {u"Plain text."_s}, notebookId);
    const QString target = path(u"out/chosen.md"_s);
    QDir().mkpath(path(u"out"_s));
    // Queued before the call, because the action asks for the file while syncWait is still running
    // it.
    prompts->answerFile(target);
    ToastRecorder toasts;
    syncWait(shareNoteMarkdown(*container, stored(id)));

    ASSERT_EQ(prompts->fileDialogs().size(), 1);
    EXPECT_EQ(prompts->fileDialogs().at(0).kind, FileDialogKind::saveFile);
    // The suggested name goes through the same clean-up as in the name test above, whereas the
    // heading inside the file keeps the full title "Café/Notes".
    EXPECT_EQ(prompts->fileDialogs().at(0).suggestedName, u"CafNotes.md"_s);
    EXPECT_EQ(contents(target), "# Café/Notes\n\nPlain text.");
    ASSERT_EQ(toasts.shown().size(), 1);
    EXPECT_EQ(toasts.last().message, u"Note exported"_s);
    EXPECT_EQ(toasts.last().duration, 1600ms);
    EXPECT_TRUE(QDir(privateTempDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty())
        << "the temporary copy is gone";

    // A cancelled dialog writes nothing and says nothing.
    toasts.clear();
    // The single queued answer was used up by the first export, so this dialog ends without a
    // path.
    syncWait(shareNoteMarkdown(*container, stored(id)));
    EXPECT_TRUE(toasts.shown().isEmpty());
}

TEST_F(NoteActions, ANoteWithImagesExportsAnArchiveWithTheMarkdownFirst)
{
    const QString kept = writeImage(u"png"_s);
    // Only an id is made and no file is written for it, so the note refers to an image that this
    // device doesn't have.
    const QString missing = AttachmentStore::mintId();
    // A title of asterisks leaves no usable character, so the fallback "note" names both the
    // archive and the Markdown entry inside it.
    const QString id = create(u"***"_s, {u"Look: "_s + image(kept), image(missing, u"jpg"_s)}, notebookId);
    const QString target = path(u"out/chosen.zip"_s);
    QDir().mkpath(path(u"out"_s));
    prompts->answerFile(target);
    syncWait(shareNoteMarkdown(*container, stored(id)));

    ASSERT_EQ(prompts->fileDialogs().size(), 1);
    EXPECT_EQ(prompts->fileDialogs().at(0).suggestedName, u"note.zip"_s);
    EXPECT_EQ(zipEntries(target), (QStringList{u"note.md"_s, u"attachments/"_s + kept + u".png"_s}))
        << "the image missing on this device is left out";

    // Asks the collecting step directly. It counts the absent image as missing and maps the name
    // inside the archive to the file on disk for the one that exists.
    const AttachmentSources found = syncWait(attachmentSourcesFor({stored(id)}));
    EXPECT_EQ(found.missing, 1);
    EXPECT_EQ(found.sources.value(u"attachments/"_s + kept + u".png"_s), attachmentFilePath(kept, u"png"_s));
}

TEST_F(NoteActions, AudioExportSaysWhyThereIsNothingOrCopiesTheRecording)
{
    ToastRecorder toasts;
    // This note passes through both cases in turn, first with neither a recording nor a backup,
    // then with a backup id but no local file. Each has its own message, and neither gets as far
    // as a file dialog.
    const QString bare = create(u"Bare"_s, {u"x"_s}, notebookId);
    syncWait(shareNoteAudio(*container, stored(bare)));
    syncWait(repo().setAudioBackup(bare, u"backup-1"_s, 10));
    syncWait(shareNoteAudio(*container, stored(bare)));
    EXPECT_EQ(toasts.messages(), (QStringList{u"No recording is available to export."_s,
                                              u"Download the recording first, then export it."_s}));
    EXPECT_EQ(toasts.last().duration, 2000ms);
    EXPECT_TRUE(prompts->fileDialogs().isEmpty());

    toasts.clear();
    const QString id = noteWithRecording(audioDir() + u"/rec.wav"_s);
    const QString target = path(u"out/walk.wav"_s);
    QDir().mkpath(path(u"out"_s));
    prompts->answerFile(target);
    syncWait(shareNoteAudio(*container, stored(id)));
    // The title "Walk" and the extension of "rec.wav" make up the name; the file's own base name
    // isn't used.
    EXPECT_EQ(prompts->fileDialogs().at(0).suggestedName, u"Walk.wav"_s);
    EXPECT_EQ(contents(target), "audio");
    EXPECT_EQ(toasts.messages(), QStringList{u"Audio exported"_s});
    EXPECT_EQ(toasts.last().duration, 1600ms);
}

// The backup provider isn't replaced here, so the server copy isn't reported as deleted. The local
// file and its path and duration go, but the id has to stay, since it is the note's only link to
// the copy on the server.
TEST_F(NoteActions, DeletingAudioWithoutTheServerCopyKeepsTheBackupId)
{
    const QString file = audioDir() + u"/rec.m4a"_s;
    const QString id = noteWithRecording(file, u"backup-1"_s);
    syncWait(deleteNoteAudio(*container, stored(id)));

    EXPECT_FALSE(QFile::exists(file));
    const Note note = stored(id);
    EXPECT_FALSE(note.audioPath);
    EXPECT_FALSE(note.audioDurationMs);
    EXPECT_EQ(note.audioBackupId, u"backup-1"_s) << "the server copy could not be deleted";
}

// The action removes files in the app's own audio folders only. For a path elsewhere it clears the
// reference in the note and leaves the file alone.
TEST_F(NoteActions, DeletingAudioLeavesAFileOutsideTheAudioFolders)
{
    const QString outside = path(u"documents/rec.m4a"_s);
    const QString id = noteWithRecording(outside);
    syncWait(deleteNoteAudio(*container, stored(id)));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_FALSE(stored(id).audioPath) << "the note forgets it all the same";
}

TEST_F(NoteActions, ADeletedServerCopyClearsTheBackupAndItsRestoredCopies)
{
    const QString id = noteWithRecording(audioDir() + u"/rec.wav"_s, u"backup-2"_s);
    QDir().mkpath(audioCacheDir());
    // Two files for one backup id with different extensions, so the test shows that the whole list
    // from cachedCopies is removed and not just its first entry.
    const QStringList cached{audioCacheDir() + u"/backup-2.wav"_s, audioCacheDir() + u"/backup-2.m4a"_s};
    for (const QString &copy : cached) {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QStringList asked;
    int retries = 0;
    container->addOverride(noteAudioBackupProvider.overrideWithValue(NoteAudioBackup{
        .deleteBackup = [&asked](QString backupId) -> QCoro::Task<bool> {
            // Recording the id shows which backup the action asked to delete. The true returned
            // below is what allows the note's backup id to be cleared, in contrast to the test
            // with the default provider.
            asked.append(backupId);
            co_return true;
        },
        .cachedCopies = [cached](QString, std::optional<QString>) { return cached; },
        .retry = [&retries] { ++retries; },
    }));
    syncWait(deleteNoteAudio(*container, stored(id)));

    EXPECT_EQ(asked, QStringList{u"backup-2"_s});
    EXPECT_FALSE(stored(id).audioBackupId);
    for (const QString &copy : cached)
        EXPECT_FALSE(QFile::exists(copy)) << copy.toStdString();
    // One retry for the whole deletion, although two cached files were removed.
    EXPECT_EQ(retries, 1);
}

} // namespace
} // namespace orvane::test
