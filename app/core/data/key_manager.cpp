#include "core/data/key_manager.h"

#include "platform/crypto/crypto_library.h"
#include "platform/secure/secure_store.h"

#include <QUuid>

#include <array>
#include <cstring>

namespace orvane {

KeyManager::KeyManager(std::shared_ptr<SecureStore> store)
    : m_store(std::move(store))
{
}

QString KeyManager::newKey()
{
    std::array<char, 32> bytes{};
    randomBytes(bytes.data(), qsizetype(bytes.size()));
    QByteArray hex = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toHex();
    const QString key = QString::fromLatin1(hex);
    explicit_bzero(bytes.data(), bytes.size());
    explicit_bzero(hex.data(), size_t(hex.size()));
    return key;
}

QCoro::Task<QString> KeyManager::getOrCreateKey()
{
    // The store is held by the frame: the manager may be a temporary of the caller.
    const std::shared_ptr<SecureStore> store = m_store;
    // Only a key known to be absent is replaced: a store that cannot read its entry (a locked
    // keyring, a dismissed unlock prompt) throws, because a new key would leave the library
    // unreadable.
    auto reading = store->read(keyEntry());
    const std::optional<QString> stored = co_await reading;
    if (stored && !stored->isEmpty())
        co_return *stored;
    const QString key = newKey();
    auto writing = store->write(keyEntry(), key);
    co_await writing;
    co_return key;
}

QCoro::Task<QString> getOrCreateNodeId(std::shared_ptr<SecureStore> store)
{
    auto reading = store->read(nodeIdEntry());
    const std::optional<QString> stored = co_await reading;
    if (stored)
        co_return *stored;
    // QUuid::createUuid makes a random (version 4) UUID; its text form is lower case.
    const QString nodeId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto writing = store->write(nodeIdEntry(), nodeId);
    co_await writing;
    co_return nodeId;
}

} // namespace orvane
