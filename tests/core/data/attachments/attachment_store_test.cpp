/*
 * Exercises the attachment store on real files in a temporary data folder, and the functions that
 * find and parse attachment references in note text. A file is named by a 32-digit lower-case hex
 * id and an extension, and that name is checked before the disk is touched. Store operations
 * return tasks, which the tests run to their end with syncWait before looking at the folder. The
 * sweep decides by file age, so the fixture dates files against a fake clock. Links and failed
 * renames are included because they could cost the user files.
 */
#include "core/data/attachments/attachment_refs.h"
#include "core/data/attachments/attachment_store.h"

#include "core/app/app_folders.h"
#include "platform/time/fake_time.h"
#include "support/immutable_file.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace orvane;
using orvane::test::setImmutable;
using orvane::test::syncWait;

namespace {

class AttachmentStoreTest : public orvane::test::TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        AppFolders::setRootsForTesting(path(QStringLiteral("data")), path(QStringLiteral("support")), dir());
    }
    void TearDown() override { AppFolders::resetRootsForTesting(); }

    // Hidden files are included so that leftovers show up as well. The list is sorted by name, and
    // a missing folder gives an empty list.
    QStringList files() const { return QDir(attachmentsDir()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    // Puts a file in the attachments folder with a modification time `ageSeconds` ago.
    void place(const QString &name, qint64 ageSeconds)
    {
        QDir().mkpath(attachmentsDir());
        QFile file(attachmentsDir() + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        // Closing first writes the byte out, so no late flush can move the modification time set
        // below. Reopening for reading and writing keeps the content and gives setFileTime the
        // open file it needs.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The age counts back from the fake clock, in milliseconds: 3600 seconds becomes
        // 3,600,000.
        const auto when = QDateTime::fromMSecsSinceEpoch(time.clock().nowMillis() - ageSeconds * 1000);
        ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    }

    // Starts at the present moment; the factor of 1000 turns milliseconds into microseconds.
    ScopedFakeTime time{QDateTime::currentMSecsSinceEpoch() * 1000};
};

// Gives a well-formed id for a digit or a letter from a to f; an upper-case letter gives one that
// must be refused.
QString hexId(char c)
{
    return QString(32, QLatin1Char(c));
}

} // namespace

TEST_F(AttachmentStoreTest, MintsLowerCaseHexIds)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    const QString a = AttachmentStore::mintId();
    EXPECT_TRUE(hex.match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, AttachmentStore::mintId());
}

TEST_F(AttachmentStoreTest, WriteReadCopyAndDelete)
{
    const QString id = AttachmentStore::mintId();
    // A well-formed name without a file is an ordinary empty result, not an exception, and this
    // holds although the folder does not exist yet.
    EXPECT_EQ(syncWait(AttachmentStore::read(id, QStringLiteral("png"))), std::nullopt);
    syncWait(AttachmentStore::write(id, QStringLiteral("png"), QByteArray("image-bytes")));
    EXPECT_EQ(files(), QStringList{id + QStringLiteral(".png")});
    EXPECT_EQ(syncWait(AttachmentStore::read(id, QStringLiteral("png"))), QByteArray("image-bytes"));
    EXPECT_EQ(syncWait(AttachmentStore::length(id, QStringLiteral("png"))), 11);
    EXPECT_TRUE(syncWait(AttachmentStore::exists(id, QStringLiteral("png"))));

    // The copy gets an id of its own and keeps the extension, so removing the original later
    // leaves it intact.
    const auto copy = syncWait(AttachmentStore::copy(id, QStringLiteral("png")));
    ASSERT_TRUE(copy.has_value());
    EXPECT_NE(copy->id, id);
    EXPECT_EQ(copy->ext, QStringLiteral("png"));
    EXPECT_EQ(copy->bytes, 11);
    EXPECT_EQ(syncWait(AttachmentStore::read(copy->id, QStringLiteral("png"))), QByteArray("image-bytes"));
    // Copying a missing file yields nothing and leaves no new file behind: the folder still holds
    // just the original and its copy.
    EXPECT_EQ(syncWait(AttachmentStore::copy(hexId('e'), QStringLiteral("jpg"))), std::nullopt);
    EXPECT_EQ(files().size(), 2);

    syncWait(AttachmentStore::remove(id, QStringLiteral("png")));
    // The repeated call is deliberate: removing a file that is already gone is not an error.
    syncWait(AttachmentStore::remove(id, QStringLiteral("png")));
    EXPECT_EQ(files(), QStringList{copy->id + QStringLiteral(".png")});
    syncWait(AttachmentStore::wipe());
    EXPECT_FALSE(QDir(attachmentsDir()).exists());
}

