/*
 * Covers the chain that decides whether a downloaded model may be used: the manifest's signature
 * is checked over its exact bytes, the JSON is parsed, and the file's SHA-256 is compared with the
 * manifest entry. The first tests feed ModelVerifier bytes directly, with keys generated for the
 * run. The later ones publish manifest and signature on a local server, so that fetching, caching
 * and the deletion of refused files take part too. Tests tell failures apart by exception type
 * and, for integrity errors, by the full message.
 */
#include "core/pipeline/model_exceptions.h"
#include "core/pipeline/model_manifest.h"
#include "core/pipeline/model_store.h"
#include "core/pipeline/model_verifier.h"
#include "model_store_server.h"
#include "signing_key.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;

namespace {

// SHA-256 of "abc".
constexpr auto kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Builds compact JSON such as {"version":3,"artifacts":{"m.bin":"00"}}. Other tests rely on there
// being no space after the colon, because they replace ":{" to get different bytes with the same
// meaning. Nothing is escaped, so the arguments must not contain quotes or backslashes.
QByteArray manifestFor(const QString &fileName, const QString &digest)
{
    return QStringLiteral(R"({"version":3,"artifacts":{"%1":"%2"}})")
        .arg(fileName, digest)
        .toUtf8();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Returns a marker text when nothing is thrown, so a missing exception shows up as a readable
// mismatch. An exception of another type is not caught here and fails the test.
template<typename Exception, typename Call>
QString messageOf(Call call)
{
    try {
        call();
    } catch (const Exception &e) {
        return e.message();
    }
    return u"(no error)"_s;
}

} // namespace

TEST(ModelManifest, AcceptedSignaturesAndDigestForms)
{
    test::SigningKey key;
    // The digest goes in as upper case and is expected back in lower case, so the manifest
    // normalizes it while parsing. The signature covers the bytes as written, before that change.
    const QByteArray manifest = manifestFor(u"m.bin"_s, QString::fromLatin1(kAbcDigest).toUpper());
    const QByteArray signature = key.sign(manifest);
    const ModelVerifier verifier(key.publicKey());

    // The signature travels as Base64 text, and line ends or blanks around it must not matter.
    for (const QByteArray &sig : {signature, signature + "\n", " \r\n" + signature + "\r\n"}) {
        const ModelManifest parsed = verifier.parseVerified(manifest, sig);
        EXPECT_EQ(parsed.digestFor(u"m.bin"_s), QString::fromLatin1(kAbcDigest));
        EXPECT_EQ(parsed.digests().size(), 1);
    }
}

TEST(ModelManifest, RejectsBytesOtherThanTheSignedOnes)
{
    test::SigningKey key;
    test::SigningKey otherKey;
    const QByteArray manifest = manifestFor(u"m.bin"_s, QString::fromLatin1(kAbcDigest));
    // Turns "artifacts":{ into "artifacts": { and nothing else. The JSON means the same, so this
    // row fails only if the signature is checked over the raw bytes and not over a parsed or
    // rewritten form.
    const QByteArray spaced = QByteArray(manifest).replace(":{", ": {");
    const QString invalid = u"Model manifest signature is invalid — refusing to trust it."_s;

    // An empty publicKey selects the default-constructed verifier, whose built-in key does not
    // match the key generated here. The short signature keeps 20 characters, which is still
    // well-formed Base64 for 15 bytes, so it must count as an invalid signature and not as a
    // format error.
    const struct {
        const char *what;
        QByteArray manifest;
        QByteArray signature;
        QByteArray publicKey;
    } cases[] = {
        {"one extra space", spaced, key.sign(manifest), key.publicKey()},
        {"another key", manifest, otherKey.sign(manifest), key.publicKey()},
        {"the compiled-in key", manifest, key.sign(manifest), {}},
        {"a short signature", manifest, key.sign(manifest).left(20), key.publicKey()},
    };
    for (const auto &c : cases) {
        const ModelVerifier verifier =
            c.publicKey.isEmpty() ? ModelVerifier() : ModelVerifier(c.publicKey);
        const QString message = messageOf<ModelIntegrityException>(
            [&] { verifier.parseVerified(c.manifest, c.signature); });
        EXPECT_EQ(message, invalid) << c.what;
    }
}

TEST(ModelManifest, MalformedInputIsAFormatError)
{
    test::SigningKey key;
    const ModelVerifier verifier(key.publicKey());
    // Signs even broken manifests, because the signature is checked before parsing. Unsigned ones
    // would stop there with an integrity error and never reach the JSON checks.
    const auto signedPair = [&](const QByteArray &manifest) {
        return std::pair{manifest, key.sign(manifest)};
    };
    // The first two rows fail while the signature text is decoded, so their manifest does not
    // matter. In the third, the byte C3 opens a two-byte UTF-8 sequence that the following quote
    // cannot complete.
    const struct {
        const char *what;
        std::pair<QByteArray, QByteArray> input;
    } cases[] = {
        {"signature not UTF-8", {"{}", "\xff\xfe"}},
        {"signature not Base64", {"{}", "not*base64"}},
        {"manifest not UTF-8", signedPair("{\"artifacts\":{\"\xc3\":\"00\"}}")},
        {"manifest not JSON", signedPair("artifacts")},
        {"manifest not an object", signedPair("[]")},
        {"artifacts missing", signedPair("{\"files\":{}}")},
        {"artifacts not an object", signedPair("{\"artifacts\":[]}")},
        {"digest not text", signedPair("{\"artifacts\":{\"m.bin\":7}}")},
    };
    for (const auto &c : cases) {
        EXPECT_THROW(verifier.parseVerified(c.input.first, c.input.second), ManifestFormatException)
            << c.what;
    }
}

TEST(ModelManifest, AFileWithoutAnEntryIsRefusedByName)
{
    const ModelManifest manifest({{u"a.bin"_s, u"00"_s}});
    EXPECT_EQ(messageOf<ModelIntegrityException>([&] { manifest.digestFor(u"b.bin"_s); }),
              u"No manifest entry for \"b.bin\" — refusing to load an unverified artifact."_s);
}

TEST(ModelManifest, IntegrityExceptionTextForm)
{
    EXPECT_EQ(ModelIntegrityException(u"x"_s).toString(), u"ModelIntegrityException: x"_s);
}

TEST(ModelManifest, HexUsesLowerCaseDigitsHighFirst)
{
    // The byte 0a must keep its leading zero, and 0a next to a0 would expose swapped halves.
    EXPECT_EQ(hex(QByteArray::fromHex("00ff0aa0")), u"00ff0aa0"_s);
}

using ModelManifestFiles = test::TempDirTest;

TEST_F(ModelManifestFiles, FileDigestsAreComparedIgnoringCase)
{
    writeFile(path(u"m.bin"_s), "abc");
    EXPECT_EQ(test::syncWait(sha256File(path(u"m.bin"_s))), QString::fromLatin1(kAbcDigest));
    // A match has no result to check: returning without an exception is the success.
    test::syncWait(verifyModelFile(path(u"m.bin"_s), QString::fromLatin1(kAbcDigest).toUpper()));

    // The wrong digest has the full 64 digits, so it is the value that is refused and not the
    // length.
    const QString wrong = QString(64, u'0');
    EXPECT_EQ(messageOf<ModelIntegrityException>(
                  [&] { test::syncWait(verifyModelFile(path(u"m.bin"_s), wrong)); }),
              u"Integrity check failed for \""_s + path(u"m.bin"_s) + u"\": expected "_s + wrong
                  + u", got "_s + QString::fromLatin1(kAbcDigest) + u"."_s);
    EXPECT_THROW(test::syncWait(sha256File(path(u"absent.bin"_s))), ModelFileException);
}

namespace {

// Serves a manifest and its signature to a ModelVerifier that trusts this fixture's own key. Each
// test starts with a file "m.bin" whose content is "abc", so kAbcDigest is its right digest.
class ModelManifestStore : public test::TempDirTest
{
protected:
    void SetUp() override
    {
        // The base class goes first because file() lies in the folder it sets up.
        TempDirTest::SetUp();
        writeFile(file(), "abc");
    }

