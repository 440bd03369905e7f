/*
 * Looks for a newer build and offers it in a toast, once per build number when the preference
 * store works. The launch check asks whether the install is rerouted to the website, runs the
 * update check, compares the build with the last one offered, then publishes the result and shows
 * the toast. A recheck only refreshes the state. Both stop quietly once the controller is
 * unmounted.
 */
#include "core/app/update_nudge_controller.h"

#include "core/app/preferences_provider.h"
#include "core/app/url_opener.h"
#include "core/widgets/toast_service.h"

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// Turns a failed open into null, so the launch check goes on without a store.
QCoro::Task<std::shared_ptr<Preferences>> openOrNull(QCoro::Task<std::shared_ptr<Preferences>> opening)
{
    try {
        auto store = co_await std::move(opening);
        co_return store;
    } catch (...) {
        co_return std::shared_ptr<Preferences>();
    }
}

} // namespace

QString updateNudgeToastMessage(const UpdateResult &result)
{
    if (!result.version)
        return u"A newer version of Orvane is available."_s;
    return u"Orvane "_s + *result.version + u" is available."_s;
}

UpdateNudgeState UpdateNudgeController::build(Ref &)
{
    return {};
}

QCoro::Task<void> UpdateNudgeController::checkOnLaunch()
{
    // Keeps the controller alive across the awaits; mounted() is tested after each one, since it
    // may have been unmounted meanwhile.
    const auto self = shared_from_this();
    const std::shared_ptr<UpdateService> service = ref().read(updateServiceProvider);
    auto asking = service->websiteRerouteInstall();
    const bool reroute = co_await asking;
    if (!reroute || !mounted())
        co_return;
    auto checking = service->check();
    const UpdateResult result = co_await checking;
    if (!mounted())
        co_return;
    if (!result.isAvailable()) {
        setState({result, false});
        co_return;
    }
    auto opening = openOrNull(ref().readFuture(preferencesProvider));
    const std::shared_ptr<Preferences> store = co_await std::move(opening);
    if (!mounted())
        co_return;
    std::optional<qint64> offered;
    if (store) {
        try {
            offered = store->getInt(offeredBuildKey());
        } catch (...) {
            offered.reset();
        }
    }
    // With 42 stored, build 42 sets the flag and shows no toast, while build 43 is stored and
    // announced. A result without a build number never matches, so its toast is shown.
    if (offered && result.build && *offered == *result.build) {
        setState({result, true});
        co_return;
    }
    if (store && result.build) {
        try {
            store->setInt(offeredBuildKey(), *result.build);
        } catch (...) {
            // The toast may come once more next launch; nothing else depends on it.
        }
    }
    setState({result, false});
    const UrlOpener open = ref().read(urlOpenerProvider);
    using namespace std::chrono_literals;
    showOrvaneToast(updateNudgeToastMessage(result),
                    {.action = ToastAction{u"Download"_s, [open] { open(QUrl(websiteDownloadUrl())); }},
                     .duration = 8000ms});
}

QCoro::Task<void> UpdateNudgeController::recheck()
{
    const auto self = shared_from_this();
    const std::shared_ptr<UpdateService> service = ref().read(updateServiceProvider);
    auto asking = service->websiteRerouteInstall();
    const bool reroute = co_await asking;
    if (!reroute || !mounted())
        co_return;
    auto checking = service->check();
    const UpdateResult result = co_await checking;
    if (!mounted())
        co_return;
    // The flag survives only while an update is still available; a recheck neither turns it on nor
    // shows a toast.
    setState({result, state().pip && result.isAvailable()});
}

} // namespace orvane
