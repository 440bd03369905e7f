#pragma once

// The monthly fallback from cloud processing. When the account service says this month's cloud
// allowance is used up and the user chooses to go on on the device, `engage` records the UTC
// month; captures then stay on the device until the month text changes, in either direction,
// and the first check in another month clears the fallback. Two preference keys keep it across
// runs. A store that cannot be read counts as no fallback, and failed writes are ignored.
//
//   auto &fallback = container.notifier(proCloudProvider);
//   co_await fallback.engage();                     // the user chose the device for this month
//   if (co_await fallback.consumeResetIfDue()) ...  // at start and on resume: tell the user

#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace orvane {

class Preferences;

/// Preference keys of the fallback.
namespace ProCloudKeys {
inline constexpr char16_t localUntilReset[] = u"pro_local_until_reset";
inline constexpr char16_t fallbackMonth[] = u"pro_local_fallback_month";
} // namespace ProCloudKeys

/// The state of ProCloudController.
struct ProCloudFallback {
    /// The UTC month ("2027-01") in which the fallback began, or none when there is none.
    std::optional<QString> month;

    bool operator==(const ProCloudFallback &) const = default;
};

class ProCloudController : public Notifier<ProCloudFallback>, public std::enable_shared_from_this<ProCloudController>
{
public:
    ProCloudController() = default;

    /// No fallback at once; the stored month follows when the store has been read.
    ProCloudFallback build(Ref &ref) override;

    /// The current UTC month: the year, "-" and the month number with two digits.
    static QString currentMonth();

    /// Keeps captures on the device for the rest of the current UTC month.
    QCoro::Task<void> engage();
    /// Whether captures stay on the device: a fallback stored for the current month. A fallback
    /// from another month is cleared and answers false.
    QCoro::Task<bool> isActive();
    /// True exactly once after a fallback's month has passed: the fallback is then cleared.
    QCoro::Task<bool> consumeResetIfDue();

private:
    /// The stored fallback.
    struct Stored {
        bool active = false;
        std::optional<QString> month;
    };

    QCoro::Task<void> _load();
    /// Publishes `month`, then stores the flag and the month (none removes the key).
    QCoro::Task<void> _persist(bool active, std::optional<QString> month);
    /// The preference store, or null when it cannot be opened.
    QCoro::Task<std::shared_ptr<Preferences>> store();
    /// The stored fallback, or none when it cannot be read.
    static std::optional<Stored> read(const Preferences *store);

    /// Counts the fallbacks published by _persist: a load that started before one must not
    /// overwrite it with an older stored value.
    quint64 m_persisted = 0;
};

/// The monthly cloud fallback.
inline const auto proCloudProvider = NotifierProvider<ProCloudController>(QStringLiteral("proCloud"));

} // namespace orvane
