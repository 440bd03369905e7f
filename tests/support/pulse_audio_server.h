#pragma once

// A private PulseAudio daemon for tests that record through the real sound server: its own home,
// runtime and config folders, a null sink (the output nothing listens to) and a pipe source, a
// microphone whose samples are whatever is written into a FIFO. It needs no running sound
// server, no D-Bus session and no login; it runs as root too. The daemon is stopped by its
// process id when the object goes, and exits by itself shortly after its last client left should
// the test process die first.
//
// Qt's sound-server connection is made once per process, so the test records in a child
// process started with the daemon's client variables:
//
//   TEST(Suite, Name)
//   {
//       if (PulseAudioServer::isChild()) { ... record; PulseAudioServer::feedTone(1.0) ...; return; }
//       if (!PulseAudioServer::installed()) GTEST_SKIP() << "pulseaudio is not installed";
//       PulseAudioServer server;
//       ASSERT_EQ(server.start(), QString());
//       rerunInChild(server.childEnvironment(), ChildBus::inherited);
//   }

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace orvane::test {

class PulseAudioServer
{
public:
    /// The pipe source's sound-server name: named like a USB microphone, so that its kind reads
    /// as USB.
    static QString sourceName() { return QStringLiteral("alsa_input.usb-Orvane_Test_Mic-00.mono-fallback"); }
    /// The pipe source's description, the label an input list shows.
    static QString sourceDescription() { return QStringLiteral("Orvane Test Mic"); }
    /// The pipe source's format: 16-bit mono at 16 kHz.
    static constexpr int kSampleRate = 16000;

    /// Whether the pulseaudio program is on the path.
    static bool installed();
    /// In the child process that childEnvironment started.
    static bool isChild();
    /// Child side: writes `seconds` of a 440 Hz tone at full scale into the pipe source (sox);
    /// returns "" on success, else what went wrong.
    static QString feedTone(double seconds);

    PulseAudioServer() = default;
    /// Stops the daemon.
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer &) = delete;
    PulseAudioServer &operator=(const PulseAudioServer &) = delete;

    /// Starts the daemon and waits until the pipe source is listed; returns "" on success, else
    /// what went wrong (with the daemon's log).
    QString start();
    /// This process's environment plus what a child needs to record from this daemon alone.
    QProcessEnvironment childEnvironment() const;

private:
    QString serverAddress() const;
    QString fifoPath() const;
    QString logPath() const;
    /// `pactl` against this daemon; "" on success.
    QString pactl(const QStringList &arguments, QString *output = nullptr) const;

    QTemporaryDir m_dir;
    QProcess m_daemon;
};

} // namespace orvane::test
