#include "hardening_support.h"

#include <QFile>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace orvane::test {

SlowClients::SlowClients(int port, const std::string &sourceAddress, int count)
{
    const HttpClient client(port, sourceAddress);
    for (int i = 0; i < count; ++i) {
        const int fd = client.connect();
        if (fd < 0)
            continue;
        if (!sendAll(fd, "POST /orvane/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ")) {
            ::close(fd);
            continue;
        }
        m_fds.push_back(fd);
    }
}

SlowClients::~SlowClients()
{
    stopTrickling();
    for (const int fd : m_fds)
        ::close(fd);
}

void SlowClients::startTrickling(std::chrono::milliseconds interval)
{
    m_trickling = true;
    m_thread = std::thread([this, interval] {
        while (m_trickling) {
            for (const int fd : m_fds)
                ::send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(interval);
        }
    });
}

void SlowClients::stopTrickling()
{
    m_trickling = false;
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<HttpAnswer> SlowClients::answers(std::chrono::steady_clock::time_point deadline) const
{
    std::vector<HttpAnswer> answers;
    for (const int fd : m_fds) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        answers.push_back(readAnswer(fd, static_cast<int>(std::max<int64_t>(left.count(), 1))));
    }
    return answers;
}

void AccountServiceHardening::restartWith(const QStringList &extraArgs)
{
    ASSERT_EQ(m_service->stop(), 0) << m_service->log().toStdString();
    m_service = std::make_unique<AccountServiceProcess>(dir(), serviceArgs() + extraArgs);
    QString error;
    ASSERT_TRUE(m_service->start(&error)) << error.toStdString();
    m_http = std::make_unique<HttpClient>(m_service->port());
}

int64_t AccountServiceHardening::peakMemoryKiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_service->processId()));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace orvane::test
