#pragma once

#include <QString>

namespace orvane {

/// The recogniser's text without its bracketed annotations of letters, spaces and underscores
/// ("[BLANK_AUDIO]", "[ Music ]"), with white space folded to single spaces and trimmed. Brackets
/// holding digits or punctuation ("[00:01]") stay.
QString stripWhisperArtifacts(const QString &text);

} // namespace orvane
