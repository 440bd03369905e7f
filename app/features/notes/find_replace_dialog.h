#pragma once

// The find-and-replace dialog over one note: a "Find" field that counts its matches on every
// change, a "Replace with" field, and a confirm button that works only while there is at least
// one match. The caller gives the counting; the dialog gives back the two texts as typed.
//
//   auto asking = showFindReplaceDialog([note](const QString &find) { return countInNote(note, find); });
//   const std::optional<FindReplaceResult> result = co_await asking;   // none: dismissed

#include "core/widgets/prompt_request.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

/// The number of matches of a search text.
using MatchCounter = std::function<int(const QString &find)>;

/// What the user confirmed: both texts exactly as typed (blanks kept; `replace` may be empty).
struct FindReplaceResult {
    QString find;
    QString replace;
};

/// The dialog's state as its view (FindReplaceDialog.qml) binds to it.
class FindReplaceModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The find-and-replace dialog is opened through showFindReplaceDialog")
    Q_PROPERTY(QString findText READ findText WRITE setFindText NOTIFY findTextChanged)
    Q_PROPERTY(QString replaceText READ replaceText WRITE setReplaceText NOTIFY replaceTextChanged)
    /// Matches of the find text; 0 until the field first changes.
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    /// "" for an empty find field, "No matches", "1 match", "3 matches".
    Q_PROPERTY(QString countLine READ countLine NOTIFY countChanged)
    /// "Replace", or "Replace " and the count.
    Q_PROPERTY(QString confirmLabel READ confirmLabel NOTIFY countChanged)
    /// The confirm button works: at least one match.
    Q_PROPERTY(bool canReplace READ canReplace NOTIFY countChanged)

public:
    explicit FindReplaceModel(MatchCounter counter, QObject *parent = nullptr);

    QString findText() const { return m_find; }
    /// Counts again.
    void setFindText(const QString &text);
    QString replaceText() const { return m_replace; }
    void setReplaceText(const QString &text);
    int count() const { return m_count; }
    QString countLine() const;
    QString confirmLabel() const;
    bool canReplace() const { return m_count >= 1; }

    /// The confirm button and Enter in "Replace with": the result, or nothing without a match.
    Q_INVOKABLE void submit();

Q_SIGNALS:
    void findTextChanged();
    void replaceTextChanged();
    void countChanged();
    /// Sent by a submit that has a result.
    void submitted();

private:
    MatchCounter m_counter;
    QString m_find;
    QString m_replace;
    int m_count = 0;
};

/// The open dialog, as the UiHost shows it.
class FindReplaceRequest : public PromptRequest
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The find-and-replace dialog is opened through showFindReplaceDialog")
    Q_PROPERTY(orvane::FindReplaceModel *model READ model CONSTANT)

public:
    explicit FindReplaceRequest(MatchCounter counter, QObject *parent = nullptr);

    QUrl view() const override;
    FindReplaceModel *model() const { return m_model; }

    /// "Cancel": closes without a result.
    Q_INVOKABLE void cancel();

private:
    FindReplaceModel *m_model;
};

/// Opens the dialog on the app-wide UiHost; the two texts, or nothing when it was dismissed (or
/// no UiHost exists).
QCoro::Task<std::optional<FindReplaceResult>> showFindReplaceDialog(MatchCounter counter);

} // namespace orvane
