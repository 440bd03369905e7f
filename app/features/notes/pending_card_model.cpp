/*
 * Works out a card from a note and from the id of the note being captured, then turns the card's
 * kind into texts and an action. A note arrives from the pane or straight through setNote, and the
 * container through start; either may come first, so start runs setNote again. setNote decides at
 * once what the note itself shows and leaves the rest to the lookUp coroutine, whose answer counts
 * only while no newer note has been set. act sends the button to regeneration, to a capture from
 * the recording, or to retrySaveRecording.
 */
#include "features/notes/pending_card_model.h"

#include "core/app/run_detached.h"
#include "core/data/note_repository_provider.h"
#include "core/data/notes/note_repository.h"
#include "core/media/source_audio.h"
#include "core/media/source_audio_recovery.h"
#include "core/sync/kept_audio_path.h"
#include "core/widgets/toast_service.h"
#include "features/capture/capture_providers.h"
#include "features/notes/providers/notes_refresh.h"
#include "features/notes/reading_pane_model.h"
#include "platform/state/qml_provider_scope.h"
#include "router/navigation_actions.h"

#include <QQmlEngine>

namespace orvane {

PendingCardModel::PendingCardModel(QObject *parent)
    : QObject(parent)
{
}

PendingCardModel::~PendingCardModel() = default;

// QML calls this once the element's bindings are set. A container already given through start
// stays in use.
void PendingCardModel::componentComplete()
{
    if (m_container)
        return;
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void PendingCardModel::start(ProviderContainer &container)
{
    if (m_container)
        return;
    m_container = &container;
    m_captureWatch = container.watch(captureControllerProvider, [this](const CaptureState &state) {
        // Capture state changes that leave the active note as it was can't alter the card, so they
        // start no new lookup.
        if (state.activeNoteId == m_activeNoteId)
            return;
        m_activeNoteId = state.activeNoteId;
        if (m_note)
            setNote(*m_note);
    });
    // A note set before the container was known had no lookup, so it goes through setNote again.
    if (m_note)
        setNote(*m_note);
}

// Changing to a null pane keeps the last note and its card. The old pane's connection is cut
// first, so its later notes no longer reach this card.
void PendingCardModel::setPane(ReadingPaneModel *pane)
{
    if (m_pane == pane)
        return;
    QObject::disconnect(m_paneConnection);
    m_pane = pane;
    if (pane)
        m_paneConnection = connect(pane, &ReadingPaneModel::noteChanged, this, &PendingCardModel::takePaneNote);
    takePaneNote();
    Q_EMIT paneChanged();
}

void PendingCardModel::takePaneNote()
{
    // A pane that is loading, failed or has lost its note offers nothing here, and the card stays
    // as it was.
    if (m_pane && m_pane->note())
        setNote(*m_pane->note());
}

bool PendingCardModel::beingCreated() const
{
    // With no active capture the optional is empty and equals no id, so this is false.
    return m_note && m_activeNoteId == m_note->id;
}

void PendingCardModel::setNote(const Note &note)
{
    // The argument can be *m_note itself, as start and the capture watch pass it. Resetting m_note
    // before this copy would destroy the source.
    m_note = note;
    // The number rises even when no lookup follows, which retires one still running. If lookup 4
    // is waiting when the next note makes it 5, the answer carrying 4 is dropped.
    const quint64 lookup = ++m_lookup;
    if (!note.pending) {
        m_kind = Kind::hidden;
    } else if (!note.rawTranscript.value_or(QString()).trimmed().isEmpty()) {
        // A transcript wins over a recording; one that is nothing but whitespace counts as absent.
        m_kind = Kind::finish;
    } else {
        // Until the lookup answers: the recording's card when the note names one.
        m_kind = note.audioPath || note.audioBackupId ? Kind::saved : Kind::hidden;
        if (m_container)
            runDetached(lookUp(lookup, note));
    }
    Q_EMIT changed();
}

// Takes the note by value because the coroutine can outlive the caller's reference.
QCoro::Task<void> PendingCardModel::lookUp(quint64 lookup, Note note)
{
    const QPointer<PendingCardModel> self(this);
    Kind kind = Kind::none;
    try {
        // A backup id settles the card without checking a file. A kept path has to resolve to a
        // recording first, otherwise the card falls from "saved" to "none".
        if (note.audioBackupId) {
            kind = Kind::saved;
        } else if (note.audioPath) {
            auto finding = resolveKeptAudioPath(*note.audioPath);
            const std::optional<QString> kept = co_await finding;
            // This follows a suspension, so it must not touch members: the model may be gone until
            // the check of self below.
            kind = kept ? Kind::saved : Kind::none;
        } else if (m_activeNoteId != note.id && hasPendingSourceAudio(note.id)) {
            // Raw audio of the note being captured right now does not count as unsaved.
            kind = Kind::unsaved;
        }
    } catch (const std::exception &) {
        // A lookup that throws gives the same card as finding nothing.
        kind = Kind::none;
    }
    if (!self || lookup != m_lookup)
        co_return;
    m_kind = kind;
    Q_EMIT changed();
}

QString PendingCardModel::kind() const
{
    switch (m_kind) {
    case Kind::hidden:
        break;
    case Kind::finish:
        return QStringLiteral("finish");
    case Kind::saved:
        return QStringLiteral("saved");
    case Kind::unsaved:
        return QStringLiteral("unsaved");
    case Kind::none:
        return QStringLiteral("none");
    }
    return {};
}

QString PendingCardModel::message() const
{
    switch (m_kind) {
    case Kind::hidden:
        break;
    case Kind::finish:
        return QStringLiteral("The transcript is saved, but shaping didn\u2019t finish. Use the 'Regenerate' option from "
                              "the note\u2019s menu to retry.");
    case Kind::saved:
        return QStringLiteral("This note hasn\u2019t been generated yet. Regenerate it from the original recording.");
    case Kind::unsaved:
        return QStringLiteral("Your recording is on this device, but it couldn\u2019t be saved as audio yet. Free up "
                              "some storage, then try again.");
    case Kind::none:
        return QStringLiteral(
            "This note hasn\u2019t been generated, and there\u2019s no saved audio to regenerate it from.");
    }
    return {};
}

// Kinds without an action also get "play", so hasAction has to decide whether the button shows.
QString PendingCardModel::actionIcon() const
{
    return m_kind == Kind::unsaved ? QStringLiteral("refresh") : QStringLiteral("play");
}

QString PendingCardModel::actionLabel() const
{
    switch (m_kind) {
    case Kind::finish:
        return QStringLiteral("Finish note");
    case Kind::saved:
        return QStringLiteral("Generate from audio");
    case Kind::unsaved:
        // The button keeps its action while saving; a second press ends at the m_saving check in
        // retrySaveRecording.
        return m_saving ? QStringLiteral("Saving recording\u2026") : QStringLiteral("Try again");
    case Kind::hidden:
    case Kind::none:
        break;
    }
    return {};
}

void PendingCardModel::act()
{
    if (!m_container || !m_note)
        return;
    switch (m_kind) {
    case Kind::finish:
        // Regeneration belongs to the pane, so without one this press does nothing.
        if (m_pane)
            runDetached(m_pane->startRegenerate(m_note->style, /*recordHistory=*/false));
        break;
    case Kind::saved:
        // The capture fills this same note through importNoteId. sourcePath is empty when the note
        // is known by its backup id alone.
        openCapture(*m_container, NewNoteTarget{.notebookId = m_note->notebookId,
                                                .folderId = m_note->folderId,
                                                .sourcePath = m_note->audioPath,
                                                .importNoteId = m_note->id});
        break;
    case Kind::unsaved:
        runDetached(retrySaveRecording());
        break;
    case Kind::hidden:
    case Kind::none:
        break;
    }
}

QCoro::Task<void> PendingCardModel::retrySaveRecording()
{
    if (m_saving || !m_container || !m_note)
        co_return;
    if (beingCreated()) {
        showOrvaneToast(QStringLiteral("This note is still being created."));
        co_return;
    }
    const QPointer<PendingCardModel> self(this);
    ProviderContainer &container = *m_container;
    // The card may show another note by the time the awaits return, so the id is fixed here.
    const QString noteId = m_note->id;
    // Set before the first suspension, so a second call made meanwhile returns at the top.
    m_saving = true;
    Q_EMIT changed();
    bool saved = false;
    try {
        auto opening = container.readFuture(noteRepositoryProvider);
        const std::shared_ptr<NoteRepository> repository = co_await opening;
        auto salvaging = recoverPendingSourceAudioFor(*repository, noteId);
        co_await salvaging;
        // Success is judged by reading the note back: it has to exist and name an audio path.
        auto reading = repository->getNote(noteId);
        const std::optional<Note> note = co_await reading;
        saved = note && note->audioPath;
    } catch (const std::exception &) {
        saved = false;
    }
    // If the model went during the save, neither the refresh nor the toast follows.
    if (!self)
        co_return;
    m_saving = false;
    Q_EMIT changed();
    // The refresh makes the pane load the note again, and its noteChanged brings the new audio
    // path to setNote, which moves the card on from "unsaved".
    if (saved)
        refreshNotesContainer(container);
    else
        showOrvaneToast(QStringLiteral("The recording still couldn\u2019t be saved."));
}

} // namespace orvane
