/*
 * Keeps the sync watermarks and the account identity as single values in the preferences, with no
 * cache, so each read sees what is stored at that moment. Readers separate an absent key, which
 * gives the starting value, from a key holding another kind of value, which throws. The static
 * functions work directly on the preferences and need no store object. Adopting an account
 * compares the stored identity and epoch with the new ones and clears the watermarks when they
 * describe other data.
 */
#include "core/sync/sync_store.h"

#include "core/sync/crypto/sync_crypto.h"
#include "platform/prefs/preferences.h"
#include "platform/text/json.h"

#include <QCryptographicHash>

namespace orvane {

namespace {

[[noreturn]] void wrongKind(const QString &key, const char *expected)
{
    throw SyncStoreException(QStringLiteral("The preference %1 does not hold %2.").arg(key, QLatin1String(expected)));
}

// A present key whose value reads as absent holds another kind of value: the preference store
// reads such values as absent, which here would silently restart sync from nothing.
qint64 integerOrZero(const Preferences &preferences, const QString &key)
{
    if (const auto value = preferences.getInt(key))
        return *value;
    // Asked only after the typed read came back empty; a key that is truly absent falls through to
    // the starting value.
    if (preferences.containsKey(key))
        wrongKind(key, "an integer");
    return 0;
}

std::optional<QString> textOrNone(const Preferences &preferences, const QString &key)
{
    if (const auto value = preferences.getString(key))
        return value;
    if (preferences.containsKey(key))
        wrongKind(key, "a text");
    return std::nullopt;
}

} // namespace

SyncStore::SyncStore(std::shared_ptr<Preferences> preferences)
    : m_preferences(std::move(preferences))
{
}

qint64 SyncStore::lastPulledCursor() const
{
    return integerOrZero(*m_preferences, cursorKey());
}

void SyncStore::setLastPulledCursor(qint64 cursor)
{
    m_preferences->setInt(cursorKey(), cursor);
}

qint64 SyncStore::lastPushCursor() const
{
    return integerOrZero(*m_preferences, pushCursorKey());
}

void SyncStore::setLastPushCursor(qint64 cursor)
{
    m_preferences->setInt(pushCursorKey(), cursor);
}

std::optional<Hlc> SyncStore::lastPushedHlc() const
{
    const auto text = textOrNone(*m_preferences, pushedHlcKey());
    if (!text)
        return std::nullopt;
    return Hlc::parse(*text);
}

void SyncStore::setLastPushedHlc(const Hlc &hlc)
{
    m_preferences->setString(pushedHlcKey(), hlc.toString());
}

bool SyncStore::firstSyncDone() const
{
    if (const auto value = m_preferences->getBool(firstDoneKey()))
        return *value;
    if (m_preferences->containsKey(firstDoneKey()))
        wrongKind(firstDoneKey(), "a boolean");
    return false;
}

std::optional<QStringList> SyncStore::firstSyncLocalIds() const
{
    const auto text = textOrNone(*m_preferences, firstLocalKey());
    if (!text)
        return std::nullopt;
    const QByteArray bytes = text->toUtf8();
    // With exceptions turned off, malformed text yields a discarded value, which the next check
    // reports under the preference's own name.
    const Json json = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (json.is_discarded() || !json.is_array())
        wrongKind(firstLocalKey(), "a JSON array of notebook ids");
    // An empty array gives an empty list, which differs from none: the first sync began with no
    // local notebooks. A single element that is not text rejects the whole list.
    QStringList ids;
    for (const Json &id : json) {
        if (!id.is_string())
            wrongKind(firstLocalKey(), "a JSON array of notebook ids");
        ids.append(QString::fromStdString(id.get<std::string>()));
    }
    return ids;
}

void SyncStore::setFirstSyncLocalIds(const QStringList &notebookIds)
{
    // Starting from an explicit array makes an empty list serialise as [] and not as null, which
    // the reader would refuse.
    Json ids = Json::array();
    for (const QString &id : notebookIds)
        ids.push_back(id.toStdString());
    m_preferences->setString(firstLocalKey(), QString::fromStdString(ids.dump()));
}

void SyncStore::completeFirstSync()
{
    // The flag is set before the list goes: stopping between the two steps leaves a finished first
    // sync with a leftover list, not an unfinished one that has lost its ids.
    m_preferences->setBool(firstDoneKey(), true);
    m_preferences->remove(firstLocalKey());
}

bool SyncStore::hasAccount(const Preferences &preferences)
{
    // Tests presence only, so a value of another kind still counts and nothing is thrown.
    return preferences.containsKey(accountKey());
}

QString SyncStore::accountIdentity(const QString &email)
{
    const QByteArray digest
        = QCryptographicHash::hash(SyncCrypto::normalizeEmail(email).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64());
}

// For the same account, a stored epoch "a" and a new "b" clear the watermarks and record "b"; "a"
// again changes nothing; with no stored epoch the watermarks stay and the epoch is recorded. For
// another identity they are cleared whatever the epochs are.
void SyncStore::adoptAccount(Preferences &preferences, const QString &email, const QString &epoch)
{
    const QString identity = accountIdentity(email);
    const std::optional<QString> storedEpoch = preferences.getString(accountEpochKey());
    if (preferences.getString(accountKey()) == identity) {
        if (storedEpoch == epoch)
            return;
        // The account's synced data was replaced (a reset elsewhere): start over with a first sync.
        if (storedEpoch)
            clearWatermarks(preferences);
    } else {
        // Clearing comes before the identity is written, so the old account's cursors never stand
        // under the new one. If the work stops in between, the identities still differ and the
        // next adoption clears again.
        clearWatermarks(preferences);
        preferences.setString(accountKey(), identity);
    }
    // Written last, so an adoption cut short after a clear still sees the old epoch and repeats
    // the clear.
    preferences.setString(accountEpochKey(), epoch);
}

// Afterwards the cursors read as 0, the pushed clock and local ids as none, and the first sync as
// not done. Identity and epoch must stay, since the next adoption compares against them.
void SyncStore::clearWatermarks(Preferences &preferences)
{
    preferences.remove(cursorKey());
    preferences.remove(pushedHlcKey());
    preferences.remove(pushCursorKey());
    preferences.remove(firstDoneKey());
    preferences.remove(firstLocalKey());
}

} // namespace orvane
