/*
 * Runs a throw-away PulseAudio daemon with a FIFO as its microphone, and prepares the environment
 * that lets a child test process record from it. start() lays out the folders and the client
 * configuration, launches the daemon, polls it through pactl() until the pipe source shows up,
 * then makes that source the default. childEnvironment() hands the child the socket address and
 * the FIFO path, so it belongs after a successful start(). In the child, isChild() and feedTone()
 * read those variables back and need no server object.
 */
#include "support/pulse_audio_server.h"

#include "support/media_tools.h"
#include "support/sync_wait.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace orvane::test {

namespace {

// Set by childEnvironment() and read back by isChild(), which tests for presence and ignores the
// value.
constexpr char kChildVariable[] = "ORVANE_PULSE_CHILD";
constexpr char kFifoVariable[] = "ORVANE_PULSE_FIFO";

} // namespace

bool PulseAudioServer::installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
}

bool PulseAudioServer::isChild()
{
    return qEnvironmentVariableIsSet(kChildVariable);
}

QString PulseAudioServer::feedTone(double seconds)
{
    const QString fifo = qEnvironmentVariable(kFifoVariable);
    if (fifo.isEmpty())
        return QStringLiteral("not in a child of a PulseAudioServer");
    // Raw samples carry no header, so these flags have to agree with the format given to
    // module-pipe-source in start(). One second is 16000 samples of 2 bytes, so 32000 bytes go
    // through the FIFO.
    return runTool(QStringLiteral("sox"),
                   {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(kSampleRate), QStringLiteral("-c"),
                    QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"), QStringLiteral("-e"),
                    QStringLiteral("signed"), QStringLiteral("-t"), QStringLiteral("raw"), fifo,
                    QStringLiteral("synth"), QString::number(seconds), QStringLiteral("sine"), QStringLiteral("440")});
}

PulseAudioServer::~PulseAudioServer()
{
    // Covers a start() that was never called or failed early, and a daemon that has already exited
    // by itself.
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(5000)) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

QString PulseAudioServer::serverAddress() const
{
    // Has to name the same socket as the module-native-protocol-unix argument in start(): a folder
    // /tmp/x gives unix:/tmp/x/run/native.
    return QStringLiteral("unix:") + m_dir.filePath(QStringLiteral("run/native"));
}

QString PulseAudioServer::logPath() const
{
    return m_dir.filePath(QStringLiteral("daemon.log"));
}

QString PulseAudioServer::fifoPath() const
{
    return m_dir.filePath(QStringLiteral("mic.fifo"));
}

QString PulseAudioServer::start()
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder: ") + m_dir.errorString();
    const QString runtimeDir = m_dir.filePath(QStringLiteral("run"));
    if (!QDir().mkpath(runtimeDir) || !QDir().mkpath(m_dir.filePath(QStringLiteral("config"))))
        return QStringLiteral("cannot create the daemon's folders");
    // The XDG base directory specification wants the runtime folder accessible to its owner alone.
    QFile::setPermissions(runtimeDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile clientConfig(m_dir.filePath(QStringLiteral("client.conf")));
    // Without this setting a client that cannot connect may launch a daemon of its own, and the
    // test would talk to the wrong one.
    if (!clientConfig.open(QIODevice::WriteOnly) || clientConfig.write("autospawn = no\n") < 0)
        return QStringLiteral("cannot write the client configuration");
    // Closing flushes the text to disk before the first pactl run reads it.
    clientConfig.close();

    // Everything the daemon reads or writes stays in the temporary folder; without a session bus
    // it registers nowhere, so parallel tests with daemons of their own never meet.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtimeDir + QStringLiteral("/pulse"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_daemon.setProcessEnvironment(env);
    // A file, not a pipe: nobody reads a pipe while the test waits for its child, and a daemon
    // blocked on a full pipe would stall the sound.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    // The daemon logs to stderr, which lands in this file because the channels are merged.
    // Redirection and environment take effect at launch, so both are set before start().
    m_daemon.setStandardOutputFile(logPath());
    // The first arg() call fills %1 and %2 together, the next two fill %3 and %4. The description
    // contains spaces, hence the nested quotes around it.
    m_daemon.start(
        QStringLiteral("pulseaudio"),
        {
            QStringLiteral("--daemonize=no"),
            QStringLiteral("-n"), // no default script: only the modules below
            QStringLiteral("--exit-idle-time=20"),
            QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--system=no"),
            QStringLiteral("--realtime=no"),
            QStringLiteral("--high-priority=no"),
            QStringLiteral("--disable-shm=yes"),
            QStringLiteral("--log-target=stderr"),
            QStringLiteral("-L"),
            QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=%1")
                .arg(m_dir.filePath(QStringLiteral("run/native"))),
            QStringLiteral("-L"),
            QStringLiteral("module-null-sink sink_name=orvane_null"),
            QStringLiteral("-L"),
            QStringLiteral("module-pipe-source file=%1 source_name=%2 format=s16le rate=%3 channels=1 "
                           "source_properties='device.description=\"%4\"'")
                .arg(fifoPath(), sourceName())
                .arg(kSampleRate)
                .arg(sourceDescription()),
        });
    // This proves no more than that the process was launched; its modules may still be loading,
    // which is why the source list is polled next.
    if (!m_daemon.waitForStarted(10000))
        return QStringLiteral("pulseaudio did not start: ") + m_daemon.errorString();

    QString sources;
    // The state is checked first, so a daemon that has exited is not queried again. The source
    // name is searched for only after pactl has succeeded, when `sources` holds a complete
    // listing.
    const bool ready = waitUntil(
        [&] {
            return m_daemon.state() == QProcess::Running
                && pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")}, &sources)
                       .isEmpty()
                && sources.contains(sourceName());
        },
        std::chrono::seconds(15));
    if (!ready)
        return QStringLiteral("pulseaudio did not come up:\n") + QString::fromLocal8Bit(readFile(logPath()));
    // The null sink's monitor came first and would otherwise be the default input.
    const QString failure = pactl({QStringLiteral("set-default-source"), sourceName()});
    if (!failure.isEmpty())
        return failure;
    return {};
}

QProcessEnvironment PulseAudioServer::childEnvironment() const
{
    // The paths repeat those of start(), which also writes the client.conf named here.
    // PULSE_SERVER points the client library straight at the private socket.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
    env.insert(QString::fromLatin1(kFifoVariable), fifoPath());
    env.insert(QStringLiteral("PULSE_SERVER"), serverAddress());
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), m_dir.filePath(QStringLiteral("client.conf")));
    // The client library keeps a cookie and a runtime link under the home folder; those stay here.
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    return env;
}

QString PulseAudioServer::pactl(const QStringList &arguments, QString *output) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_CLIENTCONFIG"), m_dir.filePath(QStringLiteral("client.conf")));
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + serverAddress()} + arguments);
    // waitForFinished() is also false when pactl could not be launched, so that case returns the
    // same message.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
        return QStringLiteral("pactl did not finish");
    }
    const QString text = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Filled even when pactl fails, so callers go by the returned text before they use the output.
    if (output)
        *output = text;
    // The exit code means something only after a normal exit, so a crash is tested for first.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("pactl failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

} // namespace orvane::test
