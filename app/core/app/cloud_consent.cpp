/*
 * Reads and writes two flags in the preference store and shows the two dialogs about cloud
 * processing. The flag functions first await the store through openOrNull, which turns a failed
 * opening into null, and then go through readFlag or writeTrue, which absorb store errors.
 * ensureCloudConsent joins both halves: stored flag first, dialog second, write last.
 * offerCloudProcessing only asks and never touches the store.
 */
#include "core/app/cloud_consent.h"

#include <optional>

namespace orvane::detail {

namespace {

QString consentedKey()
{
    return QString::fromUtf16(CloudConsentKeys::consented);
}

QString offerShownKey()
{
    return QString::fromUtf16(CloudConsentKeys::offerShown);
}

/// The store, or null when it could not be opened.
QCoro::Task<std::shared_ptr<Preferences>> openOrNull(PreferencesOpening opening)
{
    // The await must stay inside the try: a failed opening is rethrown there, and catching it lets
    // the callers handle one null case instead of exceptions.
    try {
        auto store = co_await std::move(opening);
        co_return store;
    } catch (...) {
        co_return std::shared_ptr<Preferences>();
    }
}

/// The stored flag, none when absent; `unreadable` when the store cannot be read.
std::optional<bool> readFlag(const Preferences *store, const QString &key, bool unreadable)
{
    // A null store and a throwing read both give `unreadable`, while a missing key gives none. The
    // caller can thus treat "cannot tell" and "never set" differently.
    if (!store)
        return unreadable;
    try {
        return store->getBool(key);
    } catch (...) {
        return unreadable;
    }
}

void writeTrue(Preferences *store, const QString &key)
{
    // Without a store there is nowhere to write, so the call ends quietly, just like a failed
    // write.
    if (!store)
        return;
    try {
        store->setBool(key, true);
    } catch (...) {
        // The flag is lost for the next run; asking again then is the safe side.
    }
}

bool consentedIn(const Preferences *store)
{
    // Both the unreadable and the absent case end as false here, so only a stored true counts as
    // consent.
    return readFlag(store, consentedKey(), false).value_or(false);
}

} // namespace

QCoro::Task<bool> cloudConsented(PreferencesOpening opening)
{
    auto opened = openOrNull(std::move(opening));
    const auto store = co_await std::move(opened);
    co_return consentedIn(store.get());
}

QCoro::Task<void> setCloudConsented(PreferencesOpening opening)
{
    auto opened = openOrNull(std::move(opening));
    const auto store = co_await std::move(opened);
    writeTrue(store.get(), consentedKey());
}

QCoro::Task<bool> cloudOfferShown(PreferencesOpening opening)
{
    auto opened = openOrNull(std::move(opening));
    const auto store = co_await std::move(opened);
    // The two defaults differ on purpose: a store that cannot be read gives true, whereas an open
    // store without the key gives none and so false.
    co_return readFlag(store.get(), offerShownKey(), true).value_or(false);
}

QCoro::Task<void> setCloudOfferShown(PreferencesOpening opening)
{
    auto opened = openOrNull(std::move(opening));
    const auto store = co_await std::move(opened);
    writeTrue(store.get(), offerShownKey());
}

QCoro::Task<bool> ensureCloudConsent(PreferencesOpening opening, std::shared_ptr<Prompts> prompts,
                                     QPointer<QObject> context)
{
    auto opened = openOrNull(std::move(opening));
    const auto store = co_await std::move(opened);
    if (consentedIn(store.get()))
        co_return true;
    // Checked after the store has been awaited, since the asking object may be destroyed during
    // that wait; QPointer then reads as null.
    if (!context || !prompts)
        co_return false;
    auto asking = prompts->confirm({
        .message = QStringLiteral(
            "Cloud processing uploads the audio you capture to our servers, where Microsoft Azure AI services "
            "transcribe it and structure your note. Your audio is processed in our private Azure environment and "
            "discarded immediately. It is never stored, never used to train AI models, and never used for anything "
            "beyond generating your note. Your synced notes stay end-to-end encrypted."),
        .confirmLabel = QStringLiteral("Enable"),
        .title = QStringLiteral("Enable cloud processing?"),
        .destructive = false,
    });
    const std::optional<bool> answer = co_await std::move(asking);
    // The comparison also covers an empty answer: an optional without a value is unequal to true,
    // so a dismissed dialog counts as a refusal.
    if (answer != true)
        co_return false;
    // The result is true even if this write fails. The agreement then holds for this call, and a
    // later call asks again.
    writeTrue(store.get(), consentedKey());
    co_return true;
}

QCoro::Task<bool> offerCloudProcessing(std::shared_ptr<Prompts> prompts, QPointer<QObject> context)
{
    if (!context || !prompts)
        co_return false;
    auto asking = prompts->confirm({
        .message = QStringLiteral(
            "Cloud processing transcribes and structures your notes faster and more accurately, with no model "
            "download. The audio you capture is uploaded to our servers, processed by Microsoft Azure AI services in "
            "our private environment and discarded immediately. It is never stored and never used to train AI "
            "models. You can turn it off anytime in Settings."),
        .confirmLabel = QStringLiteral("Turn on"),
        .title = QStringLiteral("Turn on cloud processing?"),
        .destructive = false,
    });
    const std::optional<bool> answer = co_await std::move(asking);
    // An empty optional compares unequal to true, so only an explicit confirmation gives true.
    co_return answer == true;
}

} // namespace orvane::detail
