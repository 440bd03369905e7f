// The entries of the keyring library (see platform/secure/secret_plugin_api.h). They are its only
// exported symbols; no exception leaves them.

#include "platform/secure/secret_plugin_api.h"

#include <libsecret/secret.h>

#include <QByteArray>

#include <exception>
#include <memory>

namespace orvane {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema s = [] {
        SecretSchema value{};
        value.name = "app.orvane.Secret";
        value.flags = SECRET_SCHEMA_NONE;
        value.attributes[0] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &s;
}

struct HashTableUnref {
    void operator()(GHashTable *table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

// The table borrows `keyUtf8`, which must outlive it.
Attributes attributesFor(const QByteArray &keyUtf8)
{
    Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(table.get(), const_cast<char *>("key"), const_cast<char *>(keyUtf8.constData()));
    return table;
}

// The password buffer is wiped when freed.
struct PasswordFree {
    void operator()(gchar *password) const { secret_password_free(password); }
};

class ErrorHolder
{
public:
    ErrorHolder() = default;
    ErrorHolder(const ErrorHolder &) = delete;
    ErrorHolder &operator=(const ErrorHolder &) = delete;
    ~ErrorHolder() { g_clear_error(&m_error); }
    GError **out() { return &m_error; }
    const GError *get() const { return m_error; }

private:
    GError *m_error = nullptr;
};

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Service = std::unique_ptr<SecretService, ObjectUnref>;

// A list of items from a search; the list owns a reference to each item.
class ItemList
{
public:
    ItemList() = default;
    ItemList(const ItemList &) = delete;
    ItemList &operator=(const ItemList &) = delete;
    ~ItemList() { g_list_free_full(m_list, g_object_unref); }
    GList **out() { return &m_list; }
    void reset(GList *list)
    {
        g_list_free_full(m_list, g_object_unref);
        m_list = list;
    }
    GList *get() const { return m_list; }

private:
    GList *m_list = nullptr;
};

struct SecretValueUnref {
    void operator()(SecretValue *value) const { secret_value_unref(value); }
};

// Errors that mean no Secret Service could be reached at all, as opposed to one that refused.
bool isUnreachable(const GError *error)
{
    if (error->domain == G_IO_ERROR)
        return true;
    if (error->domain != G_DBUS_ERROR)
        return false;
    switch (error->code) {
    case G_DBUS_ERROR_SERVICE_UNKNOWN:
    case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
    case G_DBUS_ERROR_NO_SERVER:
    case G_DBUS_ERROR_DISCONNECTED:
    case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
    case G_DBUS_ERROR_SPAWN_FORK_FAILED:
    case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
    case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
    case G_DBUS_ERROR_SPAWN_FAILED:
    case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
    case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
    case G_DBUS_ERROR_SPAWN_FILE_INVALID:
    case G_DBUS_ERROR_TIMEOUT:
    case G_DBUS_ERROR_TIMED_OUT:
        return true;
    default:
        return false;
    }
}

SecretOutcome failure(const GError *error)
{
    SecretOutcome outcome;
    outcome.failed = true;
    if (error) {
        outcome.unreachable = isUnreachable(error);
        outcome.detail = QString::fromUtf8(error->message);
    } else {
        outcome.detail = QStringLiteral("unknown error");
    }
    return outcome;
}

SecretOutcome lockedFailure()
{
    SecretOutcome outcome;
    outcome.failed = true;
    outcome.detail = QStringLiteral("the keyring is locked and was not unlocked. Unlock it, then try again");
    return outcome;
}

// The entries under `attributes` in every collection, locked ones included, with the secrets of
// the unlocked ones loaded.
bool searchAll(SecretService *service, GHashTable *attributes, ItemList &items, ErrorHolder &error)
{
    items.reset(secret_service_search_sync(service, schema(), attributes,
                                           SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
                                           error.out()));
    return !error.get();
}

// The first unlocked entry's text, or none when every entry is locked.
std::optional<QString> firstSecret(const ItemList &items)
{
    for (GList *node = items.get(); node; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        if (secret_item_get_locked(item))
            continue;
        const std::unique_ptr<SecretValue, SecretValueUnref> value(secret_item_get_secret(item));
        if (!value)
            continue;
        const gchar *text = secret_value_get_text(value.get());
        return QString::fromUtf8(text ? text : "");
    }
    return std::nullopt;
}

bool anyLocked(const ItemList &items)
{
    for (GList *node = items.get(); node; node = node->next) {
        if (secret_item_get_locked(static_cast<SecretItem *>(node->data)))
            return true;
    }
    return false;
}

// Asks the keyring to unlock `items` (it may ask the user). False when nothing was unlocked: the
// user dismissed the prompt, or no prompt could be shown.
bool unlock(SecretService *service, const ItemList &items, ErrorHolder &error)
{
    return secret_service_unlock_sync(service, items.get(), nullptr, nullptr, error.out()) > 0 && !error.get();
}

// libsecret's lookup answers "no such entry" for an entry it found locked and could not unlock,
// which would read as a missing database key, and a new key would then make the library
// unreadable. So the search below tells a missing entry from a locked one.
SecretOutcome lookup(const QString &key)
{
    ErrorHolder error;
    const Service service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    if (!service || error.get())
        return failure(error.get());
    const QByteArray keyUtf8 = key.toUtf8();
    const Attributes attributes = attributesFor(keyUtf8);
    ItemList items;
    if (!searchAll(service.get(), attributes.get(), items, error))
        return failure(error.get());
    if (!items.get())
        return {};
    if (auto value = firstSecret(items)) {
        SecretOutcome outcome;
        outcome.value = std::move(value);
        return outcome;
    }
    if (!unlock(service.get(), items, error))
        return error.get() ? failure(error.get()) : lockedFailure();
    if (!searchAll(service.get(), attributes.get(), items, error))
        return failure(error.get());
    if (auto value = firstSecret(items)) {
        SecretOutcome outcome;
        outcome.value = std::move(value);
        return outcome;
    }
    return lockedFailure();
}

SecretOutcome store(const QString &key, const QString &value)
{
    const QByteArray keyUtf8 = key.toUtf8();
    const QByteArray label = QStringLiteral("Orvane: %1").arg(key).toUtf8();
    QByteArray valueUtf8 = value.toUtf8();
    const Attributes attributes = attributesFor(keyUtf8);
    ErrorHolder error;
    const gboolean ok = secret_password_storev_sync(schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                    label.constData(), valueUtf8.constData(), nullptr,
                                                    error.out());
    valueUtf8.fill('\0');
    if (!ok || error.get())
        return failure(error.get());
    return {};
}

// Deletes every entry under `key`. A locked entry is unlocked first; one that stays locked is an
// error, not "nothing to delete" (a signed-out account's tokens would otherwise stay behind).
SecretOutcome clear(const QString &key)
{
    ErrorHolder error;
    const Service service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, error.out()));
    if (!service || error.get())
        return failure(error.get());
    const QByteArray keyUtf8 = key.toUtf8();
    const Attributes attributes = attributesFor(keyUtf8);
    ItemList items;
    if (!searchAll(service.get(), attributes.get(), items, error))
        return failure(error.get());
    if (anyLocked(items)) {
        if (!unlock(service.get(), items, error))
            return error.get() ? failure(error.get()) : lockedFailure();
        if (!searchAll(service.get(), attributes.get(), items, error))
            return failure(error.get());
        if (anyLocked(items))
            return lockedFailure();
    }
    for (GList *node = items.get(); node; node = node->next) {
        if (!secret_item_delete_sync(static_cast<SecretItem *>(node->data), nullptr, error.out()) || error.get())
            return failure(error.get());
    }
    return {};
}

SecretOutcome unexpected(const std::exception &error)
{
    SecretOutcome outcome;
    outcome.failed = true;
    outcome.detail = QString::fromUtf8(error.what());
    return outcome;
}

} // namespace

} // namespace orvane

extern "C" Q_DECL_EXPORT void orvane_secret_lookup(const QString &key, orvane::SecretOutcome *outcome)
{
    try {
        *outcome = orvane::lookup(key);
    } catch (const std::exception &error) {
        *outcome = orvane::unexpected(error);
    }
}

extern "C" Q_DECL_EXPORT void orvane_secret_store(const QString &key, const QString &value,
                                                  orvane::SecretOutcome *outcome)
{
    try {
        *outcome = orvane::store(key, value);
    } catch (const std::exception &error) {
        *outcome = orvane::unexpected(error);
    }
}

extern "C" Q_DECL_EXPORT void orvane_secret_clear(const QString &key, orvane::SecretOutcome *outcome)
{
    try {
        *outcome = orvane::clear(key);
    } catch (const std::exception &error) {
        *outcome = orvane::unexpected(error);
    }
}
