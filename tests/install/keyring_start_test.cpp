// The key store at start (scripts/with-keyring.sh, which ./run puts in front of the app), run as a user
// would: on a terminal of its own, or without one, in a home folder of its own and with no Secret
// Service on the session bus, so that the keyring of the session running the tests is never touched.

#include "install_test_support.h"

#include "core/app/app_folders.h"
#include "core/app/secure_store_provider.h"
#include "core/data/key_manager.h"
#include "core/data/note_repository_provider.h"
#include "platform/secure/libsecret_secure_store.h"
#include "support/private_keyring.h"
#include "support/sync_wait.h"
#include "support/ui/qml_harness.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <iostream>

using namespace orvane;
using namespace orvane::test;

namespace {

const QString kScript = QStringLiteral(ORVANE_SOURCE_DIR "/scripts/with-keyring.sh");
const QString kOwnKeyringLine = QStringLiteral("No Secret Service in this session: Orvane uses a keyring of its own");
const QString kWrongPassword = QStringLiteral("The keyring password is wrong.");

// The probe: the part of the app that meets the keyring. It runs as the command of the script, in
// the session the script made, and prints a digest of the database key it got.
void runProbe()
{
    KeyManager keys(std::make_shared<LibsecretSecureStore>());
    const QString key = syncWait(keys.getOrCreateKey());
    ASSERT_EQ(key.size(), 64);
    std::cout << "probe-key="
              << QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16).toStdString()
              << std::endl;
    std::cout << "probe-app-data=" << appDataDir().toStdString() << std::endl;
    std::cout << "probe-xdg-data-home="
              << (qEnvironmentVariableIsSet("XDG_DATA_HOME") ? qgetenv("XDG_DATA_HOME").toStdString() : "(unset)")
              << std::endl;
}

// A line the probe printed ("probe-<name>=<value>"), or empty.
QString probeLine(const QString &output, const QString &name)
{
    const QString start = QStringLiteral("probe-") + name + u'=';
    const qsizetype at = output.indexOf(start);
    if (at < 0)
        return {};
    const qsizetype end = output.indexOf(u'\n', at);
    return output.mid(at + start.size(), end < 0 ? -1 : end - at - start.size()).trimmed();
}

// The digest the probe printed, or empty.
QString probeKey(const QString &output)
{
    const qsizetype at = output.indexOf(QStringLiteral("probe-key="));
    return at < 0 ? QString() : output.mid(at + 10, 16);
}

class KeyringStart : public TempDirTest
{
protected:
    QProcessEnvironment env() const { return isolatedEnvironment(dir()); }
    QString home() const { return path(QStringLiteral("home")); }
    QString appData() const { return home() + QStringLiteral("/.local/share/Quarnby/Orvane"); }
    QString ownKeyring() const { return appData() + QStringLiteral("/keyrings/login.keyring"); }
    QString loginKeyrings() const { return home() + QStringLiteral("/.local/share/keyrings"); }

