#include "core/text/inline_markup.h"

#include <array>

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

struct Probe {
    InlineKind kind;
    const EcmaRegex *re;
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
        {InlineKind::italic, &p.italicUnderscore},
        {InlineKind::bareUrl, &p.bareUrl},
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
        const auto candidates = probes();
        qsizetype position = 0;
        while (position < text.size()) {
            // Matched against the rest alone: look-behind sees nothing before the position.
            const QString rest = text.mid(position);
            EcmaMatch best;
            InlineKind bestKind = InlineKind::image;
            for (const Probe &probe : candidates) {
                const EcmaMatch m = probe.re->match(rest);
                if (m.hasMatch() && (!best.hasMatch() || m.capturedStart() < best.capturedStart())) {
                    best = m;
                    bestKind = probe.kind;
                }
            }
            if (!best.hasMatch()) {
                emitText(rest, style);
                return;
            }
            emitText(rest.left(best.capturedStart()), style);
            position += best.capturedStart() + handle(bestKind, best, style);
        }
    }

    // Handles one match; gives the number of characters it consumed from its start.
    qsizetype handle(InlineKind kind, const EcmaMatch &m, const InlineStyle &style)
    {
        switch (kind) {
        case InlineKind::image: {
            InlineRun run = styled(m.captured(1), style);
            run.imageSrc = m.captured(2);
            m_runs.append(run);
            break;
        }
        case InlineKind::link: {
            InlineStyle inner = style;
            inner.link = m.captured(2);
            inner.linkIndex = m_linkCounter++;
            parse(m.captured(1), inner);
            break;
        }
        case InlineKind::code: {
            InlineRun run = styled(m.captured(1), style);
            run.code = true;
            m_runs.append(run);
            break;
        }
        case InlineKind::bold: {
            InlineStyle inner = style;
            inner.bold = true;
            parse(m.captured(1), inner);
            break;
        }
        case InlineKind::italic: {
            InlineStyle inner = style;
            inner.italic = true;
            parse(m.captured(1), inner);
            break;
        }
        case InlineKind::bareUrl:
            return bareUrl(m, style);
        }
        return m.capturedLength();
    }

    qsizetype bareUrl(const EcmaMatch &m, const InlineStyle &style)
    {
        const QString address = m.captured(1);
        const QString shown = patterns().urlTail.replaceFirst(address, [](const EcmaMatch &) { return QString(); });
        if (shown.isEmpty()) {
            emitText(m.captured(), style);
            return m.capturedLength();
        }
        InlineRun run;
        run.text = shown;
        run.bold = style.bold;
        run.italic = style.italic;
        run.isBareUrl = true;
        run.link = shown.startsWith(u"www."_s, Qt::CaseInsensitive) ? u"https://"_s + shown : shown;
        run.linkIndex = m_linkCounter++;
        m_runs.append(run);
        // The trailing punctuation is read again as ordinary text.
        return m.capturedLength() - (address.size() - shown.size());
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
