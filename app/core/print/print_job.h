#pragma once

// The print job: everything between "print this note" and the host's print window. It writes a
// job folder (the printable page, copies of the note's attachments, the remote images it could
// fetch), hands the folder to the host on `app.orvane/print` and waits for the window to answer,
// then deletes the folder. The host reads the folder for as long as its window lives, so nothing
// in it may be a link or come from outside it.
//
//   const std::optional<QString> failure = co_await runPrintJob(note, sources, dark, jobName, remote,
//                                                                stillExists, messenger);
//   // none: the window answered (printed or closed); "aborted", "unavailable", "busy", "load_failed" …
//
// Job folders live under printJobsDir() in this user's private temporary folder and are named by
// the current time in microseconds in base 36; each job first sweeps away what earlier ones left.

#include "core/print/printable_note.h"
#include "platform/channels/binary_messenger.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace orvane {

/// All remote images of one job together get at most this long …
inline constexpr std::chrono::milliseconds kPrintFetchBudget{8000};
/// … and each one at most this.
inline constexpr std::chrono::milliseconds kPrintFetchLimit{5000};

/// Fetches one remote image within a time limit; throws on any failure.
using PrintFetchRemote = std::function<QCoro::Task<QByteArray>(QString url, std::chrono::milliseconds limit)>;

/// The fetcher the job uses: _fetchRemote unless a test replaced it.
PrintFetchRemote &printFetchRemote();

/// The bytes of a remote image: the remote-image cache's file when it holds any (nothing is
/// written to the cache), else one GET of an http or https address answered 200 with a body,
/// given up when `limit` passes. Throws NetworkImageLoadException ("HTTP <status>" for another
/// status or an empty body).
QCoro::Task<QByteArray> _fetchRemote(QString url, std::chrono::milliseconds limit);

/// The file extension for image bytes by their signature: "jpg", "png", "gif", "webp", else "img".
QString _imageExt(const QByteArray &bytes);

/// A job folder's name: `micros` in base 36, lower-case digits.
QString printJobFolderName(qint64 micros);

/// Whether the note is still there (read again from the store).
using PrintStillExists = std::function<QCoro::Task<bool>()>;

/// Prints `note` through the host's print window on `messenger` (null: no host). `sources` maps
/// an attachment reference to its stored file; `remote` lists the web images in page order;
/// `jobName` names the print. None when the window answered; "aborted" when `stillExists` said
/// no before the window opened; else the host's error code, "unavailable" when nothing handles
/// the channel, "load_failed" for any other failure. The job folder is gone when this returns.
QCoro::Task<std::optional<QString>> runPrintJob(PrintableNote note, QHash<QString, QString> sources, bool dark,
                                                QString jobName, QStringList remote, PrintStillExists stillExists,
                                                BinaryMessenger *messenger);

} // namespace orvane
