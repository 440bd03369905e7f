#pragma once

// The user's agreement to cloud processing, which sends the captured audio off the device, and
// the one-time offer to turn cloud processing on. Both are flags in the preference store, set
// once and never withdrawn. Every failure falls to the side that keeps the audio on the device:
// an unreadable consent reads as not given, an unreadable offer flag as already shown (so the
// offer is not pressed again), and failed writes are ignored.
//
// The functions take where they run: a view model passes its ProviderContainer, a notifier its
// Ref. The dialogs also take the object that asks (a screen or its view model); once it is gone,
// nothing is asked.
//
//   if (!co_await cloudConsented(ref())) ...                      // the capture controller
//   auto asking = ensureCloudConsent(container, this);            // the settings page
//   if (co_await std::move(asking)) settings.setCloudProcessingEnabled(true);

#include "core/app/preferences_provider.h"
#include "core/widgets/prompts.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <memory>

namespace orvane {

/// Preference keys of the consent and the offer.
namespace CloudConsentKeys {
inline constexpr char16_t consented[] = u"cloud_processing_consented";
inline constexpr char16_t offerShown[] = u"cloud_offer_shown";
} // namespace CloudConsentKeys

/// A ProviderContainer or a Ref: where the preference store and the dialogs are found.
template<typename Scope>
concept ConsentScope = requires(Scope &scope) {
    scope.readFuture(preferencesProvider);
    scope.read(promptsProvider);
};

namespace detail {
using PreferencesOpening = QCoro::Task<std::shared_ptr<Preferences>>;
QCoro::Task<bool> cloudConsented(PreferencesOpening opening);
QCoro::Task<void> setCloudConsented(PreferencesOpening opening);
QCoro::Task<bool> cloudOfferShown(PreferencesOpening opening);
QCoro::Task<void> setCloudOfferShown(PreferencesOpening opening);
QCoro::Task<bool> ensureCloudConsent(PreferencesOpening opening, std::shared_ptr<Prompts> prompts,
                                     QPointer<QObject> context);
QCoro::Task<bool> offerCloudProcessing(std::shared_ptr<Prompts> prompts, QPointer<QObject> context);
} // namespace detail

/// Whether the user agreed to cloud processing; false when not stored or unreadable.
template<ConsentScope Scope>
QCoro::Task<bool> cloudConsented(Scope &scope)
{
    return detail::cloudConsented(scope.readFuture(preferencesProvider));
}

/// Stores the agreement; a failed write is ignored.
template<ConsentScope Scope>
QCoro::Task<void> setCloudConsented(Scope &scope)
{
    return detail::setCloudConsented(scope.readFuture(preferencesProvider));
}

/// Whether the one-time offer was shown; false when not stored, true when unreadable.
template<ConsentScope Scope>
QCoro::Task<bool> cloudOfferShown(Scope &scope)
{
    return detail::cloudOfferShown(scope.readFuture(preferencesProvider));
}

/// Stores that the offer was shown; a failed write is ignored.
template<ConsentScope Scope>
QCoro::Task<void> setCloudOfferShown(Scope &scope)
{
    return detail::setCloudOfferShown(scope.readFuture(preferencesProvider));
}

/// True at once when the agreement is stored. Otherwise, while `context` still exists, asks
/// "Enable cloud processing?" and on "Enable" stores the agreement and answers true. Cancelled,
/// dismissed or with `context` gone: false, and nothing is stored, so the next call asks again.
template<ConsentScope Scope>
QCoro::Task<bool> ensureCloudConsent(Scope &scope, QObject *context)
{
    return detail::ensureCloudConsent(scope.readFuture(preferencesProvider), scope.read(promptsProvider),
                                      QPointer<QObject>(context));
}

/// Asks "Turn on cloud processing?" while `context` still exists; true only on "Turn on".
/// Stores nothing: the caller marks the offer shown before and stores the consent after.
template<ConsentScope Scope>
QCoro::Task<bool> offerCloudProcessing(Scope &scope, QObject *context)
{
    return detail::offerCloudProcessing(scope.read(promptsProvider), QPointer<QObject>(context));
}

} // namespace orvane
