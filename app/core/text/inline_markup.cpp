#include "core/text/inline_markup.h"

#include <array>
#include <vector>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

enum class InlineKind { image, link, code, bold, italic, bareUrl };

struct Patterns {
    EcmaRegex image{u"!\\[([^\\]]*)\\]\\((https?://[^\\s)]+|attachments/[0-9a-f]{32}\\.(?:jpg|png))\\)"_s};
    EcmaRegex link{u"\\[([^\\]]+)\\]\\((https?://[^\\s)]+)\\)"_s};
    EcmaRegex code{u"`([^`]+)`"_s};
    EcmaRegex bold{u"\\*\\*(.+?)\\*\\*"_s};
    EcmaRegex italicStar{u"\\*([^*]+?)\\*"_s};
    EcmaRegex italicUnderscore{u"(?<![A-Za-z0-9_])_(?=\\S)([^_]+?)(?<=\\S)_(?![A-Za-z0-9_])"_s};
    EcmaRegex bareUrl{u"(?<![\\w@/.])((?:https?://|www\\.)[^\\s<>]+)"_s, EcmaRegex::CaseInsensitive};
    EcmaRegex urlTail{u"[.,;:!?)\\]]+$"_s};
};

const Patterns &patterns()
{
    static const Patterns p;
    return p;
}

