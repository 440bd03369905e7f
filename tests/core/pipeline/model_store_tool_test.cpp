/*
 * Runs the model store command-line tool as a separate process and judges it by its exit code, its
 * output and the files it writes. The main test then serves the published folder over HTTP and
 * lets the application's download and verifier code read it, so both sides must agree on key form,
 * manifest layout and digests. Publishing needs a key file made by keygen, so the tests run keygen
 * first.
 */
#include "core/pipeline/model_download.h"
#include "core/pipeline/model_exceptions.h"
#include "core/pipeline/model_store.h"
#include "core/pipeline/model_verifier.h"

#include "support/media_tools.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <thread>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::syncWait;

namespace {

struct ToolRun {
    // -1 stands for a run that gave no normal exit code.
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to 60 seconds. A tool that cannot start or does not finish in time yields the default
// result with empty output; one that crashes also gets -1 but keeps the output it wrote.
ToolRun runModelStoreTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(ORVANE_MODEL_STORE_TOOL), arguments);
    if (!tool.waitForFinished(60000))
        return {};
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1,
            QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

// Any static HTTP server will do: this one serves a folder on 127.0.0.1.
class StaticServer
{
public:
    explicit StaticServer(const QString &root)
    {
        // Files are read from the folder when they are requested, so a change made after the
        // server started reaches the next download.
        m_server.set_mount_point("/", root.toStdString());
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~StaticServer()
    {
        m_server.stop();
        m_thread.join();
    }
    QString baseUrl() const { return u"http://127.0.0.1:%1"_s.arg(m_port); }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// The paths are only names: a test that needs the folders creates them with mkpath(), and one test
// relies on a folder being absent.
class ModelStoreTool : public orvane::test::TempDirTest
{
protected:
    QString store() const { return path(u"store"_s); }
    QString models() const { return path(u"store/models"_s); }
};

} // namespace

TEST_F(ModelStoreTool, KeygenWritesAPrivateKeyOnceAndPrintsTheRawPublicKey)
{
    const QString key = path(u"store.key"_s);
    const ToolRun made = runModelStoreTool({u"keygen"_s, u"--out"_s, key});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    // The flag makes decoding fail on stray characters instead of skipping them, so the output
    // must be the key and nothing else apart from surrounding white space.
    const auto publicKey = QByteArray::fromBase64Encoding(made.out.trimmed().toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    ASSERT_TRUE(publicKey);
    EXPECT_EQ(publicKey.decoded.size(), 32);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(key).constData(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // An existing key is never replaced.
    const QByteArray before = orvane::test::readFile(key);
    EXPECT_NE(runModelStoreTool({u"keygen"_s, u"--out"_s, key}).exitCode, 0);
    EXPECT_EQ(orvane::test::readFile(key), before);
}

// Goes through the whole path from key to verified download, then changes one file behind the
// manifest's back to show that the signed digest catches it.
TEST_F(ModelStoreTool, APublishedStoreServesFilesThatVerifyAndRefusesOneChangedAfterwards)
{
    const QString key = path(u"store.key"_s);
    const ToolRun made = runModelStoreTool({u"keygen"_s, u"--out"_s, key});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    const QByteArray publicKey = QByteArray::fromBase64(made.out.trimmed().toLatin1());

    QDir().mkpath(models() + u"/nested"_s);
    const QByteArray speech(200 * 1024, 's');
    orvane::test::writeFile(models() + u"/ggml-base.bin"_s, speech);
    orvane::test::writeFile(models() + u"/gemma-4-E2B-it.gguf"_s, "GGUF language");
    // Neither this file nor the old manifest may appear among the artifacts: only files directly
    // in the models folder are listed, and the manifest does not list itself.
    orvane::test::writeFile(models() + u"/nested/ignored.bin"_s, "not at the top");
    orvane::test::writeFile(models() + u"/manifest.json"_s, "an older manifest");
    const ToolRun published = runModelStoreTool({u"publish"_s, store(), u"--key"_s, key});
    ASSERT_EQ(published.exitCode, 0) << published.err.toStdString();

    const auto manifest = nlohmann::json::parse(orvane::test::readFile(models() + u"/manifest.json"_s).toStdString());
    const nlohmann::json expected = {
        {"ggml-base.bin", QCryptographicHash::hash(speech, QCryptographicHash::Sha256).toHex().toStdString()},
        {"gemma-4-E2B-it.gguf",
         QCryptographicHash::hash("GGUF language", QCryptographicHash::Sha256).toHex().toStdString()}};
    // The comparison ignores the order of the names but not extra entries, so an unexpected file
    // in the manifest fails it.
    EXPECT_EQ(manifest.at("artifacts"), expected);

    const StaticServer server(store());
    const ModelStoreBaseUrlOverride base(server.baseUrl());
    ModelVerifier verifier(publicKey);
    // The downloads folder is not created here, so streamDownload has to make it.
    const QString kept = path(u"downloads/ggml-base.bin"_s);
    syncWait(streamDownload(kept, {}, modelFileUrl(u"ggml-base.bin"_s)));
    syncWait(verifier.verifyDownloadedArtifact(kept, u"ggml-base.bin"_s));
    EXPECT_EQ(orvane::test::readFile(kept), speech);

    // A file changed in the store after publishing no longer matches the signed digest.
    orvane::test::writeFile(models() + u"/gemma-4-E2B-it.gguf"_s, "GGUF tampered");
    const QString refused = path(u"downloads/gemma-4-E2B-it.gguf"_s);
    syncWait(streamDownload(refused, {}, modelFileUrl(u"gemma-4-E2B-it.gguf"_s)));
    EXPECT_THROW(syncWait(verifier.verifyDownloadedArtifact(refused, u"gemma-4-E2B-it.gguf"_s)),
                 ModelIntegrityException);
    // The download itself succeeded, so it is the verifier that removed the refused file.
    EXPECT_FALSE(QFileInfo::exists(refused));
}

// Tries the two mistakes one at a time: a good key with a missing folder, then an existing folder
// with a file that is not a key.
TEST_F(ModelStoreTool, PublishWithoutAModelsFolderOrAKeyFails)
{
    const QString key = path(u"store.key"_s);
    ASSERT_EQ(runModelStoreTool({u"keygen"_s, u"--out"_s, key}).exitCode, 0);
    EXPECT_NE(runModelStoreTool({u"publish"_s, path(u"nowhere"_s), u"--key"_s, key}).exitCode, 0);
    QDir().mkpath(models());
    orvane::test::writeFile(path(u"not-a-key"_s), "plain text");
    const ToolRun badKey = runModelStoreTool({u"publish"_s, store(), u"--key"_s, path(u"not-a-key"_s)});
    EXPECT_NE(badKey.exitCode, 0);
    // The key has to be accepted before anything is written, so a failed run leaves no unsigned
    // manifest in the store.
    EXPECT_FALSE(QFileInfo::exists(models() + u"/manifest.json"_s));
}
