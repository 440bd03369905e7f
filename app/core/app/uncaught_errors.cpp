/*
 * Sends an error to the one installed handler and falls back to a console warning when there is
 * none, it declines or it throws. For the warning the exception is rethrown to learn its type and
 * text.
 */
#include "core/app/uncaught_errors.h"

#include <QDebug>
#include <QLoggingCategory>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace orvane {

namespace {

Q_LOGGING_CATEGORY(lcUncaught, "orvane.uncaught")

UncaughtErrorHandler &installedHandler()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static UncaughtErrorHandler handler;
    return handler;
}

QString demangle(const char *name)
{
    int status = 0;
    // The demangled name is allocated with malloc, hence std::free; on failure the raw name is
    // returned.
    std::unique_ptr<char, void (*)(void *)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                      std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

} // namespace

void setUncaughtErrorHandler(UncaughtErrorHandler handler)
{
    installedHandler() = std::move(handler);
}

ErrorDescription describeError(std::exception_ptr error)
{
    if (!error)
        return {QStringLiteral("unknown"), QString()};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return {demangle(typeid(e).name()), QString::fromUtf8(e.what())};
    } catch (...) {
        // Names types outside std::exception too: a thrown int gives "int" with an empty text.
        const std::type_info *type = abi::__cxa_current_exception_type();
        return {type ? demangle(type->name()) : QStringLiteral("unknown"), QString()};
    }
}

void reportUncaughtError(std::exception_ptr error, const QString &stack)
{
    // Stays false when the handler throws, so the error still reaches the console.
    bool handled = false;
    if (const auto &handler = installedHandler()) {
        try {
            handled = handler(error, stack);
        } catch (...) {
            // A failing handler must not turn one uncaught error into two.
        }
    }
    if (handled)
        return;
    const ErrorDescription description = describeError(error);
    qCWarning(lcUncaught).noquote() << "Uncaught error:" << description.typeName << description.text
                                    << (stack.isEmpty() ? QString() : QStringLiteral("\n") + stack);
}

} // namespace orvane
