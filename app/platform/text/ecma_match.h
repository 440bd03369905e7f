#pragma once

#include <QRegularExpressionMatch>
#include <QString>

namespace orvane {

/// One match of an EcmaRegex. Positions are UTF-16 code units into the subject; a group that
/// took no part in the match has a null text and the position -1.
class EcmaMatch
{
public:
    EcmaMatch() = default;

    /// True when the pattern matched.
    bool hasMatch() const { return m_match.hasMatch(); }
    /// Number of capturing groups of the pattern (group 0, the whole match, not counted).
    int groupCount() const { return m_match.regularExpression().captureCount(); }

    /// Text of group `n` (0 is the whole match); a null QString when the group did not take part.
    QString captured(int n = 0) const
    {
        const qsizetype start = capturedStart(n);
        return start < 0 ? QString() : m_subject.mid(start, capturedEnd(n) - start);
    }
    /// Text of the named group; a null QString when it did not take part or does not exist.
    QString captured(const QString &name) const
    {
        const qsizetype start = m_match.capturedStart(name);
        return start < 0 ? QString() : m_subject.mid(start, m_match.capturedEnd(name) - start);
    }
    /// Start of group `n`, or -1.
    qsizetype capturedStart(int n = 0) const { return m_match.capturedStart(n); }
    /// End (exclusive) of group `n`, or -1.
    qsizetype capturedEnd(int n = 0) const { return m_match.capturedEnd(n); }
    /// Length of group `n`; 0 when it did not take part.
    qsizetype capturedLength(int n = 0) const { return capturedStart(n) < 0 ? 0 : capturedEnd(n) - capturedStart(n); }
    /// The subject the match was made in.
    const QString &subject() const { return m_subject; }

private:
    friend class EcmaRegex;
    EcmaMatch(QString subject, QRegularExpressionMatch match)
        : m_subject(std::move(subject))
        , m_match(std::move(match))
    {
    }

    // Texts come from the caller's subject: the matcher may have seen a copy with lone surrogates
    // replaced (same length, same positions).
    QString m_subject;
    QRegularExpressionMatch m_match;
};

} // namespace orvane
