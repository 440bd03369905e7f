/*
 * Runs streamDownload against a local HTTP server whose replies can be split, delayed, held back
 * or cut off, and checks what is left on disk. The rule behind these tests is that the destination
 * changes only when a transfer completes, and that no ".part" file remains after success, error or
 * cancel. Two further tests need no server: one covers the choice of the language model folder,
 * the other the one-time removal of an old model folder.
 */
#include "core/pipeline/legacy_model_cleanup.h"
#include "core/pipeline/model_download.h"
#include "core/pipeline/model_exceptions.h"
#include "core/pipeline/model_paths.h"
#include "model_store_server.h"
#include "platform/prefs/in_memory_preferences.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <vector>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;

namespace {

// The bytes start uninitialized, so the loop has to fill each one. The alphabet repeats, so
// body(28) ends in "ab", and a lost or swapped piece shows in a comparison unless the shift is a
// multiple of 26.
QByteArray body(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// A failed ASSERT returns from this helper only, so the calling test records the failure and runs
// on. The data reaches the disk when the QFile is destroyed at the end.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, just like an empty file, so tests that care about
// absence ask QFile::exists as well.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ModelDownload : public test::TempDirTest
{
protected:
    QString url(const QString &file) const { return m_server.baseUrl() + u"/models/"_s + file; }

    test::ModelStoreServer m_server;
};

} // namespace

TEST_F(ModelDownload, ReplacesAnEarlierFileAndReportsProgressUpToOne)
{
    const QByteArray model = body(6 * 1024 * 1024);
    m_server.set(u"/models/a.bin"_s, {.body = model, .pieces = 4, .pieceDelayMs = 20});
    const QString destination = path(u"models/a.bin"_s);
    ASSERT_TRUE(QDir().mkpath(path(u"models"_s)));
    // The earlier file is empty, so the download must replace what is there and not take its
    // presence as a finished model.
    writeFile(destination, {});

    std::vector<double> progress;
    test::syncWait(streamDownload(destination, [&](double f) { progress.push_back(f); },
                                  url(u"a.bin"_s)));

    EXPECT_EQ(readFile(destination), model);
    EXPECT_FALSE(QFile::exists(destination + u".part"_s));
    ASSERT_GE(progress.size(), 2u);
    // Sorted allows equal neighbours: progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
}

TEST_F(ModelDownload, WithoutContentLengthOnlyTheFinalOneIsReported)
{
    const QByteArray model = body(10000);
    m_server.set(u"/models/a.bin"_s,
                 {.body = model, .contentLength = false, .pieces = 3, .pieceDelayMs = 20});
    // The test does not create nested/folder, so the download has to make the missing parents
    // itself.
    const QString destination = path(u"nested/folder/a.bin"_s);

    std::vector<double> progress;
    test::syncWait(streamDownload(destination, [&](double f) { progress.push_back(f); },
                                  url(u"a.bin"_s)));

    EXPECT_EQ(readFile(destination), model);
    // Without a total size no fraction can be worked out, so the pieces go unreported and the list
    // holds just the closing 1.0.
    EXPECT_EQ(progress, std::vector<double>({1.0}));
}

TEST_F(ModelDownload, AnErrorStatusFailsWithItAndLeavesNoFile)
{
    const QString destination = path(u"models/missing.bin"_s);
    try {
        test::syncWait(streamDownload(destination, {}, url(u"missing.bin"_s)));
        // FAIL records the failure and returns without throwing, so the catch below does not
        // swallow it.
        FAIL() << "a 404 must fail the download";
    } catch (const ModelStoreException &e) {
        EXPECT_EQ(e.message(), u"Download failed (HTTP 404) for "_s + url(u"missing.bin"_s));
        EXPECT_EQ(e.httpStatus(), 404);
    }
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_FALSE(QFile::exists(destination + u".part"_s));
}

TEST_F(ModelDownload, CancellingMidwayKeepsTheEarlierFileAndLeavesNoPart)
{
    // The store holds the rest of the body until the first piece has been reported, so the cancel
    // always comes while the transfer is under way.
    m_server.set(u"/models/a.bin"_s, {.body = body(60000), .pieces = 6, .holdBeforePiece = 1});
    const QString destination = path(u"a.bin"_s);
    writeFile(destination, "old model");

    DownloadCancelToken token;
    int reports = 0;
    // The token is cancelled before the server is released. In the other order the remaining
    // pieces could arrive ahead of the cancel and be reported or even complete the file.
    const auto cancelAfterFirstChunk = [&](double) {
        if (++reports == 1) {
            token.cancel();
            m_server.release(u"/models/a.bin"_s);
        }
    };
    try {
        test::syncWait(streamDownload(destination, cancelAfterFirstChunk, url(u"a.bin"_s), token));
        FAIL() << "the download must stop";
    } catch (const DownloadCancelledException &e) {
        EXPECT_EQ(e.message(), u"User cancelled"_s);
    }
    EXPECT_EQ(reports, 1) << "nothing is reported after the cancel";
    EXPECT_EQ(readFile(destination), "old model");
    EXPECT_FALSE(QFile::exists(destination + u".part"_s));
}

TEST_F(ModelDownload, AnAlreadyCancelledTokenSendsNoRequest)
{
    m_server.set(u"/models/a.bin"_s, {.body = body(10)});
    DownloadCancelToken token;
    token.cancel();
    EXPECT_THROW(test::syncWait(streamDownload(path(u"a.bin"_s), {}, url(u"a.bin"_s), token)),
                 DownloadCancelledException);
    // The server has a body ready for this path, so zero hits means that the token was checked
    // before any request went out.
    EXPECT_EQ(m_server.hits(u"/models/a.bin"_s), 0);
}

TEST_F(ModelDownload, ABrokenTransferFailsAndLeavesNoPart)
{
    m_server.set(u"/models/a.bin"_s,
                 {.body = body(40000), .pieces = 4, .pieceDelayMs = 20, .breakAfterPieces = 2});
    const QString destination = path(u"a.bin"_s);
    EXPECT_THROW(test::syncWait(streamDownload(destination, {}, url(u"a.bin"_s))),
                 ModelStoreException);
    EXPECT_FALSE(QFile::exists(destination));
    EXPECT_FALSE(QFile::exists(destination + u".part"_s));
}

TEST(ModelDownloadFolders, TheLanguageModelFolderFallsBackFromLocalDataToProfileToSupport)
{
    // The first root that is not empty wins, and each row blanks one more of them. The profile
    // root differs from the other two in that .local/share is put between it and the folder name.
    const struct {
        LlmFolderRoots roots;
        QString dir;
    } cases[] = {
        {{u"/local"_s, u"/home/u"_s, u"/support"_s}, u"/local/litert_lm"_s},
        {{{}, u"/home/u"_s, u"/support"_s}, u"/home/u/.local/share/litert_lm"_s},
        {{{}, {}, u"/support"_s}, u"/support/litert_lm"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(desktopLlmDir(c.roots), c.dir);
        EXPECT_EQ(desktopLlmPath(u"m.litertlm"_s, c.roots), c.dir + u"/m.litertlm"_s);
    }
}

using ModelDownloadLegacy = test::TempDirTest;

TEST_F(ModelDownloadLegacy, TheLegacyFolderIsRemovedOnlyOnce)
{
    const QString legacy = path(u"streaming_models"_s);
    ASSERT_TRUE(QDir().mkpath(legacy + u"/inner"_s));
    // A file in a subfolder makes the cleanup remove a whole tree, since removing an empty
    // directory would not be enough.
    writeFile(legacy + u"/inner/model.bin"_s, "x");
    InMemoryPreferences preferences;

    test::syncWait(cleanUpLegacyStreamingModels(preferences, dir()));
    EXPECT_FALSE(QFile::exists(legacy));
    EXPECT_EQ(preferences.getBool(QString::fromUtf16(kLegacyStreamingModelsRemovedKey)), true);

    // The folder is made again while the stored flag is set. The second call must go by the flag
    // and leave the folder alone, whatever created it.
    ASSERT_TRUE(QDir().mkpath(legacy));
    test::syncWait(cleanUpLegacyStreamingModels(preferences, dir()));
    EXPECT_TRUE(QFile::exists(legacy));
}
