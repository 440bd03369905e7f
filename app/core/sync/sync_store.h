#pragma once

// The replication watermarks of this device, and the identity of the account they belong to, in
// the preference store. There is one sync account at a time, so each key holds one value for the
// whole device. The sync service reads and moves the watermarks during a pass; the account
// controller adopts an account when it stores new sign-in tokens and clears the watermarks at
// sign-out; the note store asks hasAccount when it opens.
//
//   SyncStore store(preferences);
//   const qint64 after = store.lastPulledCursor();       // 0 before the first pull
//   store.setLastPulledCursor(page.items.last().cursor);
//
// Reads are synchronous reads of the loaded preferences; a stored value of the wrong kind is a
// SyncStoreException (or the clock's format error), never a silent default. Writes complete when
// the preference store has taken them.

#include "crdt/hlc.h"
#include "platform/errors/message_exception.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace orvane {

class Preferences;

/// A sync preference that holds a value of the wrong kind, or a local-id list that is not a JSON
/// array of strings.
class SyncStoreException : public MessageException
{
public:
    using MessageException::MessageException;
};

class SyncStore
{
public:
    /// A store over `preferences`, which it keeps alive.
    explicit SyncStore(std::shared_ptr<Preferences> preferences);

    // The preference keys.

    /// Identity of the account the watermarks describe (Base64 SHA-256 of the normalised e-mail).
    static QString accountKey() { return QStringLiteral("orvane_sync_account"); }
    /// The account's data generation at the last adoption.
    static QString accountEpochKey() { return QStringLiteral("orvane_sync_account_epoch"); }
    /// Last pulled cursor.
    static QString cursorKey() { return QStringLiteral("orvane_sync_cursor"); }
    /// Highest cursor the service answered for a push of this device.
    static QString pushCursorKey() { return QStringLiteral("orvane_sync_push_cursor"); }
    /// Newest own `modified` clock value pushed so far.
    static QString pushedHlcKey() { return QStringLiteral("orvane_sync_pushed_hlc"); }
    /// Whether the first sync with this account has completed here.
    static QString firstDoneKey() { return QStringLiteral("orvane_sync_first_done"); }
    /// JSON array text of the notebook ids that were local when the first sync began.
    static QString firstLocalKey() { return QStringLiteral("orvane_sync_first_local"); }

    // Watermarks.

    /// The last pulled cursor; 0 when none is stored.
    qint64 lastPulledCursor() const;
    void setLastPulledCursor(qint64 cursor);
    /// The highest cursor answered for a push of this device; 0 when none is stored.
    qint64 lastPushCursor() const;
    void setLastPushCursor(qint64 cursor);
    /// The newest own clock value pushed so far; none before the first push. Throws
    /// HlcFormatException for a stored text that is not a clock value.
    std::optional<Hlc> lastPushedHlc() const;
    void setLastPushedHlc(const Hlc &hlc);
    /// Whether the first sync with this account has completed on this device.
    bool firstSyncDone() const;
    /// The notebook ids recorded when the first sync began; none when no first sync is under way.
    std::optional<QStringList> firstSyncLocalIds() const;
    /// Records the local notebook ids, in the given order.
    void setFirstSyncLocalIds(const QStringList &notebookIds);
    /// Marks the first sync done, then forgets the recorded local ids.
    void completeFirstSync();

    // Account identity.

    /// Whether a sync account identity is stored. Once any account was adopted it stays stored
    /// for the life of the installation, also after sign-out. Never fails.
    static bool hasAccount(const Preferences &preferences);
    /// Records which account (`email`) and which data generation (`epoch`, empty when the service
    /// sent none) the watermarks belong to. Another account, or a new epoch of the same account,
    /// clears the watermarks first; the same account with no epoch recorded keeps them.
    static void adoptAccount(Preferences &preferences, const QString &email, const QString &epoch);
    /// Removes the five watermark keys; the account identity and epoch stay.
    static void clearWatermarks(Preferences &preferences);
    /// The stored identity of `email`: standard Base64 of the SHA-256 of its UTF-8 bytes, after
    /// trimming surrounding white space and lower-casing.
    static QString accountIdentity(const QString &email);

private:
    std::shared_ptr<Preferences> m_preferences;
};

} // namespace orvane
