#pragma once

// The signed model manifest: the SHA-256 digest of every model file the store serves. It is
// trusted only when its Ed25519 signature verifies over its raw bytes, and a model file only
// when its digest matches the manifest's entry for its file name.

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>

namespace orvane {

class ModelManifest
{
public:
    ModelManifest() = default;
    /// A manifest of file name → lower-case hexadecimal digest.
    explicit ModelManifest(QHash<QString, QString> digests);

    /// Checks `signatureBytes` (Base64 text of an Ed25519 signature, whitespace around it
    /// ignored) over `manifestBytes` exactly as received with the 32-byte `publicKey`, then reads
    /// the manifest's `artifacts` object. Throws ModelIntegrityException for a signature that
    /// does not verify and ManifestFormatException for malformed UTF-8, Base64, JSON or shape.
    static ModelManifest parseVerified(const QByteArray &manifestBytes,
                                       const QByteArray &signatureBytes,
                                       const QByteArray &publicKey);

    /// The expected digest of `fileName`; throws ModelIntegrityException when it has no entry.
    QString digestFor(const QString &fileName) const;

    /// Every entry, file name → lower-case digest.
    const QHash<QString, QString> &digests() const { return m_digests; }

private:
    QHash<QString, QString> m_digests;
};

/// Each byte as two lower-case hexadecimal digits.
QString hex(const QByteArray &bytes);

/// The SHA-256 of a file as lower-case hexadecimal, read chunk by chunk off the UI thread.
/// Throws ModelFileException when the file cannot be read.
QCoro::Task<QString> sha256File(QString path);

/// Succeeds when the file's SHA-256 equals `expectedDigest` in any case; else throws
/// ModelIntegrityException naming the path and both digests.
QCoro::Task<void> verifyModelFile(QString path, QString expectedDigest);

} // namespace orvane
