/*
 * Checks the text form of a recovery key, the wording of the kit file and the way that file
 * reaches the disk. The text tests run encodeRecoveryKey and decodeRecoveryKey against each other
 * and against fixed strings. The file tests drive saveRecoveryKit inside a temporary directory,
 * with a FakeDialog giving the user's choice, and then inspect the target and its ".part"
 * neighbour. saveRecoveryKit is a coroutine, so syncWait must run it to its end before the disk is
 * looked at.
 */
#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/crypto/recovery_key.h"
#include "core/sync/crypto/recovery_kit.h"
#include "core/sync/crypto/sync_crypto.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;

namespace {

// A file that cannot be opened gives an empty array, just like an empty file, so compare the
// result with non-empty contents.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A save dialog that records what it was asked and answers `answer`.
struct FakeDialog {
    // Left unset, it is nullopt, which saveRecoveryKit takes as a cancelled dialog.
    std::optional<QString> answer;
    QStringList asked;

    SaveFileDialog dialog()
    {
        // The lambda is not a coroutine itself: it records the name and returns the task of
        // answerTask, whose parameter holds its own copy of the answer. A coroutine lambda would
        // read its captures from the closure object, which may be gone when it resumes. `this` is
        // captured, so the FakeDialog must outlive the save.
        return [this](QString suggested) -> QCoro::Task<std::optional<QString>> {
            asked.append(suggested);
            return answerTask(answer);
        };
    }
    static QCoro::Task<std::optional<QString>> answerTask(std::optional<QString> value)
    {
        co_return value;
    }
};

} // namespace

TEST(RecoveryKey, ThirtyTwoZeroBytesGiveTenGroupsAndAThreeCharacterGroup)
{
    // 32 bytes are 256 bits, which need 43 characters of 6 bits: ten groups of four and one of
    // three.
    const QString text = encodeRecoveryKey(QByteArray(32, 0));
    EXPECT_EQ(text, u"AAAA.AAAA.AAAA.AAAA.AAAA.AAAA.AAAA.AAAA.AAAA.AAAA.AAA"_s);
    EXPECT_EQ(decodeRecoveryKey(text), QByteArray(32, 0));
}

TEST(RecoveryKey, RandomKeyTextIsFiftyThreeUrlSafeCharactersAndDecodesBack)
{
    for (int i = 0; i < 50; ++i) {
        const QByteArray key = SyncCrypto::randomKey();
        const QString text = encodeRecoveryKey(key);
        // 43 characters plus 10 separating dots.
        ASSERT_EQ(text.size(), 53);
        ASSERT_EQ(text.split(u'.').size(), 11);
        ASSERT_FALSE(text.contains(u'+') || text.contains(u'/') || text.contains(u'='));
        ASSERT_EQ(decodeRecoveryKey(text), key);
    }
}

TEST(RecoveryKey, AnyGroupingWithWhiteSpaceAndDotsDecodesTheSame)
{
    // The first bytes, fb ff 00, split into the 6-bit values 62, 63, 60 and 0, written as "-_8A",
    // so both special characters of the URL-safe alphabet occur.
    const QByteArray key
        = QByteArray::fromHex("fbff00112233445566778899aabbccddeeff0102030405060708090a0b0c0dfe");
    const QString text = encodeRecoveryKey(key);
    ASSERT_TRUE(text.contains(u'-') && text.contains(u'_'));
    QString mixed = text;
    // Dots stand at 4, 9, 14 and so on, so steps of 10 from 4 hit every second dot and leave a mix
    // of both separators.
    for (qsizetype at = 4; at < mixed.size(); at += 10)
        mixed[at] = u' ';
    const QString variants[] = {
        QString(text).replace(u'.', u' '),
        QString(text).replace(u'.', u"\n"_s),
        QString(text).remove(u'.'),
        u"  \t"_s + QString(text).insert(20, u"\r\n"_s) + u"\u00a0\n"_s,
        mixed,
        QString(text).replace(u'.', u" . "_s),
    };
    for (const QString &variant : variants) {
        SCOPED_TRACE(variant.toStdString());
        EXPECT_EQ(decodeRecoveryKey(variant), key);
    }
}

TEST(RecoveryKey, LengthIsNotChecked)
{
    // Four characters carry 24 bits, so 3 bytes; two carry 12 bits, so 1 byte with 4 bits left
    // over. A caller that needs a 32-byte key has to check the size itself.
    EXPECT_EQ(decodeRecoveryKey(u"AAAA"_s), QByteArray(3, 0));
    EXPECT_EQ(decodeRecoveryKey(u"AA"_s), QByteArray(1, 0));
    EXPECT_EQ(decodeRecoveryKey(u""_s), QByteArray());
    // Five bytes are 40 bits, hence 7 characters in groups of four and three.
    EXPECT_EQ(encodeRecoveryKey("abcde"), u"YWJj.ZGU"_s);
}

