/*
 * Decides whether a newer release exists by comparing the running build number with the release
 * host's manifest. A check rules out store installs and builds without a host, reads its own build
 * number, then fetches and parses the manifest; helpers signal trouble by throwing, and the check
 * turns that into a failed result. Every address is built from two base addresses, each held by a
 * replaceable setting that falls back to a compiled-in value. Those two settings are shared by the
 * whole process, so an override affects every service while it lives.
 */
#include "core/app/update_service.h"

#include "core/app/event_log.h"
#include "core/pipeline/delete_later.h"
#include "platform/errors/error_description.h"
#include "platform/time/timers.h"

#include <QCoroNetworkReply>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cmath>
#include <limits>

#ifndef ORVANE_RELEASE_HOST
#define ORVANE_RELEASE_HOST ""
#endif
#ifndef ORVANE_WEBSITE_URL
#define ORVANE_WEBSITE_URL ""
#endif

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// Holds nothing while the compiled-in host applies. The reference lets the override write the same
// value that the address functions read.
std::optional<QString> &releaseHostReplacement()
{
    static std::optional<QString> value;
    return value;
}

std::optional<QString> &websiteReplacement()
{
    static std::optional<QString> value;
    return value;
}

QString withoutTrailingSlash(QString url)
{
    url = url.trimmed();
    // A loop, so "host//" also becomes "host"; the paths appended later start with their own
    // slash.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

// A missing key and an explicit null both count as absent, while an empty text is kept as a value.
std::optional<QString> optionalText(const QJsonObject &manifest, const QString &key)
{
    const QJsonValue value = manifest.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isString())
        throw UpdateManifestException(QStringLiteral("\"%1\" is not a text").arg(key).toStdString());
    return value.toString();
}

qint64 manifestBuild(const QJsonObject &manifest)
{
    const QJsonValue value = manifest.value(u"build"_s);
    if (value.isUndefined() || value.isNull())
        return 0;
    if (!value.isDouble())
        throw UpdateManifestException("\"build\" is not a number");
    const double whole = std::trunc(value.toDouble());
    // A build beyond what an integer holds is still the newest there is.
    constexpr double limit = 9.2e18;
    // The limit lies just below the largest qint64 (about 9.223e18), because converting a double
    // outside the integer's range is undefined. So 41.9 gives 41, and 1e19 gives the maximum.
    if (whole >= limit)
        return std::numeric_limits<qint64>::max();
    if (whole <= -limit)
        return std::numeric_limits<qint64>::min();
    return qint64(whole);
}

} // namespace

UpdateResult updateResultFromManifest(const QJsonObject &manifest, qint64 ownBuild)
{
    const qint64 build = manifestBuild(manifest);
    // All keys are read before the builds are compared, so a wrongly typed "url" fails the check
    // even when the release is not newer.
    const std::optional<QString> version = optionalText(manifest, u"version"_s);
    const std::optional<QString> url = optionalText(manifest, u"url"_s);
    const std::optional<QString> msixUrl = optionalText(manifest, u"msixUrl"_s);
    // Strictly higher: with own build 41, a manifest build of 42 is available and 41 is up to
    // date.
    if (ownBuild < build)
        return {UpdateState::available, version, url, msixUrl, build};
    return {UpdateState::upToDate, version, std::nullopt, std::nullopt, std::nullopt};
}

bool websiteRerouteFor(InstallKind kind, bool storeGoverned)
{
    if (storeGoverned)
        return false;
    return kind == InstallKind::portable;
}

QString releaseHostUrl()
{
    if (const auto &replaced = releaseHostReplacement())
        return withoutTrailingSlash(*replaced);
    return withoutTrailingSlash(QString::fromUtf8(ORVANE_RELEASE_HOST));
}

QString productWebsiteUrl()
{
    if (const auto &replaced = websiteReplacement())
        return withoutTrailingSlash(*replaced);
    return withoutTrailingSlash(QString::fromUtf8(ORVANE_WEBSITE_URL));
}

QString releaseManifestUrl()
{
    return releaseHostUrl() + u"/releases/linux/latest.json"_s;
}

