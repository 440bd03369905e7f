/*
 * Checks key derivation and authenticated encryption in SyncCrypto. Derived keys are compared with
 * answers from elsewhere: RFC vectors, OpenSSL results and a live run of the argon2 tool. Sealed
 * boxes carry a fresh nonce and have no fixed answer, so they are judged by their size, by opening
 * them again and by the exception type when opening fails. Some tests go through the asynchronous
 * calls with syncWait, others through the direct ones. A derivation that stops matching these
 * values yields different keys from the same password or data key.
 */
#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/crypto/kdf_params.h"
#include "core/sync/crypto/sync_crypto.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray masterKey(const QString &email, const QString &password)
{
    return test::syncWait(SyncCrypto::deriveMasterKey(email, password));
}

// Argon2id of the reference implementation's command-line tool, with the fixed parameters. The
// tool refuses salts under 8 bytes, so it can only check the longer e-mail addresses.
QByteArray argon2Tool(const QByteArray &password, const QByteArray &salt)
{
    const QString tool = QStandardPaths::findExecutable(u"argon2"_s);
    if (tool.isEmpty()) {
        ADD_FAILURE() << "the argon2 tool is missing (scripts/install-deps.sh installs it)";
        return {};
    }
    QProcess process;
    // The numbers repeat the defaults of KdfParams: 2 passes, 19456 KiB, 1 lane and 32 bytes of
    // output, so a change there must be made here too. With -r the tool prints just the hash as
    // hex, and -v 13 selects version 1.3 of Argon2.
    process.start(tool,
                  {QString::fromUtf8(salt), u"-id"_s, u"-t"_s, u"2"_s, u"-k"_s, u"19456"_s, u"-p"_s,
                   u"1"_s, u"-l"_s, u"32"_s, u"-r"_s, u"-v"_s, u"13"_s});
    process.write(password);
    // The tool reads the password up to the end of its input, so without this it would wait until
    // the 30-second limit. No newline is written, since it would count as part of the password.
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "argon2 failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QByteArray::fromHex(process.readAllStandardOutput().trimmed());
}

// Gives 32 consecutive byte values; keyOf(0) is 0x00 to 0x1f, the input of the known HKDF answers
// below.
QByteArray keyOf(int first)
{
    QByteArray key(32, Qt::Uninitialized);
    for (int i = 0; i < 32; ++i)
        key[i] = char(first + i);
    return key;
}

} // namespace

