#pragma once

// The keyring library: liborvane_secret.so, beside libapp.so in the data folder. It holds the
// app's libsecret code, so that libsecret and the GLib, GIO and D-Bus libraries under it are
// mapped on the first keyring call instead of when the app starts. LibsecretSecureStore opens it
// through openSideLibrary and calls these entries on its worker thread; nothing else calls them.
//
// Both sides are built together from this tree, so the entries take Qt types. No exception and
// no GLib object crosses between them: each entry hands back plain values.

#include <QString>

#include <optional>

namespace orvane {

/// What a keyring call hands back.
struct SecretOutcome {
    /// The value read (lookup only); none when there is no such entry.
    std::optional<QString> value;
    bool failed = false;
    /// The failure means no Secret Service could be reached at all, as opposed to one that refused.
    bool unreachable = false;
    /// The service's own words for the failure.
    QString detail;
};

/// The keyring library's file name and its entries.
inline constexpr char kSecretLibraryName[] = "liborvane_secret.so";
inline constexpr char kSecretLookupEntry[] = "orvane_secret_lookup";
inline constexpr char kSecretStoreEntry[] = "orvane_secret_store";
inline constexpr char kSecretClearEntry[] = "orvane_secret_clear";

} // namespace orvane

extern "C" {
/// The value under `key`; a locked entry is unlocked first (the keyring may ask the user).
typedef void (*OrvaneSecretLookup)(const QString &key, orvane::SecretOutcome *outcome);
/// Stores `value` under `key` in the default collection, replacing any earlier value.
typedef void (*OrvaneSecretStore)(const QString &key, const QString &value, orvane::SecretOutcome *outcome);
/// Deletes every entry under `key`; one that stays locked is a failure.
typedef void (*OrvaneSecretClear)(const QString &key, orvane::SecretOutcome *outcome);
}
