/*
 * Turns a caught exception into log text by rethrowing it and reading what reaches the handler;
 * the type name and the message come from separate rethrows that describeError joins.
 */
#include "platform/errors/error_description.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace orvane {
namespace {

QString demangledName(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle returns malloc'ed memory, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     &std::free);
    const QString full = status == 0 && name ? QString::fromUtf8(name.get()) : QString::fromUtf8(type.name());
    // Only the class's own name: the namespaces say nothing to someone reading the log.
    const qsizetype templateStart = full.indexOf(u'<');
    // Searching back from the first '<' skips any "::" inside template arguments: "a::Box<b::C>"
    // gives "Box<b::C>".
    const qsizetype separator = full.lastIndexOf(u"::", templateStart < 0 ? -1 : templateStart);
    return separator < 0 ? full : full.mid(separator + 2);
}

} // namespace

QString errorTypeName(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("UnknownError");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // typeid of a reference to a polymorphic object gives the thrown type, not std::exception.
        return demangledName(typeid(e));
    } catch (...) {
        return QStringLiteral("UnknownError");
    }
}

QString errorMessage(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return {};
    }
}

QString describeError(const std::exception_ptr &error)
{
    QString message = errorMessage(error);
    const qsizetype lineEnd = message.indexOf(u'\n');
    if (lineEnd >= 0)
        message.truncate(lineEnd);
    // An error without a message still keeps the separator: "UnknownError: ".
    return errorTypeName(error) + QStringLiteral(": ") + message.left(200);
}

} // namespace orvane
