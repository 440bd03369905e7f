/*
 * Reads the signed list of model digests and checks files against it. parseVerified accepts the
 * raw bytes only after the signature holds and yields a manifest, whose digestFor gives the digest
 * a caller passes to verifyModelFile. That function hashes the file through sha256File on a worker
 * thread and compares the texts. Digests are kept in lower case throughout, matching what hex
 * produces.
 */
#include "core/pipeline/model_manifest.h"

#include "core/pipeline/model_exceptions.h"
#include "platform/crypto/crypto_library.h"
#include "platform/text/json.h"

#include <QCoroFuture>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {
QString invalidSignature()
{
    return QStringLiteral("Model manifest signature is invalid — refusing to trust it.");
}

QString decodeUtf8Strict(const QByteArray &bytes, const QString &what)
{
    // Stateless makes a sequence cut off at the end of the input an error; otherwise the decoder
    // would hold it back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs when the result becomes a QString, so hasError() means something only
    // after this line.
    QString text = decoder(bytes);
    if (decoder.hasError())
        throw ManifestFormatException(what + u" is not valid UTF-8."_s);
    return text;
}

bool signatureVerifies(const QByteArray &message, const QByteArray &signature,
                       const QByteArray &publicKey)
{
    return cryptoLibrary().ed25519Verify(message, signature, publicKey);
}

// Outcome of a hashing job: a non-empty error means failure, and the digest is then empty.
struct HashResult {
    QString digest;
    QString error;
};

HashResult hashFile(const QString &path)
{
    QByteArray digest;
    QString error;
    // Both ways of failing, a false return and this exception, end as text, so the worker hands
    // back a plain value and sha256File throws the model error on the awaiting side.
    try {
        if (!cryptoLibrary().sha256File(path, &digest, &error))
            return {{}, error};
    } catch (const CryptoLibraryException &failure) {
        return {{}, failure.message()};
    }
    return {hex(digest), {}};
}
} // namespace

ModelManifest::ModelManifest(QHash<QString, QString> digests)
    : m_digests(std::move(digests))
{
}

ModelManifest ModelManifest::parseVerified(const QByteArray &manifestBytes,
                                           const QByteArray &signatureBytes,
                                           const QByteArray &publicKey)
{
    // Trimming matters because the strict Base64 decoding below would reject even a final line
    // break.
    const QString signatureText =
        decodeUtf8Strict(signatureBytes, QStringLiteral("The manifest signature")).trimmed();
    // Without the abort option Qt skips characters outside the alphabet. A character that Latin-1
    // lacks becomes "?", which is rejected as well.
    const auto decoded = QByteArray::fromBase64Encoding(signatureText.toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw ManifestFormatException(
            QStringLiteral("The manifest signature is not valid Base64."));

    // The signature covers the bytes as received: nothing is parsed before it verifies.
    if (!signatureVerifies(manifestBytes, *decoded, publicKey))
        throw ModelIntegrityException(invalidSignature());

    // Called only for its check; the text is dropped and the JSON parser reads the original bytes.
    decodeUtf8Strict(manifestBytes, QStringLiteral("The model manifest"));
    // With exceptions off, a syntax error comes back as a discarded value, which the next test
    // turns into a ManifestFormatException.
    const Json root = Json::parse(manifestBytes.constBegin(), manifestBytes.constEnd(), nullptr,
                                  /*allow_exceptions=*/false);
    if (root.is_discarded())
        throw ManifestFormatException(QStringLiteral("The model manifest is not valid JSON."));
    if (!root.is_object())
        throw ManifestFormatException(QStringLiteral("The model manifest is not a JSON object."));
    const auto artifacts = root.find("artifacts");
    if (artifacts == root.end() || !artifacts->is_object()) {
        throw ManifestFormatException(
            QStringLiteral("The model manifest has no \"artifacts\" object."));
    }
    QHash<QString, QString> digests;
    for (const auto &[name, value] : artifacts->items()) {
        if (!value.is_string()) {
            throw ManifestFormatException(
                QStringLiteral("The model manifest entry \"%1\" is not text.")
                    .arg(QString::fromStdString(name)));
        }
        // Lower-cased to match hex(): an entry "AB12" is stored as "ab12". File names keep their
        // case.
        digests.insert(QString::fromStdString(name),
                       QString::fromStdString(value.get<std::string>()).toLower());
    }
    return ModelManifest(std::move(digests));
}

QString ModelManifest::digestFor(const QString &fileName) const
{
    // The lookup needs the exact file name. A missing entry throws instead of giving an empty
    // digest, so an unlisted file cannot pass as one without requirements.
    const auto it = m_digests.constFind(fileName);
    if (it == m_digests.constEnd()) {
        throw ModelIntegrityException(
            u"No manifest entry for \""_s + fileName
            + u"\" — refusing to load an unverified artifact."_s);
    }
    return *it;
}

QString hex(const QByteArray &bytes)
{
    static constexpr char16_t digits[] = u"0123456789abcdef";
    QString text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // char may be signed, and a negative value would index outside the table. For 0xAF the
        // high half is 10, "a", and the low half 15, "f".
        const auto b = static_cast<unsigned char>(c);
        text.append(QChar(digits[b >> 4]));
        text.append(QChar(digits[b & 0x0f]));
    }
    return text;
}

QCoro::Task<QString> sha256File(QString path)
{
    // Model files are gigabytes: hash them on a worker, one chunk in memory at a time.
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    const auto hashing = QtConcurrent::run([path] { return hashFile(path); });
    // The worker has its own copy of the path, and this coroutine is suspended until the hash is
    // ready.
    const HashResult result = co_await hashing;
    if (!result.error.isEmpty())
        throw ModelFileException(result.error);
    co_return result.digest;
}

QCoro::Task<void> verifyModelFile(QString path, QString expectedDigest)
{
    auto hashing = sha256File(path);
    const QString actual = co_await hashing;
    // Only the expected side needs lower-casing, since the computed digest comes from hex(). The
    // message quotes it as the caller gave it.
    if (actual != expectedDigest.toLower()) {
        throw ModelIntegrityException(u"Integrity check failed for \""_s + path + u"\": expected "_s
                                      + expectedDigest + u", got "_s + actual + u"."_s);
    }
}

} // namespace orvane
