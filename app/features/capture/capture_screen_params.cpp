/*
 * Turns the loosely typed argument map of a capture screen into CaptureScreenParams, key by key.
 * Texts stay unset when their key is missing or null, while each flag has its own default, so an
 * empty map yields neither an import nor a regeneration.
 */
#include "features/capture/capture_screen_params.h"

#include "platform/text/enum_names.h"

namespace orvane {

namespace {

// Unset must stay nullopt rather than become an empty string, because importing() and
// regenerating() test only for presence.
std::optional<QString> optionalText(const QVariantMap &arguments, const QString &key)
{
    const QVariant value = arguments.value(key);
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toString();
}

} // namespace

CaptureScreenParams CaptureScreenParams::fromArguments(const QVariantMap &arguments)
{
    CaptureScreenParams params;
    NewNoteTarget &target = params.target;
    target.notebookId = optionalText(arguments, QStringLiteral("notebookId"));
    target.folderId = optionalText(arguments, QStringLiteral("folderId"));
    target.sourcePath = optionalText(arguments, QStringLiteral("sourcePath"));
    target.importNoteId = optionalText(arguments, QStringLiteral("importNoteId"));
    target.regenerateNoteId = optionalText(arguments, QStringLiteral("regenerateNoteId"));
    if (const std::optional<QString> style = optionalText(arguments, QStringLiteral("style")))
        target.style = enumByName<NoteStyle>(*style);
    target.forceLocal = arguments.value(QStringLiteral("forceLocal"), false).toBool();
    target.isVideo = arguments.value(QStringLiteral("isVideo"), false).toBool();
    target.summaryOnly = arguments.value(QStringLiteral("summaryOnly"), false).toBool();
    // The one flag that defaults to true: a caller has to pass false explicitly to turn it off.
    target.recordHistory = arguments.value(QStringLiteral("recordHistory"), true).toBool();
    params.reopen = arguments.value(QStringLiteral("reopen"), false).toBool();
    params.inPane = arguments.value(QStringLiteral("inPane"), false).toBool();
    return params;
}

} // namespace orvane
