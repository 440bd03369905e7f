/*
 * Breaks text at the gentlest place that satisfies the budget. Pieces that fit are gathered by a
 * Packer that writes into the result list, while an over-long piece bypasses it and is split by
 * words. The packer is emptied before such a piece, which keeps the chunks in text order.
 */
#include "core/pipeline/text_chunker.h"

#include "platform/text/ecma_regex.h"
#include "platform/text/trim.h"

#include <algorithm>

namespace orvane {
namespace {

// Packs pieces into chunks of at most `budget` characters, one space between pieces.
class Packer
{
public:
    // Holds a reference to the list, which must outlive the packer.
    Packer(QStringList &out, int budget)
        : m_out(out)
        , m_budget(budget)
    {
    }

    void add(const QString &piece)
    {
        // The extra 1 is the joining space: with a budget of 10, a buffer of 5 accepts a piece of
        // 4 but not one of 5. A piece over the budget is not split here, so the caller must keep
        // those out.
        if (!m_buffer.isEmpty() && m_buffer.size() + piece.size() + 1 > m_budget)
            flush();
        if (!m_buffer.isEmpty())
            m_buffer += u' ';
        m_buffer += piece;
    }

    void flush()
    {
        const QString chunk = trimWs(m_buffer);
        if (!chunk.isEmpty())
            m_out.append(chunk);
        m_buffer.clear();
    }

private:
    QStringList &m_out;
    int m_budget;
    QString m_buffer;
};

} // namespace

QStringList chunkText(const QString &text, int budget)
{
    budget = std::max(budget, 1);
    // The lookbehind leaves the stop mark with its sentence, and "3.5" stays whole because no
    // white space follows the stop.
    static const EcmaRegex sentenceBreak(QStringLiteral(R"((?<=[.!?])\s+|\n+)"));
    const QString t = trimWs(text);
    if (t.isEmpty())
        return {};
    if (t.size() <= budget)
        return {t};

    QStringList chunks;
    Packer packer(chunks, budget);
    for (const QString &raw : sentenceBreak.split(t)) {
        const QString piece = trimWs(raw);
        if (piece.isEmpty())
            continue;
        if (piece.size() > budget) {
            packer.flush();
            // The last piece is not topped up; the next sentence starts a new chunk.
            chunks.append(_splitByWords(piece, budget));
        } else {
            packer.add(piece);
        }
    }
    packer.flush();
    return chunks;
}

QStringList _splitByWords(const QString &text, int budget)
{
    // With a budget of 0 the slicing loop below would never advance.
    budget = std::max(budget, 1);
    static const EcmaRegex whiteSpace(QStringLiteral(R"(\s+)"));
    QStringList pieces;
    QString buffer;
    for (const QString &word : whiteSpace.split(text)) {
        if (word.isEmpty())
            continue;
        if (word.size() > budget) {
            // Earlier words go out first to keep the order. With a budget of 4, a word of 10 then
            // gives slices of 4, 4 and 2.
            if (!buffer.isEmpty()) {
                pieces.append(buffer);
                buffer.clear();
            }
            for (qsizetype at = 0; at < word.size(); at += budget)
                pieces.append(word.mid(at, budget));
            continue;
        }
        if (!buffer.isEmpty() && buffer.size() + word.size() + 1 > budget) {
            pieces.append(buffer);
            buffer.clear();
        }
        if (!buffer.isEmpty())
            buffer += u' ';
        buffer += word;
    }
    if (!buffer.isEmpty())
        pieces.append(buffer);
    return pieces;
}

} // namespace orvane
