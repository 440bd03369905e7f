#pragma once

#include "platform/secure/secure_store.h"

#include <QThreadPool>

#include <memory>

namespace orvane {

/// The secure store on the desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC…) through
/// libsecret. Entries carry the schema "app.orvane.Secret" with the entry's name in the attribute
/// "key", in the default collection.
///
/// libsecret's calls block (and may wait for the user to unlock the keyring), so they run on a
/// worker thread of this store's own, one at a time and in the order they were made: a write
/// followed by a read of the same key sees the written value.
class LibsecretSecureStore : public SecureStore
{
public:
    LibsecretSecureStore();
    /// Waits for calls already handed to the worker.
    ~LibsecretSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    std::unique_ptr<QThreadPool> m_worker;
};

} // namespace orvane
