/*
 * Produces transcripts and notes by fixed rules instead of a model, so the same input gives the
 * same result. Transcription uses only the length of the recording and emits numbered sentences
 * for it; structuring splits the text into sentences and builds an outline and a prose version
 * from them. Both report through their callback and end without an outcome when it answers false.
 */
#include "scripted_pro_engine.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace orvane::server {

namespace {

// Built byte by byte, so the host's byte order does not matter; the uint8_t casts keep a negative
// char from spreading its sign into the higher bits.
uint32_t le32(const char *p)
{
    return uint32_t(uint8_t(p[0])) | (uint32_t(uint8_t(p[1])) << 8) | (uint32_t(uint8_t(p[2])) << 16)
        | (uint32_t(uint8_t(p[3])) << 24);
}

// Unlike std::isspace, this does not depend on the locale and accepts negative char values.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(const std::string &text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

/// Sentences of the text, each with its closing punctuation, white space folded to single spaces.
std::vector<std::string> sentencesOf(const std::string &text)
{
    std::vector<std::string> sentences;
    std::string current;
    bool pendingSpace = false;
    for (char c : text) {
        if (isSpace(c)) {
            // The space is written only once another character follows, and not at the start of a
            // sentence: "a  b. c" gives "a b." and "c".
            pendingSpace = !current.empty();
            continue;
        }
        if (pendingSpace) {
            current.push_back(' ');
            pendingSpace = false;
        }
        current.push_back(c);
        // The mark ends a sentence wherever it stands, so "3.5 km" becomes "3." and "5 km".
        if (c == '.' || c == '!' || c == '?') {
            sentences.push_back(current);
            current.clear();
        }
    }
    // Text after the last mark is kept as a sentence without punctuation.
    if (!current.empty())
        sentences.push_back(current);
    return sentences;
}

std::string titleOf(const std::vector<std::string> &sentences)
{
    if (sentences.empty())
        return "Untitled note";
    std::istringstream words(sentences.front());
    std::string word;
    std::string title;
    // Takes up to six words of the first sentence. Trailing punctuation goes next, which can leave
    // nothing, as with "."; the fixed title is used then.
    for (int i = 0; i < 6 && words >> word; ++i)
        title += (title.empty() ? "" : " ") + word;
    while (!title.empty() && std::strchr(".!?,;:", title.back()))
        title.pop_back();
    return title.empty() ? "Untitled note" : title;
}

std::string outlineOf(const std::string &title, const std::vector<std::string> &sentences)
{
    std::string markdown = "# " + title + "\n\n";
    for (const auto &sentence : sentences)
        markdown += "- " + sentence + "\n";
    return markdown;
}

std::string proseOf(const std::string &title, const std::vector<std::string> &sentences, const std::string &strength)
{
    const std::size_t perParagraph = strength == "high" ? 2 : strength == "low" ? 5 : 3;
    std::string markdown = "# " + title + "\n";
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        // With three per paragraph, sentences 0 and 3 open one; this newline and the one that
        // closed the line before form the blank line between paragraphs.
        markdown += i % perParagraph == 0 ? "\n" : " ";
        markdown += sentences[i];
        if (i + 1 == sentences.size() || (i + 1) % perParagraph == 0)
            markdown += "\n";
    }
    return markdown;
}

/// The Markdown cut after each run of white space, as a language model would stream it.
std::vector<std::string> piecesOf(const std::string &markdown)
{
    std::vector<std::string> pieces;
    std::string current;
    for (std::size_t i = 0; i < markdown.size(); ++i) {
        current.push_back(markdown[i]);
        // True at the last character of a white-space run: "# A\n\nB" is cut into "# ", "A\n\n"
        // and "B", which joined give the text back.
        const bool spaceEnds = isSpace(markdown[i]) && (i + 1 == markdown.size() || !isSpace(markdown[i + 1]));
        if (spaceEnds) {
            pieces.push_back(current);
            current.clear();
        }
    }
    if (!current.empty())
        pieces.push_back(current);
    return pieces;
}

} // namespace

