/*
 * Turns changesets into sealed text and back: encode, box and Base64 on the way out, the reverse
 * on the way in. Pages and snapshots use different codecs but share the same two helpers. The
 * blocking functions are static and use nothing but their arguments, which lets the coroutine
 * forms run them on a worker and await the result.
 */
#include "core/sync/sync_service.h"

#include "core/sync/changeset_codec.h"
#include "core/sync/crypto/crypto_exceptions.h"
#include "core/sync/crypto/sync_crypto.h"
#include "core/sync/crypto/worker_call.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

QString seal(const QByteArray &sek, const QByteArray &encoded)
{
    return QString::fromLatin1(SyncCrypto::seal(sek, encoded).toBase64());
}

// The clear bytes of a sealed text: Base64, then the box.
QByteArray open(const QByteArray &sek, const QString &text)
{
    // Strict decoding matters here: by default Qt skips invalid characters, and damaged text would
    // reach the box as different bytes.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw CryptoArgumentException(u"A sealed text is not Base64"_s);
    // The box comes first here, while sealing takes the key first. Both are byte arrays, so the
    // compiler would not notice a swap.
    return SyncCrypto::open(*decoded, sek);
}

} // namespace

QString SyncService::_sealChangeset(const QByteArray &sek, const CrdtChangeset &changeset)
{
    return seal(sek, ChangesetCodec::encode(changeset));
}

QString SyncService::_sealSnapshotStatic(const QByteArray &sek, const CrdtChangeset &changeset)
{
    return seal(sek, SnapshotCodec::encode(changeset));
}

// The number of changesets opened is also the index of the text that failed: if the second of
// three texts fails, one changeset and an error come back, and the third text is never tried.
SyncService::PageOpening SyncService::_openPage(const QByteArray &sek, const QStringList &texts)
{
    PageOpening page;
    for (const QString &text : texts) {
        // The block spans Base64, box and codec, so a failure in any of them becomes the page's
        // error and the changesets opened before it are kept.
        try {
            page.decoded.append(ChangesetCodec::decode(open(sek, text)));
        } catch (const std::exception &error) {
            page.error = QString::fromUtf8(error.what());
            break;
        } catch (...) {
            page.error = u"Unknown error"_s;
            break;
        }
    }
    return page;
}

CrdtChangeset SyncService::_openSnapshotStatic(const QByteArray &sek, const QString &text)
{
    return SnapshotCodec::decode(open(sek, text));
}

// Each worker gets its own copies of the key and the data, and shares nothing with the caller.

QCoro::Task<QString> SyncService::_sealChangesetOffMain(QByteArray sek, CrdtChangeset changeset)
{
    // The parameters are taken by value and moved into the closure, so the work does not depend on
    // the caller's objects staying alive while the coroutine is suspended.
    auto sealing = runOnWorker([sek = std::move(sek), changeset = std::move(changeset)] {
        return _sealChangeset(sek, changeset);
    });
    const QString text = co_await sealing;
    co_return text;
}

QCoro::Task<QString> SyncService::_sealSnapshotOffMain(QByteArray sek, CrdtChangeset changeset)
{
    auto sealing = runOnWorker([sek = std::move(sek), changeset = std::move(changeset)] {
        return _sealSnapshotStatic(sek, changeset);
    });
    const QString text = co_await sealing;
    co_return text;
}

QCoro::Task<SyncService::PageOpening> SyncService::_openPageOffMain(QByteArray sek, QStringList texts)
{
    // A text that fails to open travels back inside the result and not as an exception, together
    // with what was opened before it.
    auto opening = runOnWorker([sek = std::move(sek), texts = std::move(texts)] { return _openPage(sek, texts); });
    PageOpening page = co_await opening;
    co_return page;
}

QCoro::Task<CrdtChangeset> SyncService::_openSnapshotOffMain(QByteArray sek, QString text)
{
    auto opening
        = runOnWorker([sek = std::move(sek), text = std::move(text)] { return _openSnapshotStatic(sek, text); });
    CrdtChangeset changeset = co_await opening;
    co_return changeset;
}

} // namespace orvane
