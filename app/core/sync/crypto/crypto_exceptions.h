#pragma once

// Failures of the account's cryptography and of its stored formats. Callers tell a wrong key or
// tampered data (authentication) apart from input that could never be valid (argument, format).

#include "platform/errors/message_exception.h"

#include <QString>

namespace orvane {

/// Base of the crypto and format errors: a QString message, UTF-8 in what().
class CryptoException : public MessageException
{
public:
    using MessageException::MessageException;
};

/// A sealed box failed its tag check: the key is wrong, or the box, its nonce or its associated
/// data were altered.
class CryptoAuthenticationException : public CryptoException
{
public:
    using CryptoException::CryptoException;
};

/// An input that can never be valid, found before any cryptography ran (a box shorter than its
/// nonce and tag, a key of the wrong length).
class CryptoArgumentException : public CryptoException
{
public:
    using CryptoException::CryptoException;
};

/// A recovery key text that is not base64url.
class RecoveryKeyFormatException : public CryptoException
{
public:
    using CryptoException::CryptoException;
};

/// An encrypted recording whose framing is not the expected one (bad magic or version,
/// truncated, trailing data, an impossible frame length).
class AudioCipherFormatException : public CryptoException
{
public:
    using CryptoException::CryptoException;
};

/// A file could not be opened, read or written (recording encryption, recovery kit).
class CryptoFileException : public CryptoException
{
public:
    using CryptoException::CryptoException;
};

} // namespace orvane
