#include "core/data/key_manager.h"

#include "platform/secure/secure_store.h"

#include <QUuid>

#include <botan/hex.h>
#include <botan/mem_ops.h>
#include <botan/system_rng.h>

#include <array>

namespace orvane {

KeyManager::KeyManager(std::shared_ptr<SecureStore> store)
    : m_store(std::move(store))
{
}

QString KeyManager::newKey()
{
    std::array<uint8_t, 32> bytes{};
    Botan::system_rng().randomize(bytes.data(), bytes.size());
    const std::string hex = Botan::hex_encode(bytes.data(), bytes.size(), false);
    Botan::secure_scrub_memory(bytes.data(), bytes.size());
    return QString::fromLatin1(hex.data(), qsizetype(hex.size()));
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
