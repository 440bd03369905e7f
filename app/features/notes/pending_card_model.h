#pragma once

// The card of a note whose capture never finished (PendingCard.qml): what is missing and the one
// action that can finish the note. Its kind comes from the note: a transcript that only needs
// shaping ("finish"), a recording to generate from ("saved"), raw audio that was never saved as a
// recording ("unsaved"), or nothing to work from ("none").
//
//   PendingCardModel { id: card; pane: head.model }
//   Button { visible: card.hasAction; text: card.actionLabel; onClicked: card.act() }

#include "core/data/notes/note.h"
#include "features/notes/reading_pane_model.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace orvane {

class PendingCardModel : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(orvane::ReadingPaneModel *pane READ pane WRITE setPane NOTIFY paneChanged)
    /// "finish", "saved", "unsaved", "none", or empty when no card shows.
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool hasAction READ hasAction NOTIFY changed)
    Q_PROPERTY(QString actionIcon READ actionIcon NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)

public:
    enum class Kind { hidden, finish, saved, unsaved, none };

    explicit PendingCardModel(QObject *parent = nullptr);
    ~PendingCardModel() override;

    /// Follows the capture of `container`, which must outlive this.
    void start(ProviderContainer &container);
    /// The note shown; the card is worked out again.
    void setNote(const Note &note);

    ReadingPaneModel *pane() const { return m_pane; }
    void setPane(ReadingPaneModel *pane);

    Kind cardKind() const { return m_kind; }
    QString kind() const;
    QString message() const;
    bool hasAction() const { return m_kind == Kind::finish || m_kind == Kind::saved || m_kind == Kind::unsaved; }
    QString actionIcon() const;
    QString actionLabel() const;
    /// The recording of this note is being saved again.
    bool saving() const { return m_saving; }

    /// The card's button.
    Q_INVOKABLE void act();
    /// Saves the note's raw audio as a recording again; one at a time.
    QCoro::Task<void> retrySaveRecording();

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void paneChanged();
    void changed();

private:
    QCoro::Task<void> lookUp(quint64 lookup, Note note);
    void takePaneNote();
    bool beingCreated() const;

    ProviderContainer *m_container = nullptr;
    QPointer<ReadingPaneModel> m_pane;
    QMetaObject::Connection m_paneConnection;
    Subscription m_captureWatch;
    std::optional<QString> m_activeNoteId;
    std::optional<Note> m_note;
    quint64 m_lookup = 0;
    Kind m_kind = Kind::hidden;
    bool m_saving = false;
};

} // namespace orvane