    // Takes the signature separately so that a test can publish one that belongs to other bytes.
    void publish(const QByteArray &manifest, const QByteArray &signature)
    {
        m_server.set(u"/models/manifest.json"_s, {.body = manifest});
        m_server.set(u"/models/manifest.json.sig"_s, {.body = signature});
    }
    void publishSigned(const QByteArray &manifest) { publish(manifest, m_key.sign(manifest)); }

    QString file() const { return path(u"m.bin"_s); }
    /// The message of a verification by a verifier that has no manifest cached yet.
    QString verifyError()
    {
        // A verifier keeps the manifest it has loaded, so reusing one would judge a later case by
        // an earlier case's manifest.
        ModelVerifier fresh(m_key.publicKey());
        return messageOf<ModelIntegrityException>(
            [&] { test::syncWait(fresh.verifyDownloadedArtifact(file(), u"m.bin"_s)); });
    }

    test::ModelStoreServer m_server;
    // Members are initialized in the order of declaration: the server must exist before its
    // address is used here, and the key before the verifier that takes its public half.
    ModelStoreBaseUrlOverride m_store{m_server.baseUrl()};
    test::SigningKey m_key;
    ModelVerifier m_verifier{m_key.publicKey()};
};

} // namespace

TEST_F(ModelManifestStore, AMatchingFileVerifiesAndStays)
{
    publishSigned(manifestFor(u"m.bin"_s, QString::fromLatin1(kAbcDigest).toUpper()));
    test::syncWait(m_verifier.verifyDownloadedArtifact(file(), u"m.bin"_s));
    EXPECT_TRUE(QFile::exists(file()));
}

TEST_F(ModelManifestStore, EveryFailureDeletesTheFile)
{
    const QByteArray good = manifestFor(u"m.bin"_s, QString::fromLatin1(kAbcDigest));
    // The publish steps are stored as functions because each one overwrites the server's replies
    // and has to run just before its own check. The last row replaces the manifest alone; the
    // signature of the row before stays published, and the error still names the manifest.
    const struct {
        const char *what;
        std::function<void()> publish;
        QString message;
    } cases[] = {
        {"no entry", [&] { publishSigned(manifestFor(u"other.bin"_s, u"00"_s)); },
         u"No manifest entry for \"m.bin\" — refusing to load an unverified artifact."_s},
        {"bad signature", [&] { publish(QByteArray(good).replace(":{", ": {"), m_key.sign(good)); },
         u"Model manifest signature is invalid — refusing to trust it."_s},
        {"digest mismatch", [&] { publishSigned(manifestFor(u"m.bin"_s, QString(64, u'0'))); },
         u"Integrity check failed for \""_s + file() + u"\": expected "_s + QString(64, u'0')
             + u", got "_s + QString::fromLatin1(kAbcDigest) + u"."_s},
        {"manifest missing", [&] { m_server.set(u"/models/manifest.json"_s, {.status = 404}); },
         u"Manifest fetch failed (HTTP 404) for "_s + m_server.baseUrl()
             + u"/models/manifest.json."_s},
    };
    for (const auto &c : cases) {
        // The case before has deleted the file, so it is written again; otherwise the final check
        // would pass without proving anything.
        writeFile(file(), "abc");
        c.publish();
        EXPECT_EQ(verifyError(), c.message) << c.what;
        EXPECT_FALSE(QFile::exists(file())) << c.what;
    }
}

TEST_F(ModelManifestStore, ALoadedManifestServesTheWholeRun)
{
    publishSigned(manifestFor(u"m.bin"_s, QString::fromLatin1(kAbcDigest)));
    test::syncWait(m_verifier.load());
    // This second manifest would refuse the file, so the verification below passes only if the
    // first one is still in use. The hit count confirms that there was no second fetch.
    publishSigned(manifestFor(u"m.bin"_s, QString(64, u'0')));

    test::syncWait(m_verifier.verifyDownloadedArtifact(file(), u"m.bin"_s));
    EXPECT_TRUE(QFile::exists(file()));
    EXPECT_EQ(m_server.hits(u"/models/manifest.json"_s), 1);
}

TEST_F(ModelManifestStore, AFailedFetchIsRetriedByTheNextLoad)
{
    m_server.set(u"/models/manifest.json"_s, {.status = 503});
    EXPECT_THROW(test::syncWait(m_verifier.load()), ModelIntegrityException);

    publishSigned(manifestFor(u"m.bin"_s, QString::fromLatin1(kAbcDigest)));
    EXPECT_EQ(test::syncWait(m_verifier.load()).digestFor(u"m.bin"_s),
              QString::fromLatin1(kAbcDigest));
    // One hit for the failed fetch and one for the retry: the failure itself is not cached.
    EXPECT_EQ(m_server.hits(u"/models/manifest.json"_s), 2);
}
