/*
 * Turns the page's state into one request and delivers it from a detached coroutine that can
 * outlive the model. runSend() copies its inputs before its first suspension, reads version,
 * platform and log in turn, and uses members again only after checking that the model still
 * exists. m_sending acts as the lock: while it is set, message changes, the log toggle and log
 * viewing are refused and canSend() is false. start() has to come before send() or back(), which
 * otherwise do nothing.
 */
#include "features/settings/feedback_model.h"

#include "core/app/event_log.h"
#include "core/app/run_detached.h"
#include "core/sync/sync_api_exceptions.h"
#include "core/widgets/toast_service.h"
#include "features/settings/settings_page_model.h"
#include "platform/state/qml_provider_scope.h"
#include "platform/text/trim.h"

#include <QPointer>
#include <QQmlEngine>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kSendFailed = u"Couldn\u2019t send feedback. Please try again."_s;

} // namespace

// An index other than 0 or 2 falls back to the idea category, so 1 and an out-of-range value give
// the same name.
QString feedbackCategory(int index)
{
    switch (index) {
    case 0:
        return u"bug"_s;
    case 2:
        return u"other"_s;
    default:
        return u"idea"_s;
    }
}

FeedbackMessage feedbackRequest(int category, const QString &message, const std::optional<VersionRecord> &version,
                                const std::optional<QString> &platform, bool attachLog,
                                const std::optional<QString> &log)
{
    FeedbackMessage request;
    request.category = feedbackCategory(category);
    request.message = trimWs(message);
    // The build number is joined with a plus: version 1.4.0 with a normalized build of 12 becomes
    // 1.4.0+12.
    if (version)
        request.appVersion = version->version + u"+"_s + QString::number(normalizedBuildOf(*version));
    if (platform)
        request.platform = *platform;
    if (attachLog && log && !log->isEmpty())
        request.diagnosticLog = *log;
    return request;
}

FeedbackModel::FeedbackModel(QObject *parent)
    : QObject(parent)
{
}

FeedbackModel::~FeedbackModel() = default;

void FeedbackModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void FeedbackModel::start(ProviderContainer &container)
{
    m_container = &container;
}

void FeedbackModel::setSources(FeedbackSources sources)
{
    // An empty function is skipped, so version and platform stay callable; runSend() calls both
    // without testing them.
    if (sources.version)
        m_sources.version = std::move(sources.version);
    if (sources.platform)
        m_sources.platform = std::move(sources.platform);
    if (sources.log)
        m_sources.log = std::move(sources.log);
    if (sources.submit)
        m_sources.submit = std::move(sources.submit);
}

void FeedbackModel::setInPane(bool inPane)
{
    if (m_inPane == inPane)
        return;
    m_inPane = inPane;
    Q_EMIT inPaneChanged();
}

QString FeedbackModel::counterText() const
{
    // size() counts UTF-16 units, the same measure as the cut in setMessage(), so an emoji outside
    // the basic plane counts as two. Surrounding spaces count too, though canSend() ignores them.
    return QString::number(m_message.size()) + u" / "_s + QString::number(kFeedbackMessageLimit);
}

bool FeedbackModel::canSend() const
{
    return !m_sending && !trimWs(m_message).isEmpty();
}

void FeedbackModel::setMessage(const QString &message)
{
    if (m_sending)
        return;
    // With 3999 letters followed by an emoji, the cut at 4000 keeps half of the emoji's pair;
    // dropping that half leaves 3999.
    QString next = message.left(kFeedbackMessageLimit);
    // Never split a surrogate pair at the limit.
    if (next.size() == kFeedbackMessageLimit && next.back().isHighSurrogate())
        next.chop(1);
    if (next == m_message)
        return;
    // canSend is derived, so its signal goes out only when this edit flips it: going from a blank
    // to a letter does, from one letter to two doesn't.
    const bool could = canSend();
    m_message = std::move(next);
    Q_EMIT messageChanged();
    if (could != canSend())
        Q_EMIT canSendChanged();
}

