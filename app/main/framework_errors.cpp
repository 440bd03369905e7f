#include "main/framework_errors.h"

#include "core/app/event_log.h"
#include "core/app/uncaught_errors.h"

#include <QQmlEngine>
#include <QQmlError>

namespace orvane {

void routeFrameworkErrors(QQmlEngine &engine)
{
    // outputWarningsToStandardError stays on: the engine's own console report follows.
    QObject::connect(&engine, &QQmlEngine::warnings, &engine, &logFrameworkErrors);
}

void logFrameworkErrors(const QList<QQmlError> &errors)
{
    for (const QQmlError &error : errors) {
        // A QML error has no call stack; where it happened stands in for one.
        QString where = error.url().toString();
        if (error.line() > 0)
            where += QStringLiteral(":%1:%2").arg(error.line()).arg(error.column());
        EventLog::error(QString::fromUtf16(kFrameworkErrorEvent), QStringLiteral("QQmlError"), error.description(),
                        where);
    }
}

void routeUncaughtErrors()
{
    setUncaughtErrorHandler([](std::exception_ptr error, const QString &stack) {
        const ErrorDescription description = describeError(error);
        EventLog::error(QString::fromUtf16(kUncaughtErrorEvent), description.typeName, description.text, stack);
        return false;
    });
}

} // namespace orvane