TEST(SyncCryptoArgon2, MatchesTheRfc9106Argon2idVector)
{
    // Four lanes need at least 8 KiB each, so 32 KiB is the smallest memory Argon2 accepts here.
    // The last two arguments of the call are the secret and the associated data.
    const KdfParams params{.memory = 32, .iterations = 3, .parallelism = 4, .hashLength = 32};
    const QByteArray tag = SyncCrypto::argon2id(QByteArray(32, 0x01), QByteArray(16, 0x02), params,
                                                QByteArray(8, 0x03), QByteArray(12, 0x04));
    EXPECT_EQ(tag.toHex(), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(SyncCryptoArgon2, MasterKeyMatchesTheArgon2ToolOverTheNormalisedEmail)
{
    // Outer spaces and a non-ASCII letter are there on purpose: trimming the password or encoding
    // it other than as UTF-8 would change the hash.
    const QString password = u"  correct horse \u00e9 "_s;
    const QByteArray expected = argon2Tool(password.toUtf8(), "someone@example.com");
    // A failed tool run returns an empty array, so stop here instead of comparing keys with
    // nothing.
    ASSERT_EQ(expected.size(), 32);
    EXPECT_EQ(masterKey(u"someone@example.com"_s, password).toHex(), expected.toHex());
    // The tool got the trimmed, lower-case address as its salt, so a match proves that
    // deriveMasterKey normalises the address before hashing.
    EXPECT_EQ(masterKey(u" \tSomeOne@Example.COM \n"_s, password).toHex(), expected.toHex());
}

TEST(SyncCryptoArgon2, PasswordIsTakenExactlyAsTyped)
{
    const QString email = u"someone@example.com"_s;
    const QByteArray plain = masterKey(email, u"secret"_s);
    // Trimming, as done for the address, would make all three passwords give one key.
    EXPECT_NE(masterKey(email, u" secret"_s), plain);
    EXPECT_NE(masterKey(email, u"secret "_s), plain);
}

TEST(SyncCryptoArgon2, ShortEmailUnderEightBytesStillDerives)
{
    // This address has 6 bytes, which the tool refuses as a salt, so there is no outside answer.
    // The test settles for the length, the normalisation and a different key for a different
    // address.
    const QByteArray key = masterKey(u"A@B.co"_s, u"password"_s);
    EXPECT_EQ(key.size(), 32);
    EXPECT_EQ(key, masterKey(u"a@b.co"_s, u"password"_s));
    EXPECT_NE(key, masterKey(u"a@b.com"_s, u"password"_s));
}

TEST(SyncCryptoKdf, ParamsJsonKeepsItsOrder)
{
    // Compared as text and not as parsed JSON, so the member order and the lack of spaces count as
    // well.
    EXPECT_EQ(KdfParams{}.toJsonText(),
              u"{\"algo\":\"argon2id\",\"memory\":19456,\"iterations\":2,\"parallelism\":1,"
              "\"hashLength\":32}"_s);
}

TEST(SyncCryptoHkdf, EachLabelMatchesItsKnownAnswer)
{
    using Derive = std::function<QCoro::Task<QByteArray>(QByteArray)>;
    // A row ties a derive function to the label it must use. The loop checks the function and
    // plain hkdf with that label against one expected value, so a function that used another label
    // would fail.
    struct Case {
        const char *label;
        Derive derive;
        const char *expected;
    };
    // Expected values from OpenSSL's HKDF (SHA-256, empty salt) over the bytes 0x00..0x1f.
    const Case cases[] = {
        {"orvane-auth-v1", SyncCrypto::deriveAuthHash,
         "b039ae4e1184ceecbbb5d0de076c9bc962bf7d8c8c16fd8a15d33bec32560c68"},
        {"orvane-wrap-v1", SyncCrypto::deriveStretchedKey,
         "e1d2f0f9853060b9eab048769cd1235bc7210878e1b57e5cd622017768f36e9d"},
        {"orvane-recovery-v1", SyncCrypto::deriveRecoveryWrapKey,
         "c8371eedc5fa064caf4914c0ccc6104bd482a49007996b7acf03257b6333d8cf"},
        {"orvane-recovery-auth-v1", SyncCrypto::deriveRecoveryAuthHash,
         "c60b7d5c9377a47e03067ae564560f95099a33a2b2e823bc622cd49f08468de9"},
        {"orvane-sync-v1", SyncCrypto::deriveSek,
         "a593d137a07afa08587ffb4a4ece82c27a1a77034aa8afe22c571f1294c7a806"},
        {"orvane-audio-v1", SyncCrypto::deriveAudioKey,
         "d1f5ed34795230ff83a66b46dcccc9541c4df92c8e2b30f5814bb94f633c59fe"},
        {"orvane-attachment-v1", SyncCrypto::deriveAttachmentKey,
         "a765d7fb37fd796c740b7432fe208e857925c92b0915dea3aa2f9d7940706f0b"},
        {"orvane-settings-v1", SyncCrypto::deriveSettingsKey,
         "37ddb009a4ca492676237abcbbd3ea4f98073897a45aa8e88d338105dd3d60ec"},
    };
    const QByteArray input = keyOf(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(test::syncWait(c.derive(input)).toHex(), QByteArray(c.expected));
        EXPECT_EQ(SyncCrypto::hkdf(input, QString::fromLatin1(c.label)).toHex(),
                  QByteArray(c.expected));
    }
}

TEST(SyncCryptoHkdf, EmptySaltMatchesRfc5869CaseThree)
{
    // Test case 3 of RFC 5869: empty salt and info; the first 32 of its 42 output bytes.
    EXPECT_EQ(SyncCrypto::hkdf(QByteArray(22, 0x0b), u"").toHex(),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
}

TEST(SyncCryptoBox, SizesOfEmptyTextAndDataKey)
{
    const QByteArray key = SyncCrypto::randomKey();
    const QByteArray empty = test::syncWait(SyncCrypto::encrypt(key, {}));
    // An empty text still costs a 12-byte nonce and a 16-byte tag.
    EXPECT_EQ(empty.size(), 28);
    EXPECT_TRUE(test::syncWait(SyncCrypto::decrypt(empty, key)).isEmpty());

    const QByteArray dataKey = SyncCrypto::randomKey();
    const QByteArray sealed = test::syncWait(SyncCrypto::encrypt(key, dataKey));
    // 28 bytes of overhead plus the 32-byte key. 60 is a multiple of three, so Base64 gives
    // exactly 80 characters without padding.
    EXPECT_EQ(sealed.size(), 60);
    EXPECT_EQ(sealed.toBase64().size(), 80);
    EXPECT_EQ(test::syncWait(SyncCrypto::decrypt(sealed, key)), dataKey);
}

TEST(SyncCryptoBox, SameTextTwiceGivesDifferentBoxesThatBothOpen)
{
    const QByteArray key = SyncCrypto::randomKey();
    const QByteArray first = test::syncWait(SyncCrypto::encrypt(key, "same text"));
    const QByteArray second = test::syncWait(SyncCrypto::encrypt(key, "same text"));
    EXPECT_NE(first, second);
    // The first 12 bytes are the nonce. Repeating one under the same key would break AES-GCM style
    // encryption, so it has to differ even for equal text.
    EXPECT_NE(first.left(12), second.left(12));
    EXPECT_EQ(test::syncWait(SyncCrypto::decrypt(first, key)), "same text");
    EXPECT_EQ(test::syncWait(SyncCrypto::decrypt(second, key)), "same text");
}

TEST(SyncCryptoBox, WrongKeyOrAnyAlteredByteFailsAuthentication)
{
    const QByteArray key = SyncCrypto::randomKey();
    // 14 bytes of text make a box of 42: the nonce at 0 to 11, the ciphertext at 12 to 25 and the
    // tag at 26 to 41. The loop's positions 0, 12 and 41 therefore fall in one part each.
    const QByteArray box = SyncCrypto::seal(key, "attack at dawn");
    EXPECT_THROW(test::syncWait(SyncCrypto::decrypt(box, SyncCrypto::randomKey())),
                 CryptoAuthenticationException);
    // One byte each of the nonce, the ciphertext and the tag.
    for (const qsizetype at : {qsizetype(0), qsizetype(12), box.size() - 1}) {
        SCOPED_TRACE(at);
        // Starts from the intact box in each round, so exactly one bit is wrong at a time.
        QByteArray altered = box;
        altered[at] = char(altered[at] ^ 0x01);
        EXPECT_THROW(test::syncWait(SyncCrypto::decrypt(altered, key)),
                     CryptoAuthenticationException);
    }
    // The box was sealed without associated data, so supplying some fails although the key and the
    // bytes are right.
    EXPECT_THROW(SyncCrypto::open(box, key, "associated"), CryptoAuthenticationException);
}

TEST(SyncCryptoBox, SyncKeyCannotOpenASettingsBox)
{
    const QByteArray dataKey = SyncCrypto::randomKey();
    // Both keys come from the same data key and differ only through the derivation label, which is
    // what keeps the two uses apart.
    const QByteArray settingsKey = test::syncWait(SyncCrypto::deriveSettingsKey(dataKey));
    const QByteArray syncKey = test::syncWait(SyncCrypto::deriveSek(dataKey));
    const QByteArray box = SyncCrypto::seal(settingsKey, "{\"theme\":\"dark\"}");
    EXPECT_THROW(SyncCrypto::open(box, syncKey), CryptoAuthenticationException);
}

TEST(SyncCryptoBox, ShortBoxOrBadKeyLengthIsAnArgumentError)
{
    const QByteArray key = SyncCrypto::randomKey();
    // 27 bytes is one short of the nonce and tag alone. Malformed input gets its own exception
    // type, so a caller can tell it from a wrong key or altered data.
    EXPECT_THROW(test::syncWait(SyncCrypto::decrypt(QByteArray(27, 'x'), key)),
                 CryptoArgumentException);
    EXPECT_THROW(SyncCrypto::open({}, key), CryptoArgumentException);
    EXPECT_THROW(SyncCrypto::seal(key.left(16), "x"), CryptoArgumentException);
    // The box has the minimum length, so the 31-byte key is what gets refused.
    EXPECT_THROW(SyncCrypto::open(QByteArray(28, 'x'), key.left(31)), CryptoArgumentException);
}

TEST(SyncCryptoRandom, KeysAreThirtyTwoFreshBytes)
{
    const QByteArray a = SyncCrypto::randomKey();
    const QByteArray b = SyncCrypto::randomKey();
    EXPECT_EQ(a.size(), 32);
    EXPECT_NE(a, b);
}
