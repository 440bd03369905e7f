/*
 * Computes the update row from a set of inputs and runs what a tap on it starts. The free
 * functions derive the row from AboutUpdateInputs alone; the model fills those inputs from the
 * install kind, two watched controllers, the website question and its own checks, and recompute()
 * signals only when the row differs. Taps have no effect before start(). The coroutines hold a
 * QPointer and test it after a wait before touching the model again, since the page can close
 * meanwhile.
 */
#include "features/settings/about_update_row_model.h"

#include "core/app/auto_update_controller.h"
#include "core/app/run_detached.h"
#include "core/app/update_nudge_controller.h"
#include "core/app/url_opener.h"
#include "core/sync/client_build.h"
#include "core/widgets/toast_service.h"
#include "platform/state/qml_provider_scope.h"

#include <QPointer>
#include <QQmlEngine>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

bool isAvailable(const std::optional<UpdateResult> &result)
{
    return result && result->isAvailable();
}

bool storeManaged(const AboutUpdateInputs &inputs)
{
    // The website flag overrides the store: a store package with the flag set is handled as a
    // website copy.
    return inputs.kind == InstallKind::msixStore && !inputs.websiteFlag;
}

bool websiteReady(const AboutUpdateInputs &inputs)
{
    return inputs.websiteFlag && isAvailable(inputs.nudge);
}

QString subtitleFor(const AboutUpdateInputs &inputs)
{
    // The order of these tests decides which text wins: a running install hides everything else,
    // and a running check hides the result of the one before.
    if (inputs.installing)
        return u"Orvane will restart automatically."_s;
    if (storeManaged(inputs))
        return u"Open the store to check for a newer version."_s;
    if (inputs.checking)
        return u"Checking for updates\u2026"_s;
    // The two results are not mixed: with the website flag set, this page's own result is ignored
    // even when the nudge has none.
    const std::optional<UpdateResult> &shown = inputs.websiteFlag ? inputs.nudge : inputs.own;
    if (!shown)
        return u"Click to check for a newer version."_s;
    switch (shown->state) {
    case UpdateState::available: {
        const bool install = inputs.kind == InstallKind::msix && shown->msixUrl.has_value();
        return u"Version "_s + shown->version.value_or(QString()) + u" is available. Click to "_s
            + (install ? u"install"_s : u"download"_s) + u"."_s;
    }
    case UpdateState::upToDate:
        return u"You\u2019re on the latest version."_s;
    case UpdateState::failed:
        return u"Couldn\u2019t check for updates. Click to retry."_s;
    case UpdateState::unsupported:
        return u"Automatic update checks aren\u2019t available on this platform."_s;
    }
    return {};
}

QString titleFor(const AboutUpdateInputs &inputs)
{
    if (inputs.installing)
        return u"Installing update\u2026"_s;
    if (storeManaged(inputs) || inputs.checking)
        return u"Check for updates"_s;
    if (websiteReady(inputs))
        return u"Download update"_s;
    if (isAvailable(inputs.own))
        return u"Update available"_s;
    return u"Check for updates"_s;
}

} // namespace

AboutUpdateRow aboutUpdateRow(const AboutUpdateInputs &inputs)
{
    // An available result of the page's own check gives the accent without the dot; the dot
    // belongs to website news.
    const bool actionable =
        !storeManaged(inputs) && !inputs.installing && (websiteReady(inputs) || isAvailable(inputs.own));
    return {titleFor(inputs), subtitleFor(inputs), actionable, websiteReady(inputs)};
}

// m_inputs is declared before m_row, so its defaults are in place when the first row is computed
// from them.
AboutUpdateRowModel::AboutUpdateRowModel(QObject *parent)
    : QObject(parent)
    , m_row(aboutUpdateRow(m_inputs))
{
}

AboutUpdateRowModel::~AboutUpdateRowModel() = default;

void AboutUpdateRowModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void AboutUpdateRowModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    m_container = &container;
    m_service = container.read(updateServiceProvider);
    m_inputs.kind = m_service->installKind();
    m_subscriptions.push_back(container.watch(autoUpdateControllerProvider, [this](const AutoUpdateState &state) {
        // Only entering or leaving the installing phase matters here; moves between other phases
        // leave the row alone.
        const bool installing = state.phase == AutoUpdatePhase::installing;
        if (installing == m_inputs.installing)
            return;
        m_inputs.installing = installing;
        recompute();
    }));
    m_subscriptions.push_back(container.watch(updateNudgeControllerProvider, [this](const UpdateNudgeState &state) {
        m_inputs.nudge = state.result;
        recompute();
    }));
    // Brings in the install kind, which was set without a recompute of its own.
    recompute();
    runDetached(_open());
}