TEST_F(AttachmentStoreTest, RefusesNamesThatAreNotAttachmentIds)
{
    // Each pair breaks a different rule: path characters in the id, upper-case digits, an
    // extension that is not accepted, an id of 31 digits, and path characters in the extension.
    const QString bad[][2] = {{QStringLiteral("../../etc/passwd0000000000000000"), QStringLiteral("png")},
                              {hexId('A'), QStringLiteral("png")},
                              {hexId('a'), QStringLiteral("gif")},
                              {hexId('a').left(31), QStringLiteral("jpg")},
                              {hexId('a'), QStringLiteral("png/../x")}};
    for (const auto &name : bad) {
        SCOPED_TRACE(name[0].toStdString() + "." + name[1].toStdString());
        EXPECT_THROW(syncWait(AttachmentStore::write(name[0], name[1], "x")), InvalidAttachmentException);
        EXPECT_THROW(syncWait(AttachmentStore::read(name[0], name[1])), InvalidAttachmentException);
        EXPECT_THROW(syncWait(AttachmentStore::copy(name[0], name[1])), InvalidAttachmentException);
        // Removal ignores a bad name instead of throwing, unlike the three calls above.
        EXPECT_NO_THROW(syncWait(AttachmentStore::remove(name[0], name[1])));
    }
    // The names were refused before anything was created, even for the writes.
    EXPECT_FALSE(QDir(attachmentsDir()).exists());
}

TEST_F(AttachmentStoreTest, DiscardsRunInCallOrder)
{
    syncWait(AttachmentStore::write(hexId('a'), QStringLiteral("png"), "a"));
    syncWait(AttachmentStore::write(hexId('b'), QStringLiteral("jpg"), "b"));
    auto first = AttachmentStore::discard({{1, QStringLiteral("png"), hexId('a')}});
    auto second = AttachmentStore::discard({{1, QStringLiteral("jpg"), hexId('b')}});
    // Waits for the second discard alone. Both files must be gone by then, which holds only if the
    // first discard ran to its end before the second.
    syncWait(std::move(second));
    EXPECT_TRUE(files().isEmpty());
    // Finishes the first task too, so that it does not outlive the test.
    syncWait(std::move(first));
}

TEST_F(AttachmentStoreTest, SweepKeepsReferencedAndYoungFiles)
{
    // The sweep gets the indexed ids and then the referenced ones. The referenced file stays at 90
    // days old. The indexed but unreferenced one goes although it is only 60 seconds old. Files
    // the index does not know are judged by age: one hour stays, 25 hours goes. An old .part file
    // goes even though its id is referenced. That makes three deletions.
    const QString referenced = hexId('1'), indexed = hexId('2'), young = hexId('3'), old = hexId('4');
    place(referenced + QStringLiteral(".png"), 90 * 24 * 3600);
    place(indexed + QStringLiteral(".png"), 60);
    place(young + QStringLiteral(".jpg"), 3600);
    place(old + QStringLiteral(".jpg"), 25 * 3600);
    place(referenced + QStringLiteral(".png.part"), 25 * 3600);
    const int deleted = syncWait(AttachmentStore::sweep({indexed, referenced}, {referenced}));
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(files(), (QStringList{referenced + QStringLiteral(".png"), young + QStringLiteral(".jpg")}));
    // With a data root that has no attachments folder, the sweep counts 0 instead of failing.
    AppFolders::setRootsForTesting(path(QStringLiteral("none")), dir(), dir());
    EXPECT_EQ(syncWait(AttachmentStore::sweep({}, {})), 0);
}

namespace {

class ReviewFixAttachmentStore : public AttachmentStoreTest
{
};

} // namespace

TEST_F(ReviewFixAttachmentStore, ReplacingAFileNeverTakesItsNameAway)
{
    const QString id = hexId('c');
    syncWait(AttachmentStore::write(id, QStringLiteral("png"), QByteArray("old bytes")));

    // Every change to the folder's names while the file is replaced.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    // The watch starts after the first write, so that only the replacement is recorded.
    ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(attachmentsDir()).constData(),
                                  IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE),
              0);
    syncWait(AttachmentStore::write(id, QStringLiteral("png"), QByteArray("new bytes")));

    QStringList events;
    // The kernel packs records one after another, and the alignment makes it valid to read them
    // through an inotify_event pointer.
    alignas(inotify_event) char buffer[4096];
    // The write has finished, so its events are already queued. The descriptor does not block:
    // once the queue is empty, read returns -1 and the loop ends.
    for (ssize_t n; (n = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(p);
            const QString name = QString::fromLocal8Bit(event->len ? event->name : "");
            // A delete event for the final name would mean there was a moment without any file
            // under it.
            if (event->mask & IN_DELETE)
                events.append(QStringLiteral("delete ") + name);
            if (event->mask & IN_MOVED_TO)
                events.append(QStringLiteral("moved to ") + name);
            // Records vary in size: a fixed header followed by len bytes of name, padding
            // included.
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watcher);

    // The old file is replaced by the rename itself: its name is never without a whole file.
    EXPECT_EQ(events, QStringList{QStringLiteral("moved to ") + id + QStringLiteral(".png")});
    EXPECT_EQ(syncWait(AttachmentStore::read(id, QStringLiteral("png"))), QByteArray("new bytes"));
    EXPECT_EQ(files(), QStringList{id + QStringLiteral(".png")});
}

