// The account controller's service calls that only need a fresh token: settings, feedback and
// cloud processing.

#include "core/sync/account_controller.h"

#include "core/sync/sync_api.h"

namespace orvane {

// Sends each service request with an access token fetched just before it. Each method holds its
// own controller, awaits freshToken(), copies m_api and awaits the client's call, so a failure in
// either step reaches the caller and a failed token fetch means that no request is made. The
// methods do not touch the stored session themselves; a refresh inside freshToken() may replace or
// drop it.
QCoro::Task<std::optional<QString>> AccountController::getSettings()
{
    // Keeps the controller alive across the suspensions below, so that m_api can still be read
    // once the token arrives, even if the provider has gone meanwhile.
    const auto self = shared_from_this();
    auto fetching = freshToken();
    const QString token = co_await fetching;
    // Read after the token wait, because build() may have installed another client by then. The
    // local copy keeps that client's object in existence until the call ends.
    const auto api = m_api;
    auto reading = api->getSettings(token);
    const std::optional<QString> settings = co_await reading;
    co_return settings;
}

QCoro::Task<void> AccountController::putSettings(QString blob)
{
    const auto self = shared_from_this();
    auto fetching = freshToken();
    const QString token = co_await fetching;
    const auto api = m_api;
    auto writing = api->putSettings(token, blob);
    co_await writing;
}

QCoro::Task<void> AccountController::submitFeedback(FeedbackMessage feedback)
{
    const auto self = shared_from_this();
    auto fetching = freshToken();
    const QString token = co_await fetching;
    const auto api = m_api;
    auto sending = api->submitFeedback(token, feedback.category, feedback.message, feedback.appVersion,
                                       feedback.platform, feedback.diagnosticLog);
    co_await sending;
}

QCoro::Task<void> AccountController::processCloudTranscribe(QString audioPath, ProCancelToken cancel, bool diarize,
                                                            qint64 durationMs, QString mode,
                                                            ProTranscribeHandlers handlers)
{
    const auto self = shared_from_this();
    auto fetching = freshToken();
    const QString token = co_await fetching;
    const auto api = m_api;
    // The handlers are moved because this coroutine has no further use for them. The path, the
    // mode and the cancel token are by-value parameters, so they live in the coroutine's frame
    // until the stream ends.
    auto streaming
        = api->processProTranscribe(token, audioPath, mode, diarize, durationMs, cancel, std::move(handlers));
    co_await streaming;
}

QCoro::Task<void> AccountController::processCloudStructure(QString text, QString style, QString proseStrength,
                                                           bool summaryOnly, ProCancelToken cancel,
                                                           ProStructureHandlers handlers)
{
    const auto self = shared_from_this();
    auto fetching = freshToken();
    const QString token = co_await fetching;
    const auto api = m_api;
    auto streaming
        = api->processProStructure(token, text, style, proseStrength, summaryOnly, cancel, std::move(handlers));
    co_await streaming;
}

QCoro::Task<ProEstimate> AccountController::proEstimate()
{
    const auto self = shared_from_this();
    auto fetching = freshToken();
    const QString token = co_await fetching;
    const auto api = m_api;
    auto reading = api->getProEstimate(token);
    const ProEstimate estimate = co_await reading;
    co_return estimate;
}

QCoro::Task<ProUsage> AccountController::proUsage()
{
    const auto self = shared_from_this();
    auto fetching = freshToken();
    const QString token = co_await fetching;
    const auto api = m_api;
    auto reading = api->getProUsage(token);
    const ProUsage usage = co_await reading;
    co_return usage;
}

} // namespace orvane
