/*
 * Watches the note repository provider and prints one line to stderr once opening it has failed.
 * The constructor subscribes, the callback filters the states, and reasonOf() turns the exception
 * into text.
 */
#include "main/store_opening_report.h"

#include "core/app/uncaught_errors.h"
#include "core/data/note_repository_provider.h"
#include "platform/errors/message_exception.h"
#include "platform/state/provider_container.h"

#include <QQuickWindow>

#include <cstdio>

namespace orvane {

namespace {

// `error` must not be null, as rethrow_exception requires. A MessageException gives its own
// message; anything else goes through describeError().
QString reasonOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MessageException &failure) {
        return failure.message();
    } catch (...) {
        return describeError(std::current_exception()).text;
    }
}

} // namespace

StoreOpeningReport::StoreOpeningReport(std::shared_ptr<ProviderContainer> container, QQuickWindow *window)
    : QObject(window)
    , m_container(std::move(container))
{
    if (!m_container)
        return;
    m_store = m_container->watch(
        noteRepositoryProvider, [this](const AsyncValue<std::shared_ptr<NoteRepository>> &repository) {
            // An error seen during loading is left alone, since the attempt under way may still
            // succeed.
            if (!repository.isLoading() && repository.hasError())
                report(reasonOf(repository.error()));
        });
}

StoreOpeningReport::~StoreOpeningReport() = default;

QString StoreOpeningReport::failureLine(const QString &reason)
{
    return QStringLiteral("Orvane could not open your notes library: ") + reason;
}

void StoreOpeningReport::report(const QString &reason)
{
    // At most one line per object: later failures, even with another reason, are dropped.
    if (m_reported)
        return;
    m_reported = true;
    const QByteArray line = (failureLine(reason) + u'\n').toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

} // namespace orvane