// Walks the RIFF chunks up to "data". The "fmt " chunk has to come earlier, because its byte rate
// turns the data size into seconds. There is no value for a file of another format or one that
// ends too soon.
std::optional<double> ScriptedProEngine::wavSeconds(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    char riff[12];
    if (!in.read(riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return std::nullopt;
    uint32_t byteRate = 0;
    while (true) {
        char header[8];
        if (!in.read(header, sizeof header))
            return std::nullopt;
        const uint32_t size = le32(header + 4);
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (size < 16)
                return std::nullopt;
            char format[16];
            if (!in.read(format, sizeof format))
                return std::nullopt;
            byteRate = le32(format + 8);
            // Chunks are padded to an even length and the size leaves out the pad byte, so a
            // format chunk of 17 bytes skips 2 more after the 16 read.
            in.seekg(size - 16 + (size & 1), std::ios::cur);
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (byteRate == 0)
                return std::nullopt;
            // A writer that streamed the file may leave the size unset; the rest of the file is the data then.
            uint64_t dataBytes = size;
            const auto here = static_cast<uint64_t>(in.tellg());
            const uint64_t fileBytes = std::filesystem::file_size(file);
            if (size == 0 || size == 0xffffffffu || here + size > fileBytes)
                dataBytes = fileBytes - here;
            // 320000 bytes at 32000 bytes per second make 10 seconds.
            return double(dataBytes) / double(byteRate);
        } else {
            in.seekg(size + (size & 1), std::ios::cur);
        }
        if (!in)
            return std::nullopt;
    }
}

double ScriptedProEngine::measureSeconds(const TranscriptionJob &job)
{
    // A length read from the file wins over the declared one, which counts only when it is above
    // 0.
    if (const auto seconds = wavSeconds(job.audio))
        return *seconds;
    if (job.declaredDurationMs > 0)
        return double(job.declaredDurationMs) / 1000.0;
    // Compressed audio of unknown length: count it as 128 kbit/s.
    return double(job.bytes) / 16000.0;
}

std::optional<TranscriptionOutcome>
ScriptedProEngine::transcribe(const TranscriptionJob &job, const std::function<bool(const TranscriptChunk &)> &onChunk)
{
    const double seconds = measureSeconds(job);
    // At least one chunk, so an empty recording still gives a sentence.
    const int total = std::max(1, int(std::ceil(seconds / kChunkSeconds)));
    std::string text;
    for (int index = 0; index < total; ++index) {
        if (!text.empty())
            text += " ";
        if (job.diarize)
            text += "Speaker " + std::to_string(index % 2 + 1) + ": ";
        text += "This is scripted sentence " + std::to_string(index + 1) + " of " + std::to_string(total) + ".";
        // Each chunk carries the whole text so far, not just the new sentence.
        if (!onChunk(TranscriptChunk{index, total, text}))
            return std::nullopt;
    }
    return TranscriptionOutcome{text, "scripted-" + job.mode};
}

std::optional<StructureOutcome> ScriptedProEngine::structure(const StructureJob &job,
                                                             const std::function<bool(const std::string &)> &onPiece)
{
    const auto sentences = sentencesOf(trim(job.text));
    const std::string title = titleOf(sentences);
    const std::string outline = outlineOf(title, sentences);
    const std::string prose = proseOf(title, sentences, job.proseStrength);
    StructureOutcome outcome;
    outcome.summary = sentences.empty() ? std::string() : sentences.front();
    outcome.model = "scripted-structure";
    // A summary-only run ends here with the Markdown fields empty and without calling onPiece.
    if (job.summaryOnly)
        return outcome;
    const bool wantsOutline = job.style == "outline";
    outcome.markdown = wantsOutline ? outline : prose;
    outcome.altStyle = wantsOutline ? "prose" : "outline";
    outcome.altMarkdown = wantsOutline ? prose : outline;
    for (const auto &piece : piecesOf(outcome.markdown)) {
        if (!onPiece(piece))
            return std::nullopt;
    }
    return outcome;
}

} // namespace orvane::server