void FeedbackModel::setCategory(int category)
{
    if (category < 0 || category > 2 || category == m_category)
        return;
    m_category = category;
    Q_EMIT categoryChanged();
}

void FeedbackModel::toggleAttachLog()
{
    if (m_sending)
        return;
    m_attachLog = !m_attachLog;
    Q_EMIT attachLogChanged();
}

void FeedbackModel::setSending(bool sending)
{
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT sendingChanged();
    Q_EMIT canSendChanged();
}

QCoro::Task<std::optional<QString>> FeedbackModel::readLog()
{
    try {
        auto reading = m_sources.log ? m_sources.log() : EventLog::readForSubmission();
        std::optional<QString> log = co_await reading;
        // Missing, empty and failed reads all end as no value, so neither viewing nor sending
        // fails because of the log.
        if (log && log->isEmpty())
            co_return std::nullopt;
        co_return log;
    } catch (...) {
        co_return std::nullopt;
    }
}

void FeedbackModel::viewLog()
{
    runDetached(runViewLog());
}

QCoro::Task<void> FeedbackModel::runViewLog()
{
    if (m_sending)
        co_return;
    const QPointer<FeedbackModel> self(this);
    auto reading = readLog();
    const std::optional<QString> log = co_await reading;
    if (!self)
        co_return;
    m_logText = log.value_or(u"No diagnostic events recorded yet."_s);
    m_logShown = true;
    Q_EMIT logChanged();
}

void FeedbackModel::closeLog()
{
    if (!m_logShown)
        return;
    m_logShown = false;
    Q_EMIT logChanged();
}

void FeedbackModel::send()
{
    runDetached(runSend());
}

QCoro::Task<void> FeedbackModel::runSend()
{
    if (!canSend() || !m_container)
        co_return;
    const QPointer<FeedbackModel> self(this);
    ProviderContainer &container = *m_container;
    setSending(true);
    // These copies keep the request as it was when the send began: the category can still change
    // meanwhile, and the source functions must remain usable if the model is gone.
    const FeedbackSources sources = m_sources;
    const QString message = m_message;
    const int category = m_category;
    const bool attachLog = m_attachLog;
    const bool inPane = m_inPane;

    std::optional<VersionRecord> version;
    try {
        auto reading = sources.version();
        version = co_await reading;
    } catch (...) {
        version.reset();
    }
    std::optional<QString> platform;
    try {
        platform = sources.platform();
    } catch (...) {
        platform.reset();
    }
    std::optional<QString> log;
    // readLog() is a member, so it runs only while the model exists; otherwise the request goes
    // out without a log.
    if (attachLog && self) {
        auto reading = readLog();
        log = co_await reading;
    }
    const FeedbackMessage request = feedbackRequest(category, message, version, platform, attachLog, log);

    QString failure;
    try {
        if (sources.submit) {
            auto sending = sources.submit(request);
            co_await sending;
        } else {
            // Shared ownership keeps the controller alive until the submission ends, even if the
            // container drops it meanwhile.
            const auto account = container.notifier(accountControllerProvider).shared_from_this();
            auto sending = account->submitFeedback(request);
            co_await sending;
        }
    } catch (const SyncApiException &error) {
        failure = error.status() == 401 ? u"Please sign in again to send feedback."_s : kSendFailed;
    } catch (...) {
        failure = kSendFailed;
    }
    // Leaving the page doesn't cancel the submission; only the toast and the closing are skipped.
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        setSending(false);
        showOrvaneToast(failure);
        co_return;
    }
    showOrvaneToast(u"Thanks! Your feedback was sent."_s);
    closeSettingsPage(container, inPane);
}

void FeedbackModel::back()
{
    if (m_container)
        closeSettingsPage(*m_container, m_inPane);
}

} // namespace orvane