bool isAsciiWord(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

struct Probe {
    InlineKind kind;
    const EcmaRegex *re;
    // For a pattern that opens with a negative look-behind of one character: the characters it
    // refuses, and the characters a match can start with.
    bool (*refusedBefore)(QChar) = nullptr;
    bool (*canStartWith)(QChar) = nullptr;
};

// Tried in this order; on equal starts the earlier probe wins.
std::array<Probe, 7> probes()
{
    const Patterns &p = patterns();
    return {{
        {InlineKind::image, &p.image},
        {InlineKind::link, &p.link},
        {InlineKind::code, &p.code},
        {InlineKind::bold, &p.bold},
        {InlineKind::italic, &p.italicStar},
        {InlineKind::italic, &p.italicUnderscore, isAsciiWord, [](QChar c) { return c == u'_'; }},
        {InlineKind::bareUrl, &p.bareUrl,
         [](QChar c) { return isAsciiWord(c) || c == u'@' || c == u'/' || c == u'.'; },
         [](QChar c) { return c == u'h' || c == u'H' || c == u'w' || c == u'W'; }},
    }};
}

const QString kNbsp = u"&nbsp;"_s;

// What a piece inherits from the markup around it.
struct InlineStyle {
    bool bold = false;
    bool italic = false;
    std::optional<QString> link;
    std::optional<int> linkIndex;
};

// A match of a probe, positioned in the whole text.
struct Hit {
    qsizetype start = -1;
    qsizetype length = 0;
    QString group1;
    QString group2;

    bool found() const { return start >= 0; }
};

Hit hitAt(const EcmaMatch &m, qsizetype shift)
{
    if (!m.hasMatch())
        return {};
    return Hit{shift + m.capturedStart(), m.capturedLength(), m.captured(1), m.captured(2)};
}

// The first match of one probe in what remains of a text after a position, the rest being
// matched as a text of its own (a look-behind sees nothing before it). Searching every rest
// afresh for every piece would make long texts quadratic, so a match stays in hand until the
// position passes its start: from the second character of a rest on, an earlier rest and the
// later one look alike to every pattern. Only at the first character may a look-behind decide
// differently, when the character before it is one the look-behind refuses; that case is asked of
// the new rest. (Markup as the patterns stand never ends in such a character right before a
// possible start, but the parser should not depend on that.)
class ProbeCursor
{
public:
    ProbeCursor(const Probe &probe, const QString &text)
        : m_probe(probe)
        , m_text(text)
    {
    }

    const Hit &firstFrom(qsizetype position)
    {
        if (!m_searched || (m_hit.found() && m_hit.start < position)) {
            m_hit = searchRest(position);
            m_searched = true;
        } else if (m_hit.start != position && lookBehindMayDiffer(position)) {
            const Hit here = searchRest(position);
            if (here.start == position)
                m_hit = here;
        }
        return m_hit;
    }

    InlineKind kind() const { return m_probe.kind; }

private:
    Hit searchRest(qsizetype position) const { return hitAt(m_probe.re->match(m_text.mid(position)), position); }

    bool lookBehindMayDiffer(qsizetype position) const
    {
        return position > 0 && position < m_text.size() && m_probe.refusedBefore
            && m_probe.refusedBefore(m_text.at(position - 1)) && m_probe.canStartWith(m_text.at(position));
    }

    Probe m_probe;
    const QString &m_text;
    bool m_searched = false;
    Hit m_hit;
};

class InlineParser
{
public:
    QList<InlineRun> parse(const QString &text)
    {
        parse(text, InlineStyle{});
        return std::move(m_runs);
    }

private:
    void parse(const QString &text, const InlineStyle &style)
    {
        std::vector<ProbeCursor> cursors;
        for (const Probe &probe : probes())
            cursors.emplace_back(probe, text);
        qsizetype position = 0;
        while (position < text.size()) {
            Hit best;
            InlineKind bestKind = InlineKind::image;
            for (ProbeCursor &cursor : cursors) {
                const Hit &hit = cursor.firstFrom(position);
                if (hit.found() && (!best.found() || hit.start < best.start)) {
                    best = hit;
                    bestKind = cursor.kind();
                }
            }
            if (!best.found()) {
                emitText(text.mid(position), style);
                return;
            }
            emitText(text.mid(position, best.start - position), style);
            position = best.start + handle(bestKind, best, style);
        }
    }

    // Handles one match; gives the number of characters it consumed from its start.
    qsizetype handle(InlineKind kind, const Hit &hit, const InlineStyle &style)
    {
        switch (kind) {
        case InlineKind::image: {
            InlineRun run = styled(hit.group1, style);
            run.imageSrc = hit.group2;
            m_runs.append(run);
            break;
        }
        case InlineKind::link: {
            InlineStyle inner = style;
            inner.link = hit.group2;
            inner.linkIndex = m_linkCounter++;
            parse(hit.group1, inner);
            break;
        }
        case InlineKind::code: {
            InlineRun run = styled(hit.group1, style);
            run.code = true;
            m_runs.append(run);
            break;
        }
        case InlineKind::bold: {
            InlineStyle inner = style;
            inner.bold = true;
            parse(hit.group1, inner);
            break;
        }
        case InlineKind::italic: {
            InlineStyle inner = style;
            inner.italic = true;
            parse(hit.group1, inner);
            break;
        }
        case InlineKind::bareUrl:
            return bareUrl(hit, style);
        }
        return hit.length;
    }

    // The bare address is the whole match (group 1); its closing punctuation is left for the text.
    qsizetype bareUrl(const Hit &hit, const InlineStyle &style)
    {
        const QString &address = hit.group1;
        const QString shown = patterns().urlTail.replaceFirst(address, [](const EcmaMatch &) { return QString(); });
        if (shown.isEmpty()) {
            emitText(address, style);
            return hit.length;
        }
        InlineRun run;
        run.text = shown;
        run.bold = style.bold;
        run.italic = style.italic;
        run.isBareUrl = true;
        run.link = shown.startsWith(u"www."_s, Qt::CaseInsensitive) ? u"https://"_s + shown : shown;
        run.linkIndex = m_linkCounter++;
        m_runs.append(run);
        return hit.length - (address.size() - shown.size());
    }

    void emitText(const QString &piece, const InlineStyle &style)
    {
        if (!piece.isEmpty())
            m_runs.append(styled(decodeEntities(piece), style));
    }

    static InlineRun styled(const QString &text, const InlineStyle &style)
    {
        InlineRun run;
        run.text = text;
        run.bold = style.bold;
        run.italic = style.italic;
        run.link = style.link;
        run.linkIndex = style.linkIndex;
        return run;
    }

    QList<InlineRun> m_runs;
    int m_linkCounter = 0;
};

} // namespace

const EcmaRegex &inlineImageRe()
{
    return patterns().image;
}

QList<InlineRun> parseInlineRuns(const QString &text)
{
    return InlineParser().parse(text);
}

bool hasInlineMarkup(const QString &text)
{
    if (text.contains(kNbsp))
        return true;
    for (const Probe &probe : probes()) {
        if (probe.re->test(text))
            return true;
    }
    return false;
}

QString decodeEntities(const QString &text)
{
    return QString(text).replace(kNbsp, QString(QChar(0x00A0)));
}

} // namespace orvane
