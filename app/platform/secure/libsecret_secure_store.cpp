#include "platform/secure/libsecret_secure_store.h"

#include "platform/libraries/side_library.h"
#include "platform/secure/secret_plugin_api.h"

#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace orvane {

namespace {

using Outcome = SecretOutcome;

// The keyring library's entry `name`, opened on the first call (on the store's worker thread).
// Null when it cannot be had, with the reason in `outcome`.
template<typename Entry>
Entry entry(const char *name, Outcome &outcome)
{
    QString error;
    QLibrary *library = openSideLibrary(kSecretLibraryName, &error);
    auto resolved = library ? reinterpret_cast<Entry>(library->resolve(name)) : nullptr;
    if (!resolved) {
        outcome.failed = true;
        outcome.detail = QStringLiteral("the keyring support could not be loaded (%1)")
                             .arg(library ? library->errorString() : error);
    }
    return resolved;
}

Outcome lookup(const QString &key)
{
    Outcome outcome;
    if (const auto call = entry<OrvaneSecretLookup>(kSecretLookupEntry, outcome))
        call(key, &outcome);
    return outcome;
}

Outcome store(const QString &key, const QString &value)
{
    Outcome outcome;
    if (const auto call = entry<OrvaneSecretStore>(kSecretStoreEntry, outcome))
        call(key, value, &outcome);
    return outcome;
}

Outcome clear(const QString &key)
{
    Outcome outcome;
    if (const auto call = entry<OrvaneSecretClear>(kSecretClearEntry, outcome))
        call(key, &outcome);
    return outcome;
}

// `action` reads e.g. "read “k” from the system keyring"; `secret`, when given, is cut out of the
// service's text in case it ever echoes it.
[[noreturn]] void raise(const QString &action, const Outcome &outcome, const QString &secret = {})
{
    QString detail = outcome.detail;
    if (!secret.isEmpty())
        detail.replace(secret, QStringLiteral("…"));
    if (outcome.unreachable)
        throw SecureStoreException(QStringLiteral("Couldn’t %1: no system keyring (Secret Service) is reachable (%2).")
                                       .arg(action, detail));
    throw SecureStoreException(QStringLiteral("Couldn’t %1: %2").arg(action, detail));
}

} // namespace

LibsecretSecureStore::LibsecretSecureStore()
    : m_worker(std::make_unique<QThreadPool>())
{
    m_worker->setMaxThreadCount(1);
}

LibsecretSecureStore::~LibsecretSecureStore() = default;

// The future is built in its own statement: g++ 12 destroys temporaries of a co_await expression
// twice, which here would release the captured texts twice.

QCoro::Task<std::optional<QString>> LibsecretSecureStore::read(QString key)
{
    auto future = QtConcurrent::run(m_worker.get(), [key] { return lookup(key); });
    const Outcome outcome = co_await future;
    if (outcome.failed)
        raise(QStringLiteral("read “%1” from the system keyring").arg(key), outcome);
    co_return outcome.value;
}

QCoro::Task<void> LibsecretSecureStore::write(QString key, QString value)
{
    auto future = QtConcurrent::run(m_worker.get(), [key, value] { return store(key, value); });
    const Outcome outcome = co_await future;
    if (outcome.failed)
        raise(QStringLiteral("store “%1” in the system keyring").arg(key), outcome, value);
}

QCoro::Task<void> LibsecretSecureStore::remove(QString key)
{
    auto future = QtConcurrent::run(m_worker.get(), [key] { return clear(key); });
    const Outcome outcome = co_await future;
    if (outcome.failed)
        raise(QStringLiteral("remove “%1” from the system keyring").arg(key), outcome);
}

} // namespace orvane
