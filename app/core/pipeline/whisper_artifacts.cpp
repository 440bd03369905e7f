/*
 * Removes the recogniser's bracketed annotations in two passes: each becomes a space, so "well[
 * Music ]then" keeps its words apart, and the folding and trimming remove the surplus.
 */
#include "core/pipeline/whisper_artifacts.h"

#include "platform/text/ecma_regex.h"
#include "platform/text/trim.h"

namespace orvane {

QString stripWhisperArtifacts(const QString &text)
{
    static const EcmaRegex annotation(QStringLiteral(R"(\[\s*[A-Za-z_][A-Za-z _]*\s*\])"));
    static const EcmaRegex whiteSpace(QStringLiteral(R"(\s+)"));
    const QString spaced = annotation.replace(text, [](const EcmaMatch &) { return QStringLiteral(" "); });
    return trimWs(whiteSpace.replace(spaced, [](const EcmaMatch &) { return QStringLiteral(" "); }));
}

} // namespace orvane
