#pragma once

// How this copy learns of new releases: one small JSON manifest on the release host
// ("/releases/linux/latest.json": "build", "version", "url", "msixUrl", each optional) compared
// with the running build number. A check never throws; every failure is the result `failed`,
// and failures other than a plain non-200 answer leave one "update.check-failed" line (the
// error's type name) in the event log. Nothing is retried; callers check again next time.
//
//   UpdateService service;
//   auto checking = service.check();
//   const UpdateResult result = co_await checking;     // available / upToDate / failed / unsupported
//
// The release host and the product website are settings of the build (ORVANE_RELEASE_HOST,
// ORVANE_WEBSITE_URL), compiled in; only tests point them elsewhere. A build without a release
// host has nothing to ask and answers `unsupported` without network access.

#include "core/app/install_kind.h"
#include "core/sync/client_build.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace orvane {

/// The outcome of a release check.
enum class UpdateState { available, upToDate, failed, unsupported };

/// One check's result. Available carries every field the manifest had; up to date only the
/// version; failed and unsupported nothing.
struct UpdateResult {
    UpdateState state = UpdateState::failed;
    std::optional<QString> version;
    /// A page or file for a manual download.
    std::optional<QString> url;
    /// The package file for an in-place update.
    std::optional<QString> msixUrl;
    std::optional<qint64> build;

    bool isAvailable() const { return state == UpdateState::available; }
    bool operator==(const UpdateResult &) const = default;
};

/// The manifest is not an object of the expected types.
class UpdateManifestException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The release host did not answer in time.
class UpdateCheckTimeoutException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The release host could not be reached.
class UpdateCheckNetworkException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// The result for a decoded `manifest` and the running copy's `ownBuild`: available when the
/// manifest's build (cut to a whole number, 0 when absent) is higher. Throws
/// UpdateManifestException for a key of the wrong type.
UpdateResult updateResultFromManifest(const QJsonObject &manifest, qint64 ownBuild);

/// Whether a copy of `kind` learns of releases through the website: only a portable copy that no
/// store governs.
bool websiteRerouteFor(InstallKind kind, bool storeGoverned);

/// The release host in use, without a trailing slash: the compiled-in one unless a test replaced
/// it; empty when the build has none.
QString releaseHostUrl();
/// The product website in use, without a trailing slash.
QString productWebsiteUrl();
/// The address of the release manifest on the release host.
QString releaseManifestUrl();
/// The download section of the product's page on the website ("/orvane#download").
QString websiteDownloadUrl();
/// The FAQ page on the website ("/orvane/faq").
QString websiteFaqUrl();

/// Points the release host or the website at another address while it lives; for tests only.
class UpdateHostsOverride
{
public:
    UpdateHostsOverride(std::optional<QString> releaseHost, std::optional<QString> website);
    ~UpdateHostsOverride();
    UpdateHostsOverride(const UpdateHostsOverride &) = delete;
    UpdateHostsOverride &operator=(const UpdateHostsOverride &) = delete;

private:
    std::optional<QString> m_releaseHost;
    std::optional<QString> m_website;
};

/// What a check depends on; the defaults are the running copy's.
struct UpdateServiceEnvironment {
    std::function<InstallKind()> installKind = &detectInstallKind;
    VersionReader version = &platformVersionRecord;
    std::function<QCoro::Task<bool>()> storeGoverned = &storeGovernedInstall;
    /// The longest a whole answer may take.
    std::chrono::milliseconds timeout{10000};
};

class UpdateService
{
public:
    explicit UpdateService(UpdateServiceEnvironment environment = {});

    /// The install kind of the running copy.
    InstallKind installKind() const { return m_environment.installKind(); }
    /// Checks the release host. Never throws. Several checks may run at once.
    QCoro::Task<UpdateResult> check() const;
    /// Whether this copy learns of releases through the website (a portable copy no store governs).
    QCoro::Task<bool> websiteRerouteInstall() const;

private:
    QCoro::Task<UpdateResult> _fetch(qint64 ownBuild) const;

    UpdateServiceEnvironment m_environment;
};

/// The update service of the run; tests override it with one over their own environment.
inline const auto updateServiceProvider = Provider<std::shared_ptr<UpdateService>>(
    QStringLiteral("updateService"), [](Ref &) { return std::make_shared<UpdateService>(); });

} // namespace orvane
