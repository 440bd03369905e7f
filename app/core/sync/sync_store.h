#pragma once

// What the rest of the app asks of the sync bookkeeping kept in the preference store.

#include <QString>

namespace orvane {

class Preferences;

class SyncStore
{
public:
    SyncStore() = delete;

    /// The preference key of the sync account's identity.
    static QString accountKey() { return QStringLiteral("orvane_sync_account"); }

    /// Whether a sync account identity is stored. Once any account was adopted it stays stored
    /// for the life of the installation, also after sign-out. Never fails.
    static bool hasAccount(const Preferences &preferences);
};

} // namespace orvane
