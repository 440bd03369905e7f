#pragma once

// Awaits the next sign of life of a network reply: body bytes to read, or the end of the reply.
// Unlike a wait for readyRead alone, it also wakes for an empty or failed reply.

#include <QNetworkReply>

#include <coroutine>
#include <memory>

namespace orvane {

class ReplyActivity
{
public:
    explicit ReplyActivity(QNetworkReply *reply)
        : m_reply(reply)
    {
    }

    bool await_ready() const { return m_reply->bytesAvailable() > 0 || m_reply->isFinished(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        // readyRead and finished may both fire before the coroutine runs again: resume once.
        auto resumed = std::make_shared<bool>(false);
        auto resume = [this, handle, resumed] {
            if (*resumed)
                return;
            *resumed = true;
            QObject::disconnect(m_readyRead);
            QObject::disconnect(m_finished);
            handle.resume();
        };
        m_readyRead = QObject::connect(m_reply, &QIODevice::readyRead, m_reply, resume);
        m_finished = QObject::connect(m_reply, &QNetworkReply::finished, m_reply, resume);
    }

    void await_resume() const noexcept {}

private:
    QNetworkReply *m_reply;
    QMetaObject::Connection m_readyRead;
    QMetaObject::Connection m_finished;
};

} // namespace orvane
