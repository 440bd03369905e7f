#pragma once

// Keeps the user's preferences the same on every signed-in device: one sealed blob per account
// on the service holds the theme, the text scale, the capture and cloud-processing settings and
// the user's own prompts. At sign-in the device first takes the stored blob and applies it; after
// that every local change is pushed 2 s after the last one (the last writer wins). A device never
// pushes before it has taken the stored blob (or found none), so a new device cannot overwrite the
// account's settings with its defaults. Nothing is shown: every failure is silent and retried by
// the next change or sign-in.
//
//   container.listen(settingsSyncProvider, ...);   // the application root keeps it alive
//   co_await container.notifier(settingsSyncProvider).pull();

#include "platform/state/provider_container.h"
#include "platform/text/json.h"
#include "platform/time/timers.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <memory>
#include <variant>

namespace orvane {

/// A stored blob member of the wrong type; applying stops there.
class SettingsBlobException : public std::exception
{
public:
    explicit SettingsBlobException(QString member)
        : m_utf8(QStringLiteral("settings member of the wrong type: %1").arg(member).toUtf8())
    {
    }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QByteArray m_utf8;
};

class SettingsSync : public Notifier<std::monostate>, public std::enable_shared_from_this<SettingsSync>
{
public:
    /// Quiet time after the last change before the settings are pushed.
    static constexpr std::chrono::milliseconds kPushDelay{2000};
    /// The blob's format version.
    static constexpr int kVersion = 2;

    std::monostate build(Ref &ref) override;

    /// Takes the stored blob and applies it; with none stored, pushes the local settings.
    QCoro::Task<void> pull();
    /// Seals and stores the local settings.
    QCoro::Task<void> push();

    /// The blob of the local settings, members in their fixed order.
    Json _collect();
    /// Applies `blob`, member by member; throws SettingsBlobException at a member of the wrong
    /// type (the members before it stay applied).
    QCoro::Task<void> _apply(Json blob);

    /// Whether the stored blob has been taken during this sign-in.
    bool pulled() const { return m_pulled; }

private:
    void _schedulePush();
    QCoro::Task<void> _pullThenPush();
    bool _signedIn();

    TimerHandle m_pushTimer;
    bool m_applying = false;
    bool m_pulled = false;
    bool m_signedIn = false;
};

/// Settings sync, for the whole run (the application root keeps it alive).
inline const auto settingsSyncProvider = NotifierProvider<SettingsSync>(QStringLiteral("settingsSync"));

} // namespace orvane
