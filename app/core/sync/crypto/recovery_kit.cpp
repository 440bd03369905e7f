/*
 * Builds the text of a recovery kit and saves it where the user chooses. saveRecoveryKit awaits a
 * path from the dialog, then passes the UTF-8 bytes to writeReplacing, which fills a .part file
 * beside the target and renames it into place. Until that rename an existing file at the path is
 * untouched, so a failed write does not cost the user an older kit.
 */
#include "core/sync/crypto/recovery_kit.h"

#include "core/pipeline/delete_later.h"
#include "core/sync/crypto/crypto_exceptions.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <unistd.h>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

QCoro::Task<std::optional<QString>> showSaveDialog(QString suggestedFileName)
{
    std::unique_ptr<QFileDialog, DeleteLater> dialog(new QFileDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDirectory(QDir::homePath());
    dialog->selectFile(suggestedFileName);
    // A name typed without a suffix gets one: "kit" is returned as "kit.txt".
    dialog->setDefaultSuffix(u"txt"_s);
    dialog->open();
    // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
    auto finished = qCoro(dialog.get(), &QDialog::finished, std::chrono::milliseconds{-1});
    // open() returns at once, so the user's answer comes only through finished. The -1 means no
    // timeout, but this form of qCoro still yields an optional, which has to be checked before the
    // dialog code is read.
    const std::optional<int> result = co_await finished;
    if (!result || *result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return std::nullopt;
    co_return dialog->selectedFiles().constFirst();
}

// The kit holds the recovery key: only its owner may read it, from the moment the file exists.
void writeReplacing(const QString &path, const QByteArray &bytes)
{
    const QString partPath = path + u".part"_s;
    QFile part(partPath);
    // Always throws, so the steps after a call to it run only on success. The reason is already a
    // finished string when it gets here, so closing and removing the file cannot change the error
    // it reports.
    auto fail = [&](const QString &what, const QString &reason) {
        part.close();
        QFile::remove(partPath);
        throw CryptoFileException(what + u" "_s + QDir::toNativeSeparators(path) + u": "_s
                                  + reason);
    };
    // A .part left by an earlier attempt may have wider permissions; a new file gets ours.
    QFile::remove(partPath);
    // NewOnly makes open fail if the path exists, so the owner-only permissions belong to a file
    // created by this call and are never skipped for one already there.
    if (!part.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        fail(u"Could not write"_s, part.errorString());
    if (part.write(bytes) != bytes.size() || !part.flush())
        fail(u"Could not write"_s, part.errorString());
    // flush() only hands Qt's buffer to the system. Syncing before the rename keeps a crash from
    // leaving the final name on a file whose contents never reached the disk.
    if (::fsync(part.handle()) != 0)
        fail(u"Could not write"_s, QString::fromLocal8Bit(std::strerror(errno)));
    part.close();
    // std::filesystem::rename replaces an existing file in one step; QFile::rename would refuse.
    std::error_code error;
    // The .part name differs only by its ending, so both paths lie in one directory and the rename
    // does not have to cross file systems.
    std::filesystem::rename(partPath.toStdU16String(), path.toStdU16String(), error);
    if (error) {
        // The .part file already holds the full key text here, so it must not stay behind.
        QFile::remove(partPath);
        throw CryptoFileException(u"Could not replace "_s + QDir::toNativeSeparators(path) + u": "_s
                                  + QString::fromStdString(error.message()));
    }
}

} // namespace

SaveFileDialog systemSaveFileDialog()
{
    return showSaveDialog;
}

QString buildRecoveryKitText(const QDate &date, const QString &email,
                             const QString &recoveryKeyText)
{
    // Padded with zeros to a fixed width: 7 March 2025 becomes 2025-03-07.
    const QString created = QStringLiteral("%1-%2-%3")
                                .arg(date.year(), 4, 10, QLatin1Char('0'))
                                .arg(date.month(), 2, 10, QLatin1Char('0'))
                                .arg(date.day(), 2, 10, QLatin1Char('0'));
    const QStringList lines = {
        u"ORVANE RECOVERY KIT"_s,
        QString(19, QLatin1Char('=')),
        QString(),
        u"Account:  "_s + email,
        u"Created:  "_s + created,
        QString(),
        u"Recovery key:"_s,
        QString(),
        u"  "_s + recoveryKeyText,
        QString(),
        u"If you forget your password and are not signed in on"_s,
        u"any device, this key is the ONLY way to recover your"_s,
        u"synced notes. Orvane cannot recover it for you."_s,
        QString(),
        u"Store this file somewhere safe: a password manager,"_s,
        u"a printed copy, or a secure drive."_s,
    };
    // join() puts a line feed only between lines; the extra one ends the last line.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// The parameters are values because the coroutine keeps using them after it suspends; references
// to a caller's temporaries could dangle by then. This also keeps the dialog callable alive while
// its own task runs.
QCoro::Task<bool> saveRecoveryKit(QString contents, QString fileNameBase, SaveFileDialog dialog)
{
    if (!dialog)
        dialog = systemSaveFileDialog();
    auto asking = dialog(fileNameBase + u".txt"_s);
    const std::optional<QString> path = co_await asking;
    if (!path || path->isEmpty())
        co_return false;
    writeReplacing(*path, contents.toUtf8());
    co_return true;
}

} // namespace orvane
