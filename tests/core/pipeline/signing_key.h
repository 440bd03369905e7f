#pragma once

// An Ed25519 key pair made by the test, standing in for the model store's signing key.

#include <QByteArray>

#include <botan/auto_rng.h>
#include <botan/ed25519.h>
#include <botan/pubkey.h>

namespace orvane::test {

class SigningKey
{
public:
    SigningKey()
        : m_key(m_rng)
    {
    }

    /// The raw 32-byte public key.
    QByteArray publicKey() const
    {
        const auto &raw = m_key.get_public_key();
        return QByteArray(reinterpret_cast<const char *>(raw.data()), qsizetype(raw.size()));
    }

    /// The Base64 text of the signature of `message`, as the store publishes it.
    QByteArray sign(const QByteArray &message)
    {
        Botan::PK_Signer signer(m_key, m_rng, "Pure");
        const auto signature = signer.sign_message(
            reinterpret_cast<const uint8_t *>(message.constData()), size_t(message.size()), m_rng);
        return QByteArray(reinterpret_cast<const char *>(signature.data()),
                          qsizetype(signature.size()))
            .toBase64();
    }

private:
    Botan::AutoSeeded_RNG m_rng;
    Botan::Ed25519_PrivateKey m_key;
};

} // namespace orvane::test