QString websiteDownloadUrl()
{
    return productWebsiteUrl() + u"/orvane#download"_s;
}

QString websiteFaqUrl()
{
    return productWebsiteUrl() + u"/orvane/faq"_s;
}

// The initialisers save the current values before the body replaces them. An argument without a
// value leaves that address as it is.
UpdateHostsOverride::UpdateHostsOverride(std::optional<QString> releaseHost, std::optional<QString> website)
    : m_releaseHost(releaseHostReplacement())
    , m_website(websiteReplacement())
{
    if (releaseHost)
        releaseHostReplacement() = std::move(releaseHost);
    if (website)
        websiteReplacement() = std::move(website);
}

UpdateHostsOverride::~UpdateHostsOverride()
{
    // Both values go back, including one this object never replaced, so nested overrides must end
    // in reverse order of creation.
    releaseHostReplacement() = m_releaseHost;
    websiteReplacement() = m_website;
}

UpdateService::UpdateService(UpdateServiceEnvironment environment)
    : m_environment(std::move(environment))
{
}

QCoro::Task<UpdateResult> UpdateService::check() const
{
    if (m_environment.installKind() == InstallKind::msixStore)
        co_return UpdateResult{UpdateState::unsupported};
    if (releaseHostUrl().isEmpty())
        co_return UpdateResult{UpdateState::unsupported};
    try {
        // Staying at 0 keeps the check going: any manifest build of 1 or more then counts as
        // newer.
        qint64 ownBuild = 0;
        try {
            auto reading = m_environment.version();
            ownBuild = normalizedBuildOf(co_await reading);
        } catch (...) {
            // An unreadable build number counts as 0, like one that is not a number.
        }
        auto fetching = _fetch(ownBuild);
        // Awaited inside the try, so that what the fetch throws ends here as a failed result
        // instead of reaching the caller.
        co_return co_await fetching;
    } catch (...) {
        EventLog::log(u"update.check-failed"_s, errorTypeName(std::current_exception()));
        co_return UpdateResult{UpdateState::failed};
    }
}

QCoro::Task<UpdateResult> UpdateService::_fetch(qint64 ownBuild) const
{
    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    // Declared after its manager and therefore released before it.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(client->get(QNetworkRequest(QUrl(releaseManifestUrl()))));
    bool timedOut = false;
    const QPointer<QNetworkReply> watched(reply.get());
    // The flag is set before the abort, because aborting finishes the reply and can resume the
    // waiting coroutine at once; the flag then tells a timeout from a network error.
    TimerHandle limit = Timers::current().singleShot(m_environment.timeout, reply.get(), [&timedOut, watched] {
        timedOut = true;
        if (watched)
            watched->abort();
    });
    QNetworkReply *pending = reply.get();
    co_await pending;
    // The callback refers to a local variable, so the timer must not outlive this wait.
    limit.cancel();
    if (timedOut)
        throw UpdateCheckTimeoutException("the release host did not answer in time");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status no HTTP answer arrived, for example when the host name did not resolve.
    if (!status.isValid())
        throw UpdateCheckNetworkException(reply->errorString().toStdString());
    // Tested before the reply's error, since Qt also reports a 404 as an error; this order keeps
    // it a plain result rather than an exception.
    if (status.toInt() != 200)
        co_return UpdateResult{UpdateState::failed};
    // Still possible after a 200, when the connection breaks during the body.
    if (reply->error() != QNetworkReply::NoError)
        throw UpdateCheckNetworkException(reply->errorString().toStdString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw UpdateManifestException(parseError.errorString().toStdString());
    if (!document.isObject())
        throw UpdateManifestException("the manifest is not an object");
    co_return updateResultFromManifest(document.object(), ownBuild);
}

QCoro::Task<bool> UpdateService::websiteRerouteInstall() const
{
    bool governed = false;
    try {
        auto asking = m_environment.storeGoverned();
        governed = co_await asking;
    } catch (...) {
        // An unanswered store question counts as not governed, so a portable copy is still sent to
        // the website.
        governed = false;
    }
    co_return websiteRerouteFor(m_environment.installKind(), governed);
}

} // namespace orvane
