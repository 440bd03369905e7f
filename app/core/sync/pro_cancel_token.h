#pragma once

// Cancels one streaming cloud-processing request. Each such request runs on an HTTP client of its
// own and binds that client to the caller's token while it runs; cancelling closes the client,
// which aborts the upload or the event stream in progress (the request then fails), and never
// touches other requests.
//
//   ProCancelToken cancel;                      // one per request
//   auto run = account.processCloudTranscribe(path, cancel, ...);
//   cancel.cancel();                            // from anywhere on the event loop
//
// A cancel before the request binds its client takes effect at binding: the request fails with
// status 0 at once. Copies share one token.

#include "core/pipeline/delete_later.h"

#include <QNetworkAccessManager>

#include <memory>

namespace orvane {

/// The HTTP client of one streaming request.
class ProStreamClient
{
public:
    ProStreamClient();
    /// Aborts what is still in flight.
    ~ProStreamClient();
    ProStreamClient(const ProStreamClient &) = delete;
    ProStreamClient &operator=(const ProStreamClient &) = delete;

    /// The client, for sending. Throws SyncApiException with status 0 once it is closed.
    QNetworkAccessManager &manager();
    /// Aborts every request in flight; later sends fail. Safe to call again.
    void close();
    bool isClosed() const { return m_closed; }

private:
    std::unique_ptr<QNetworkAccessManager, DeleteLater> m_manager;
    bool m_closed = false;
};

class ProCancelToken
{
public:
    ProCancelToken();

    /// Sets the cancelled flag, closes the bound client if there is one, and forgets it. Safe to
    /// call any number of times.
    void cancel();
    /// Whether cancel() was called on this token or a copy of it.
    bool isCancelled() const;
    /// Whether a request's client is bound now.
    bool hasClient() const;

    /// Used by the request: remembers `client`, or closes it at once when already cancelled.
    void _bind(std::shared_ptr<ProStreamClient> client);
    /// Used by the request when it ends: forgets the client.
    void _unbind();

private:
    struct State {
        bool cancelled = false;
        std::shared_ptr<ProStreamClient> client;
    };
    std::shared_ptr<State> m_state;
};

} // namespace orvane