QCoro::Task<void> AboutUpdateRowModel::_open()
{
    const QPointer<AboutUpdateRowModel> self(this);
    // This copy keeps the service alive for the website question even if the model is destroyed
    // while the version is read.
    const std::shared_ptr<UpdateService> service = m_service;
    try {
        auto reading = platformVersionRecord();
        const VersionRecord record = co_await reading;
        if (self) {
            m_versionText = record.version + u" ("_s + QString::number(normalizedBuildOf(record)) + u")"_s;
            Q_EMIT versionTextChanged();
        }
    } catch (...) {
        // The version stays "…".
    }
    if (!self)
        co_return;
    auto asking = service->websiteRerouteInstall();
    const bool website = co_await asking;
    if (!self)
        co_return;
    m_opened = true;
    if (website) {
        m_inputs.websiteFlag = true;
        recompute();
    }
}

void AboutUpdateRowModel::recompute()
{
    AboutUpdateRow next = aboutUpdateRow(m_inputs);
    if (next == m_row)
        return;
    m_row = std::move(next);
    Q_EMIT rowChanged();
}

void AboutUpdateRowModel::setChecking(bool checking)
{
    if (m_inputs.checking == checking)
        return;
    m_inputs.checking = checking;
    recompute();
}

void AboutUpdateRowModel::openLink(const QString &address)
{
    if (!m_container)
        return;
    const QUrl url(address);
    // An empty or invalid address never reaches the opener; it ends in the same toast as a failed
    // opening.
    const bool opened = !address.isEmpty() && url.isValid() && m_container->read(urlOpenerProvider)(url);
    if (!opened)
        showOrvaneToast(QString::fromUtf16(kLinkFailedMessage));
}

void AboutUpdateRowModel::openFaq()
{
    // Without a product website the empty address makes openLink show its failure toast.
    openLink(productWebsiteUrl().isEmpty() ? QString() : websiteFaqUrl());
}

void AboutUpdateRowModel::tapUpdate()
{
    runDetached(runTapUpdate());
}

QCoro::Task<void> AboutUpdateRowModel::runTapUpdate()
{
    // A tap during a check is dropped, so this page runs one check at a time.
    if (!m_container || m_inputs.checking)
        co_return;
    ProviderContainer &container = *m_container;
    if (container.read(autoUpdateControllerProvider).phase == AutoUpdatePhase::installing)
        co_return;
    const QPointer<AboutUpdateRowModel> self(this);
    if (storeManaged(m_inputs)) {
        openLink(u"ms-windows-store://downloadsandupdates"_s);
        co_return;
    }
    if (m_inputs.websiteFlag) {
        if (isAvailable(container.read(updateNudgeControllerProvider).result)) {
            openLink(productWebsiteUrl().isEmpty() ? QString() : websiteDownloadUrl());
            co_return;
        }
        setChecking(true);
        // The shared pointer keeps the controller alive across the wait. Its new result reaches
        // the row through the watch set up in start(), so only the checking flag is cleared here.
        const auto nudge = container.notifier(updateNudgeControllerProvider).shared_from_this();
        auto rechecking = nudge->recheck();
        co_await rechecking;
        if (self)
            setChecking(false);
        co_return;
    }
    // A copy, because it is used after the confirmation, by which time m_inputs may have changed.
    const std::optional<UpdateResult> own = m_inputs.own;
    if (isAvailable(own) && m_inputs.kind == InstallKind::msix && own->msixUrl) {
        auto confirming = confirmUpdateInterruption(container);
        const bool goAhead = co_await confirming;
        // The model may have gone while the question was open; the install then does not start,
        // even when confirmed.
        if (!goAhead || !self)
            co_return;
        const auto updates = container.notifier(autoUpdateControllerProvider).shared_from_this();
        auto applying = updates->applyManualCheck(*own);
        co_await applying;
        co_return;
    }
    setChecking(true);
    const std::shared_ptr<UpdateService> service = m_service;
    auto checking = service->check();
    const UpdateResult result = co_await checking;
    if (!self)
        co_return;
    // Both inputs change before one recompute. Clearing the flag through setChecking first would
    // briefly show the previous result.
    m_inputs.own = result;
    m_inputs.checking = false;
    recompute();
}

} // namespace orvane
