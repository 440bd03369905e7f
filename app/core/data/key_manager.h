#pragma once

// The database key and the replica's node id, both kept in the secure key store. The key never
// leaves the secure store and the database: it is not logged, shown or written to a file.

#include <QCoroTask>
#include <QString>

#include <memory>

namespace orvane {

class SecureStore;

class KeyManager
{
public:
    /// The secure-store entry of the database key.
    static QString keyEntry() { return QStringLiteral("orvane_db_key_v1"); }

    /// A manager over `store`.
    explicit KeyManager(std::shared_ptr<SecureStore> store);

    /// The stored database key when it is present and not empty; otherwise a new one, stored
    /// before it is returned. Throws SecureStoreException when the store cannot be read or the
    /// new key cannot be stored (no key is used that is not stored).
    QCoro::Task<QString> getOrCreateKey();

    /// A new database key: 32 bytes from the operating system's random source as 64 lower-case
    /// hexadecimal digits.
    static QString newKey();

private:
    std::shared_ptr<SecureStore> m_store;
};

/// The secure-store entry of the node id.
inline QString nodeIdEntry()
{
    return QStringLiteral("orvane_node_id");
}

/// The replica's node id from `store`; when there is no entry, a new version-4 UUID (36
/// lower-case characters with hyphens), stored before it is returned. A stored empty text is
/// returned as it is. Throws SecureStoreException.
QCoro::Task<QString> getOrCreateNodeId(std::shared_ptr<SecureStore> store);

} // namespace orvane
