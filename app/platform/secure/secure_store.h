#pragma once

// The secure key store: small secrets (the database key, the node id, sign-in tokens, the data
// key) kept by the operating system's keyring, by name. There is deliberately no clear-text
// fallback: when no keyring is reachable, every operation fails.

#include "platform/secure/secure_store_exception.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace orvane {

class SecureStore
{
public:
    virtual ~SecureStore() = default;

    /// The value stored under `key`, or none when there is no such entry (an entry holding an
    /// empty text is returned as an empty text). Throws SecureStoreException when the entry
    /// cannot be read, a locked keyring included: none always means "absent".
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    /// Stores `value` under `key`, replacing any earlier value. Throws SecureStoreException.
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    /// Deletes the entry under `key`; a missing entry is not an error. Throws
    /// SecureStoreException.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace orvane
