#pragma once

#include "platform/secure/secure_store.h"

#include <QHash>

namespace orvane {

/// A secure store that keeps its entries in memory: the test double. It can be switched to fail
/// every call, as an unreachable keyring does.
class InMemorySecureStore : public SecureStore
{
public:
    InMemorySecureStore() = default;
    /// Starts with the given entries.
    explicit InMemorySecureStore(QHash<QString, QString> initial)
        : m_values(std::move(initial))
    {
    }

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    /// Every entry, by key.
    const QHash<QString, QString> &values() const { return m_values; }
    /// While true, every call throws SecureStoreException and changes nothing.
    void setFailing(bool failing) { m_failing = failing; }

private:
    void throwIfFailing() const;

    QHash<QString, QString> m_values;
    bool m_failing = false;
};

} // namespace orvane
