#include "main/store_opening_report.h"

#include "core/app/db_recovery_prompt_controller.h"
#include "core/app/uncaught_errors.h"
#include "core/data/note_repository_provider.h"
#include "platform/secure/secure_store_exception.h"
#include "platform/state/provider_container.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <cstdio>

namespace orvane {

namespace {

QString reasonOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreException &failure) {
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
    // frameSwapped may come from the render thread; the queued call runs here.
    connect(window, &QQuickWindow::frameSwapped, this, &StoreOpeningReport::start, Qt::QueuedConnection);
}

StoreOpeningReport::~StoreOpeningReport() = default;

QString StoreOpeningReport::failureLine(const QString &reason)
{
    return QStringLiteral("Orvane could not open your notes library: ") + reason;
}

void StoreOpeningReport::start()
{
    if (m_started || !m_container)
        return;
    m_started = true;
    m_recoveryPrompt = m_container->watch(dbRecoveryPromptProvider, [this](bool asked) {
        if (asked)
            fail(QStringLiteral("Can't unlock your notes library: this copy of Orvane cannot decrypt the library "
                                "it found. Nothing was changed."));
    });
    m_store = m_container->watch(
        noteRepositoryProvider, [this](const AsyncValue<std::shared_ptr<NoteRepository>> &repository) {
            if (!repository.isLoading() && repository.hasError())
                fail(reasonOf(repository.error()));
        });
}

void StoreOpeningReport::fail(const QString &reason)
{
    if (m_failed)
        return;
    m_failed = true;
    const QByteArray line = (failureLine(reason) + u'\n').toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
    QCoreApplication::exit(1);
}

} // namespace orvane