TEST(RecoveryKey, ForeignCharactersOrOneCharacterOverAreFormatErrors)
{
    const QString valid = encodeRecoveryKey(QByteArray(32, 7));
    // The valid text has 43 characters, so adding "AA" makes 45, one more than a multiple of four.
    // That last character holds only 6 bits and cannot fill a byte; "AAAAA" and "A" fail for the
    // same reason.
    const QString bad[] = {
        valid + u"+"_s,  QString(valid).replace(0, 1, u"/"_s),
        valid + u"="_s,  QString(valid).replace(5, 1, u"\u00e9"_s),
        valid + u"AA"_s, u"AAAAA"_s,
        u"A"_s,
    };
    for (const QString &text : bad) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_THROW(decodeRecoveryKey(text), RecoveryKeyFormatException);
    }
}

TEST(RecoveryKey, KitTextIsExact)
{
    const QString key = encodeRecoveryKey(QByteArray(32, 0));
    EXPECT_EQ(buildRecoveryKitText(QDate(2024, 3, 5), u"me@example.com"_s, key),
              u"ORVANE RECOVERY KIT\n"
              "===================\n"
              "\n"
              "Account:  me@example.com\n"
              "Created:  2024-03-05\n"
              "\n"
              "Recovery key:\n"
              "\n"
              "  AAAA.AAAA.AAAA.AAAA.AAAA.AAAA.AAAA.AAAA.AAAA.AAAA.AAA\n"
              "\n"
              "If you forget your password and are not signed in on\n"
              "any device, this key is the ONLY way to recover your\n"
              "synced notes. Orvane cannot recover it for you.\n"
              "\n"
              "Store this file somewhere safe: a password manager,\n"
              "a printed copy, or a secure drive.\n"_s);
}

TEST(RecoveryKey, KitPadsAnEarlyYearAndLeavesAnUnknownAddressEmpty)
{
    const QStringList lines
        = buildRecoveryKitText(QDate(999, 12, 31), QString(), u"k"_s).split(u'\n');
    // The text has 16 lines and ends in a newline, so the split yields an empty 17th element.
    ASSERT_EQ(lines.size(), 17);
    EXPECT_EQ(lines[3], u"Account:  "_s);
    EXPECT_EQ(lines[4], u"Created:  0999-12-31"_s);
    EXPECT_EQ(lines[16], QString());
}

class RecoveryKeyKit : public test::TempDirTest
{
};

TEST_F(RecoveryKeyKit, CancellingTheDialogWritesNothing)
{
    FakeDialog fake;
    EXPECT_FALSE(
        test::syncWait(saveRecoveryKit(u"kit"_s, u"orvane-recovery-kit"_s, fake.dialog())));
    // The caller passes the bare name; saveRecoveryKit adds ".txt" before it asks. The single
    // entry also shows that it asks once.
    EXPECT_EQ(fake.asked, QStringList{u"orvane-recovery-kit.txt"_s});
    EXPECT_TRUE(QDir(dir()).isEmpty());
}

TEST_F(RecoveryKeyKit, SavingWritesUtf8ReplacingAnExistingFile)
{
    const QString target = path(u"kit.txt"_s);
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Much longer than the new contents, so a write that failed to replace the old file would
        // leave some of the x bytes behind.
        old.write(QByteArray(1000, 'x'));
    }
    FakeDialog fake{.answer = target};
    // The accented letter takes two bytes in UTF-8 and one in Latin-1, so the comparison tells the
    // encodings apart.
    const QString contents = u"Account:  jos\u00e9@example.com\n"_s;
    EXPECT_TRUE(test::syncWait(saveRecoveryKit(contents, u"orvane-recovery-kit"_s, fake.dialog())));
    EXPECT_EQ(readFile(target), contents.toUtf8());
    EXPECT_FALSE(QFile::exists(target + u".part"_s));
}

class ReviewFixRecoveryKit : public RecoveryKeyKit
{
};

TEST_F(ReviewFixRecoveryKit, IsReadableByItsOwnerOnly)
{
    // Written under a permissive umask, over a world-readable kit and a stale world-readable .part.
    const mode_t umaskBefore = ::umask(0);
    const QString target = path(u"kit.txt"_s);
    for (const QString &stale : {target, target + u".part"_s}) {
        QFile file(stale);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
        file.close();
        // Sets the mode outright, so the starting point does not depend on the mode QFile creates
        // files with.
        ASSERT_EQ(::chmod(QFile::encodeName(stale).constData(), 0666), 0);
    }
    FakeDialog fake{.answer = target};
    const bool saved = test::syncWait(saveRecoveryKit(u"key"_s, u"orvane-recovery-kit"_s, fake.dialog()));
    ::umask(umaskBefore);

    // Checked once the umask, which belongs to the whole process, is back in place, so a failing
    // check from here on cannot leave 0 behind for later tests.
    EXPECT_TRUE(saved);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &status), 0);
    // The mask drops the file type bits. A umask of 0 removes no permissions, so 0600 can only
    // come from saveRecoveryKit restricting the file itself.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(readFile(target), QByteArray("key"));
    EXPECT_FALSE(QFile::exists(target + u".part"_s));
}

TEST_F(RecoveryKeyKit, WriteFailurePropagates)
{
    // The folders do not exist, so the file cannot be created. The dialog did answer, so this must
    // surface as an exception and not as the false of a cancelled save.
    FakeDialog fake{.answer = path(u"missing/folder/kit.txt"_s)};
    EXPECT_THROW(test::syncWait(saveRecoveryKit(u"kit"_s, u"base"_s, fake.dialog())),
                 CryptoFileException);
}
