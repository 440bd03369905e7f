/*
 * Ties one request's HTTP client to a cancel state that copies of a token share. Cancelling
 * through one copy closes the client bound through another, and a closed client refuses to hand
 * out its manager.
 */
#include "core/sync/pro_cancel_token.h"

#include "core/sync/sync_api_exceptions.h"

#include <QNetworkReply>

namespace orvane {

ProStreamClient::ProStreamClient()
    : m_manager(new QNetworkAccessManager)
{
}

ProStreamClient::~ProStreamClient()
{
    close();
}

QNetworkAccessManager &ProStreamClient::manager()
{
    if (m_closed)
        throw SyncApiException(0, QStringLiteral("network error: the HTTP client is closed"));
    return *m_manager;
}

void ProStreamClient::close()
{
    // Set before the aborts, so a request that one of them resumes cannot send again through
    // manager().
    m_closed = true;
    // Aborting resumes the waiting request, which reports the failure.
    const auto replies = m_manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        if (reply->isRunning())
            reply->abort();
    }
    m_manager->clearConnectionCache();
}

ProCancelToken::ProCancelToken()
    : m_state(std::make_shared<State>())
{
}

void ProCancelToken::cancel()
{
    m_state->cancelled = true;
    // Forgotten before closing: closing resumes the request, which unbinds.
    if (auto client = std::exchange(m_state->client, nullptr))
        client->close();
}

bool ProCancelToken::isCancelled() const
{
    return m_state->cancelled;
}

bool ProCancelToken::hasClient() const
{
    return m_state->client != nullptr;
}

void ProCancelToken::_bind(std::shared_ptr<ProStreamClient> client)
{
    // The client is closed but not remembered, so hasClient() stays false and the request's next
    // manager() call throws.
    if (m_state->cancelled) {
        client->close();
        return;
    }
    m_state->client = std::move(client);
}

void ProCancelToken::_unbind()
{
    // The cancelled flag is left alone: a cancelled token also cancels later requests.
    m_state->client.reset();
}

} // namespace orvane
