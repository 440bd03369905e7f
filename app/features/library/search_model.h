#pragma once

// The full-text search screen (SearchScreen.qml): the text of its field, the query that the
// results show, and the results as note cards. The query follows the field 200 ms after the last
// change (trimmed), so typing quickly runs one search; a blank query runs none and shows the
// hint. A tap on a result opens it with every result as the order the reading pane's arrow keys
// step through.
//
//   SearchModel { id: vm }                                   // QML
//   TextField { onTextChanged: vm.text = text }
//   ListView { model: vm.results; delegate: NoteCard { onTapped: vm.open(index) } }
//
// A card is marked selected in the two-pane layout when its note is the selected note.

#include "core/data/notes/note.h"
#include "core/widgets/note_card_list_model.h"
#include "platform/state/provider_container.h"
#include "platform/time/timers.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

namespace orvane {

class SearchModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    /// The field's text as typed.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    /// The trimmed query the results show; empty until the first pause in typing.
    Q_PROPERTY(QString query READ query NOTIFY queryChanged)
    /// "hint" (no query), "loading", "error", "empty" (no matches) or "results".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    /// The text of the hint or of the no-match view.
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)
    /// The search failure's text ("error").
    Q_PROPERTY(QString errorText READ errorText NOTIFY statusChanged)
    Q_PROPERTY(orvane::NoteCardListModel *results READ results CONSTANT)

public:
    /// The pause in typing after which the query follows the field.
    static constexpr std::chrono::milliseconds kDebounce{200};

    explicit SearchModel(QObject *parent = nullptr);
    ~SearchModel() override;

    /// Follows the selection and the searches of `container`, which must outlive this.
    void start(ProviderContainer &container);

    QString text() const { return m_text; }
    /// A change of the field's text: the query follows after a pause of kDebounce.
    void setText(const QString &text);
    QString query() const { return m_query; }
    QString status() const;
    QString message() const;
    QString errorText() const { return m_errorText; }
    NoteCardListModel *results() const { return m_results; }

    /// A tap on result `row`: opens its note, the results in their order as its siblings.
    Q_INVOKABLE void open(int row);
    /// The back button: pops the route.
    Q_INVOKABLE void back();

    void classBegin() override {}
    /// Starts with the engine's state container.
    void componentComplete() override;

Q_SIGNALS:
    void textChanged();
    void queryChanged();
    void statusChanged();

private:
    enum class Status { hint, loading, error, empty, results };

    void applyQuery();
    void setResults(const AsyncValue<QList<Note>> &value);
    void setStatus(Status status, const QString &errorText = {});
    void updateRows();

    ProviderContainer *m_container = nullptr;
    QString m_text;
    QString m_query;
    Status m_status = Status::hint;
    QString m_errorText;
    QList<Note> m_notes;
    bool m_expanded = false;
    std::optional<QString> m_selected;
    NoteCardListModel *m_results = nullptr;
    TimerHandle m_debounce;
    Subscription m_searchWatch;
    Subscription m_expandedWatch;
    Subscription m_selectedWatch;
};

} // namespace orvane