    // The script with this test's probe as its command, on a terminal.
    std::unique_ptr<TerminalSession> startWithProbe()
    {
        QProcessEnvironment probeEnv = env();
        probeEnv.insert(QString::fromLatin1(kSecureChildVariable), QStringLiteral("probe"));
        auto session = std::make_unique<TerminalSession>(kScript,
            QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + currentTestName()},
            probeEnv);
        EXPECT_TRUE(session->started());
        return session;
    }

    // A first run that makes the keyring with `password` and stores a key; gives the key's digest.
    QString makeKeyring(const QByteArray &password)
    {
        auto session = startWithProbe();
        EXPECT_TRUE(session->waitFor(QStringLiteral("Choose a password for Orvane's keyring: ")))
            << session->output().toStdString();
        session->typeLine(password);
        EXPECT_TRUE(session->waitFor(QStringLiteral("Repeat the password: "))) << session->output().toStdString();
        session->typeLine(password);
        EXPECT_EQ(session->finish(), 0) << session->output().toStdString();
        return probeKey(session->output());
    }

    static QByteArray contents(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(KeyringStart, WithoutADesktopKeyringOrvaneMakesItsOwnInItsDataFolder)
{
    if (isSecureChild("probe"))
        return runProbe();

    auto session = startWithProbe();
    ASSERT_TRUE(session->waitFor(kOwnKeyringLine)) << session->output().toStdString();
    ASSERT_TRUE(session->waitFor(QStringLiteral("Choose a password for Orvane's keyring: ")))
        << session->output().toStdString();
    session->typeLine("first-choice");
    ASSERT_TRUE(session->waitFor(QStringLiteral("Repeat the password: ")));
    session->typeLine("a typing slip");
    ASSERT_TRUE(session->waitFor(QStringLiteral("The passwords do not match.")));
    ASSERT_TRUE(session->waitFor(QStringLiteral("Choose a password for Orvane's keyring: ")));
    session->typeLine("correct horse");
    ASSERT_TRUE(session->waitFor(QStringLiteral("Repeat the password: ")));
    session->typeLine("correct horse");
    ASSERT_EQ(session->finish(), 0) << session->output().toStdString();

    const QString output = session->output();
    const QString firstKey = probeKey(output);
    ASSERT_FALSE(firstKey.isEmpty()) << output.toStdString();
    EXPECT_EQ(probeLine(output, QStringLiteral("app-data")), appData());
    EXPECT_EQ(probeLine(output, QStringLiteral("xdg-data-home")), QStringLiteral("(unset)"))
        << "the keyring's folder reached the app's environment";
    for (const char *typed : {"first-choice", "a typing slip", "correct horse"})
        EXPECT_FALSE(output.contains(QString::fromLatin1(typed))) << "a password was echoed";

    // In the app's own folder, never the user's login keyring.
    EXPECT_TRUE(QFile::exists(ownKeyring()));
    EXPECT_FALSE(QFileInfo::exists(loginKeyrings()));

    // The next run unlocks the same keyring and finds the same key.
    session = startWithProbe();
    ASSERT_TRUE(session->waitFor(QStringLiteral("Password of Orvane's keyring: "))) << session->output().toStdString();
    session->typeLine("correct horse");
    ASSERT_EQ(session->finish(), 0) << session->output().toStdString();
    EXPECT_EQ(probeKey(session->output()), firstKey);
}

TEST_F(KeyringStart, AWrongPasswordIsAskedAgainAndOverwritesNothing)
{
    if (isSecureChild("probe"))
        return runProbe();

    const QString key = makeKeyring("open sesame");
    ASSERT_FALSE(key.isEmpty());
    const QByteArray keyring = contents(ownKeyring());
    ASSERT_FALSE(keyring.isEmpty());

    // Wrong, then right: the app starts with the key it had.
    auto session = startWithProbe();
    ASSERT_TRUE(session->waitFor(QStringLiteral("Password of Orvane's keyring: ")));
    session->typeLine("open says me");
    ASSERT_TRUE(session->waitFor(kWrongPassword)) << session->output().toStdString();
    ASSERT_TRUE(session->waitFor(QStringLiteral("Password of Orvane's keyring: ")));
    session->typeLine("open sesame");
    ASSERT_EQ(session->finish(), 0) << session->output().toStdString();
    EXPECT_EQ(probeKey(session->output()), key);

    // Three wrong ones (an empty answer among them): the app does not start, the keyring is as it was.
    session = startWithProbe();
    for (const QByteArray &guess : {QByteArray("sesame"), QByteArray(), QByteArray("OPEN SESAME")}) {
        ASSERT_TRUE(session->waitFor(QStringLiteral("Password of Orvane's keyring: ")))
            << session->output().toStdString();
        session->typeLine(guess);
        ASSERT_TRUE(session->waitFor(kWrongPassword)) << session->output().toStdString();
    }
    EXPECT_NE(session->finish(), 0);
    EXPECT_TRUE(session->output().contains(QStringLiteral("Orvane's keyring stays locked; the app was not started.")))
        << session->output().toStdString();
    EXPECT_TRUE(probeKey(session->output()).isEmpty()) << "the app ran";
    EXPECT_EQ(contents(ownKeyring()), keyring);
}

TEST_F(KeyringStart, WithoutATerminalTheAppShowsThatItHasNoKeyStoreAndNothingIsCreated)
{
    QProcess run;
    run.setProcessEnvironment(env());
    // A process group of its own: the script, its bus and the app end together.
    run.setChildProcessModifier([] { ::setsid(); });
    run.start(kScript, {QStringLiteral(ORVANE_HOST_EXE)});
    ASSERT_TRUE(run.waitForStarted());
    run.closeWriteChannel();

    // The app's own words, from libapp.so; its window shows them on the store failure page.
    const QString failure = QStringLiteral("Orvane could not open your notes library: Couldn’t read");
    QString errors;
    const bool reported = waitUntil(
        [&] {
            errors += QString::fromUtf8(run.readAllStandardError());
            return errors.contains(failure) || run.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(120));
    const bool stillRunning = run.state() != QProcess::NotRunning;
    if (stillRunning) {
        ::kill(-pid_t(run.processId()), SIGTERM);
        if (!run.waitForFinished(10000))
            ::kill(-pid_t(run.processId()), SIGKILL);
    }
    run.waitForFinished();
    errors += QString::fromUtf8(run.readAllStandardError());

    ASSERT_TRUE(reported) << "no failure reported:\n" << errors.toStdString();
    EXPECT_TRUE(stillRunning) << "the app ended instead of showing the failure:\n" << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("no terminal to ask for the password of Orvane's keyring")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(failure)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("no system keyring (Secret Service) is reachable")))
        << errors.toStdString();

    EXPECT_FALSE(QFileInfo::exists(appData() + QStringLiteral("/keyrings")));
    EXPECT_FALSE(QFileInfo::exists(appData() + QStringLiteral("/orvane.db")));
    EXPECT_FALSE(QFileInfo::exists(loginKeyrings()));
}

