/*
 * Trims by finding the bounds of the text to keep with isWs and cutting once, so both ends share
 * one definition of white space.
 */
#include "platform/text/trim.h"

namespace orvane {

namespace {

qsizetype firstNonWs(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && isWs(text.at(i)))
        ++i;
    return i;
}

qsizetype endOfNonWs(const QString &text, qsizetype from)
{
    // Stopping at `from` keeps the end from passing the start: for two spaces both are 2, and the
    // slice is empty.
    qsizetype end = text.size();
    while (end > from && isWs(text.at(end - 1)))
        --end;
    return end;
}

// Returns `text` itself (shared, no copy) when nothing is cut.
QString slice(const QString &text, qsizetype start, qsizetype end)
{
    if (start == 0 && end == text.size())
        return text;
    return text.mid(start, end - start);
}

} // namespace

QString trimWs(const QString &text)
{
    const qsizetype start = firstNonWs(text);
    return slice(text, start, endOfNonWs(text, start));
}

QString trimWsStart(const QString &text)
{
    return slice(text, firstNonWs(text), text.size());
}

QString trimWsEnd(const QString &text)
{
    return slice(text, 0, endOfNonWs(text, 0));
}

} // namespace orvane