TEST_F(ReviewFixAttachmentStore, AFailedRenameKeepsTheOldFile)
{
    const QString id = hexId('d');
    const QString file = syncWait(AttachmentStore::write(id, QStringLiteral("jpg"), QByteArray("old bytes")));
    // Linux refuses to rename over an immutable file, which makes the last step of the write fail.
    // Setting the flag needs privileges and filesystem support, so the test is skipped where it
    // cannot be set.
    if (!setImmutable(file, true))
        GTEST_SKIP() << "this filesystem or user cannot make a file immutable";
    EXPECT_THROW(syncWait(AttachmentStore::write(id, QStringLiteral("jpg"), QByteArray("new bytes"))),
                 AttachmentIoException);
    // The flag has to be cleared again, since an immutable file could not be deleted with the
    // temporary folder.
    ASSERT_TRUE(setImmutable(file, false));
    EXPECT_EQ(syncWait(AttachmentStore::read(id, QStringLiteral("jpg"))), QByteArray("old bytes"));
    EXPECT_EQ(files(), QStringList{id + QStringLiteral(".jpg")}) << "the .part is gone";
}

TEST_F(ReviewFixAttachmentStore, SweepAndWipeLeaveALinkedFolderAlone)
{
    // The attachments folder is a link to a folder the app does not own, holding an old file
    // that no note names: the sweep would delete it, the wipe would empty the folder.
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The link's parent folder must exist before the link can be made.
    ASSERT_TRUE(QDir().mkpath(appDataDir()));
    ASSERT_TRUE(QFile::link(elsewhere, attachmentsDir()));
    // Writes through the link, so the file really lands in the other folder; the check below
    // confirms that.
    place(hexId('e') + QStringLiteral(".png"), 25 * 3600);
    const QString outside = elsewhere + QLatin1Char('/') + hexId('e') + QStringLiteral(".png");
    ASSERT_TRUE(QFile::exists(outside));

    // The file is indexed, unreferenced and 25 hours old, so in a real attachments folder it would
    // be deleted.
    EXPECT_EQ(syncWait(AttachmentStore::sweep({hexId('e')}, {})), 0);
    EXPECT_TRUE(QFile::exists(outside));

    syncWait(AttachmentStore::wipe());
    EXPECT_FALSE(QFileInfo(attachmentsDir()).isSymLink()) << "the link itself goes";
    EXPECT_TRUE(QFile::exists(outside));
}

TEST(AttachmentRefs, FindsAndParsesReferences)
{
    const QString id = hexId('a');
    const QString upper = hexId('A');
    // The first reference has an upper-case id and is skipped. The other two are found in plain
    // text and inside a JSON string, and are returned in text order.
    const QString text = QStringLiteral("![x](attachments/%1.png)\nsee attachments/%2.jpg and {\"t\":\"attachments/%3.jpg\"}")
                             .arg(upper, id, hexId('b'));
    EXPECT_EQ(referencedAttachmentIds(text), (QStringList{id, hexId('b')}));
    EXPECT_TRUE(referencedAttachmentIds(QStringLiteral("![x](attachments/%1.png)").arg(upper)).isEmpty());
    // One id with two extensions counts once, and the first mention decides the extension.
    const auto refs = referencedAttachments(QStringLiteral("attachments/%1.png attachments/%1.jpg").arg(id));
    ASSERT_EQ(refs.size(), 1);
    EXPECT_EQ(refs.first(), (AttachmentKey{id, QStringLiteral("png")}));
    EXPECT_EQ(parseAttachmentRef(attachmentRef(id, QStringLiteral("jpg"))), (AttachmentKey{id, QStringLiteral("jpg")}));
    // Parsing wants the whole string to be a reference, so one leading space is enough to refuse
    // it, whereas the search above finds references within text.
    EXPECT_EQ(parseAttachmentRef(QStringLiteral(" ") + attachmentRef(id, QStringLiteral("jpg"))), std::nullopt);
    EXPECT_EQ(parseAttachmentRef(QStringLiteral("attachments/%1.gif").arg(id)), std::nullopt);
}

TEST(AttachmentRefs, StripsImageTokensToTheirAltText)
{
    EXPECT_EQ(stripImageTokens(QStringLiteral("![Sketch](https://example.com/a.png)")), QStringLiteral("Sketch"));
    // An empty alt text leaves nothing behind, so the spaces on both sides remain.
    EXPECT_EQ(stripImageTokens(QStringLiteral("a ![](attachments/x.png) b")), QStringLiteral("a  b"));
    // A target with a space does not count as an image token, and the text stays as it was.
    EXPECT_EQ(stripImageTokens(QStringLiteral("![a b](has space)")), QStringLiteral("![a b](has space)"));
}