TEST_F(KeyringStart, WithoutAKeyStoreTheWindowSaysWhyTheLibraryIsNotOpen)
{
    if (isSecureChild("window")) {
        AppFolders::setRootsForTesting(
            path(QStringLiteral("data")), path(QStringLiteral("support")), path(QStringLiteral("temp")));
        std::vector<Override> overrides;
        overrides.push_back(secureStoreProvider.overrideWithValue(std::make_shared<LibsecretSecureStore>()));
        overrides.push_back(noteRepositoryProvider.overrideWith(&orvane::detail::loadNoteRepository));
        QmlHarness ui(std::move(overrides));
        ASSERT_TRUE(ui.loadRoute(QStringLiteral("/"))) << ui.errors().toStdString();
        QQuickItem *page = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                page = ui.find(QStringLiteral("storeOpenFailure"));
                return page && page->isVisible();
            },
            std::chrono::seconds(30)));
        const QString text = ui.find(QStringLiteral("storeOpenFailureParagraph0"))->property("text").toString();
        EXPECT_TRUE(text.contains(QStringLiteral("no system keyring (Secret Service) is reachable")))
            << text.toStdString();
        EXPECT_FALSE(QFileInfo::exists(appDataDir() + QStringLiteral("/orvane.db")));
        AppFolders::resetRootsForTesting();
        return;
    }
    runWithoutSecretService("window");
}

TEST_F(KeyringStart, ARunningDesktopKeyringIsUsedAsItIs)
{
    if (isSecureChild("probe"))
        return runProbe();
    if (isSecureChild("desktop")) {
        // A session whose keyring runs already, as on a desktop.
        KeyringDaemon daemon;
        ASSERT_TRUE(daemon.waitUntilReady()) << daemon.output().toStdString();
        QProcessEnvironment probeEnv = QProcessEnvironment::systemEnvironment();
        probeEnv.insert(QString::fromLatin1(kSecureChildVariable), QStringLiteral("probe"));
        QProcess run;
        run.setProcessEnvironment(probeEnv);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.start(
            kScript, {QCoreApplication::applicationFilePath(), QStringLiteral("--gtest_filter=") + currentTestName()});
        run.closeWriteChannel();
        ASSERT_TRUE(run.waitForFinished(120000));
        const QString output = QString::fromUtf8(run.readAll());
        ASSERT_EQ(run.exitCode(), 0) << output.toStdString();
        EXPECT_FALSE(output.contains(kOwnKeyringLine)) << output.toStdString();
        EXPECT_EQ(probeLine(output, QStringLiteral("xdg-data-home")), qEnvironmentVariable("XDG_DATA_HOME"));
        EXPECT_FALSE(QFileInfo::exists(probeLine(output, QStringLiteral("app-data")) + QStringLiteral("/keyrings")));

        // The key went to the desktop's keyring.
        LibsecretSecureStore store;
        const auto stored = syncWait(store.read(KeyManager::keyEntry()));
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(QCryptographicHash::hash(stored->toUtf8(), QCryptographicHash::Sha256).toHex().left(16),
            probeKey(output).toLatin1());
        return;
    }
    runInPrivateKeyringSession("desktop");
}

} // namespace
