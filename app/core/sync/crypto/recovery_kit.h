#pragma once

// The recovery kit: a short text file the user may keep with the recovery key in it.

#include <QCoroTask>
#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace orvane {

/// The name base of the kit file; the dialog suggests it with ".txt".
inline constexpr char16_t kRecoveryKitFileNameBase[] = u"orvane-recovery-kit";

/// Asks the user where to save a file, suggesting `suggestedFileName`; none when cancelled.
using SaveFileDialog
    = std::function<QCoro::Task<std::optional<QString>>(QString suggestedFileName)>;

/// The platform's save-file dialog, opened without blocking the event loop.
SaveFileDialog systemSaveFileDialog();

/// The kit's sixteen LF-terminated lines: heading, the account's e-mail (nothing after the label
/// when `email` is empty), `date` as YYYY-MM-DD, and the key text indented by two spaces.
QString buildRecoveryKitText(const QDate &date, const QString &email,
                             const QString &recoveryKeyText);

/// Asks for a path with `dialog` (the system dialog when empty), suggesting `fileNameBase` +
/// ".txt", and writes `contents` there as UTF-8, replacing any file. True when saved, false when
/// the user cancelled (nothing is written). Throws CryptoFileException when writing fails.
QCoro::Task<bool> saveRecoveryKit(QString contents,
                                  QString fileNameBase
                                  = QString::fromUtf16(kRecoveryKitFileNameBase),
                                  SaveFileDialog dialog = {});

} // namespace orvane
