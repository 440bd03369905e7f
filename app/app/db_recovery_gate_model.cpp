/*
 * Turns two pieces of container state, the recovery prompt's flag and the outcome of opening the
 * note store, into the values a QML layer binds to. Once QML has built the object, it finds the
 * engine's container and subscribes to both. Each subscription stores its new value and emits the
 * one shared signal only when that value differs. The user's answer travels back through the
 * prompt's notifier, or the event loop is told to exit.
 */
#include "app/db_recovery_gate_model.h"

#include "core/app/db_recovery_prompt_controller.h"
#include "core/app/uncaught_errors.h"
#include "core/data/note_repository_provider.h"
#include "platform/state/qml_provider_scope.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace orvane {

namespace {

// Never empty for a failure, so the failure always shows.
template<typename Value>
QString failureOf(const Value &value)
{
    // Call this only on a value that holds an error. A text of blanks counts as none: "  " with
    // the type name "IoError" gives "IoError", and with both empty the result is "Unknown error".
    const ErrorDescription description = describeError(value.error());
    if (!description.text.trimmed().isEmpty())
        return description.text;
    return description.typeName.isEmpty() ? QStringLiteral("Unknown error") : description.typeName;
}

} // namespace

QStringList DbRecoveryGateModel::promptParagraphs()
{
    return {
        QString::fromUtf16(u"Orvane found an existing notes library on this PC, but this copy of Orvane can't unlock "
                           u"it. This usually happens after switching between the installed and portable versions — "
                           u"each keeps its own encryption key, so only the version that created the library can read "
                           u"it."),
        QString::fromUtf16(u"To use those notes, close Orvane and go back to the version you used before. We recommend "
                           u"backing them up there — export your notebooks, or sign in with Orvane Sync — before "
                           u"switching again."),
        QString::fromUtf16(u"If you continue, this version starts with an empty library. Your existing notes stay "
                           u"parked on this PC and come back automatically if you switch back to the version that "
                           u"created them."),
    };
}

DbRecoveryGateModel::DbRecoveryGateModel(QObject *parent)
    : QObject(parent)
{
}

DbRecoveryGateModel::~DbRecoveryGateModel() = default;

void DbRecoveryGateModel::componentComplete()
{
    if (QQmlEngine *engine = qmlEngine(this))
        start(QmlProviderScope::of(*engine));
}

void DbRecoveryGateModel::start(ProviderContainer &container)
{
    // A second start is ignored, so the first container and its subscriptions stay in use.
    if (m_container)
        return;
    m_container = &container;
    m_prompt = container.watch(dbRecoveryPromptProvider, [this](const bool &showing) {
        if (m_promptShowing == showing)
            return;
        m_promptShowing = showing;
        Q_EMIT changed();
    });
    using Repository = AsyncValue<std::shared_ptr<NoteRepository>>;
    m_store = container.watch(noteRepositoryProvider, [this](const Repository &repository) {
        // Loading counts as no failure, so an earlier text is cleared when the store starts
        // loading again. openFailed() is derived from this text alone, which is why failureOf must
        // not return an empty one.
        const QString text = repository.isLoading() || !repository.hasError() ? QString() : failureOf(repository);
        // Compares the texts, not the errors: a new failure that reads the same emits nothing.
        if (m_failureText == text)
            return;
        m_failureText = text;
        Q_EMIT changed();
    });
}

void DbRecoveryGateModel::continueWithEmptyLibrary()
{
    // Before start() there is no container to answer to, and the call does nothing.
    if (m_container)
        m_container->notifier(dbRecoveryPromptProvider).confirmReset();
}

void DbRecoveryGateModel::closeApp()
{
    // The library stays as it is: the store's opening waits for an answer that never comes.
    if (exitApp)
        exitApp(0);
    else
        QCoreApplication::exit(0);
}

} // namespace orvane
