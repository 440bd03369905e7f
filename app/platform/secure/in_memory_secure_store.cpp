/*
 * Serves entries from a hash without ever suspending; each operation checks the failure switch
 * before it touches the hash.
 */
#include "platform/secure/in_memory_secure_store.h"

namespace orvane {

void InMemorySecureStore::throwIfFailing() const
{
    if (m_failing)
        throw SecureStoreException(QStringLiteral("The secure store is not available."));
}

QCoro::Task<std::optional<QString>> InMemorySecureStore::read(QString key)
{
    // Thrown inside the coroutine, the exception is held by the task and reaches the caller on
    // co_await.
    throwIfFailing();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> InMemorySecureStore::write(QString key, QString value)
{
    throwIfFailing();
    m_values.insert(key, value);
    co_return;
}

QCoro::Task<void> InMemorySecureStore::remove(QString key)
{
    throwIfFailing();
    m_values.remove(key);
    co_return;
}

} // namespace orvane
