/*
 * Computes text edits and menu contents from the arguments alone; the only lasting data are two
 * constant lists, built on first use and returned by reference. The edit functions return offsets
 * and text and leave applying them to the caller. A menu is built first and then passed back in
 * for its labels, because one label depends on which other entries are present.
 */
#include "features/notes/editor/editor_text.h"

#include <algorithm>

namespace orvane {

// Measures the common start, then the common end of what remains, and replaces the middle. "abcd"
// to "abXd" has prefix 2 and suffix 1, which gives {2, 3, "X"}.
TextReplacement smallestReplacement(const QString &from, const QString &to)
{
    const qsizetype shorter = std::min(from.size(), to.size());
    qsizetype prefix = 0;
    while (prefix < shorter && from.at(prefix) == to.at(prefix))
        ++prefix;
    qsizetype suffix = 0;
    // The limit keeps the suffix from overlapping the prefix. For "aa" to "aaa" the prefix takes
    // 2, the suffix stays 0 and the result is {2, 2, "a"}; without it, end would fall before
    // start.
    while (suffix < shorter - prefix && from.at(from.size() - 1 - suffix) == to.at(to.size() - 1 - suffix))
        ++suffix;
    // Never split a surrogate pair: the field would hold half a character between the two steps.
    if (prefix > 0 && from.at(prefix - 1).isHighSurrogate())
        --prefix;
    // A suffix that begins with a low surrogate has its high half in the replaced range, so the
    // low half joins it there. Testing `from` is enough, as the suffix is the same in both texts.
    if (suffix > 0 && from.at(from.size() - suffix).isLowSurrogate())
        --suffix;
    // `end` counts in the old text, while the inserted piece is cut from the new one.
    return {int(prefix), int(from.size() - suffix), to.mid(prefix, to.size() - suffix - prefix)};
}

TokenInsertion insertImageToken(const QString &text, FieldSelection selection, const QString &token)
{
    if (!selection.isValidFor(text.size()))
        selection = {int(text.size()), int(text.size())};
    // The selection may run backwards, with start after end.
    const int from = std::min(selection.start, selection.end);
    const int to = std::max(selection.start, selection.end);
    const QString before = text.left(from);
    const QString after = text.mid(to);
    QString inserted;
    if (!before.isEmpty() && !before.endsWith(u'\n'))
        inserted += u'\n';
    inserted += QStringLiteral("![](") + token + u')';
    // Taken before the closing line break is added, so the caret lands right behind the token.
    // Token "t" at offset 1 of "ab" gives "a", a break, "![](t)", a break and "b", with the caret
    // at 8.
    const int caret = int(before.size() + inserted.size());
    if (!after.isEmpty() && !after.startsWith(u'\n'))
        inserted += u'\n';
    return {before + inserted + after, caret};
}

// Entries are lower case and without a dot, the form dropExtensionOf returns.
const QStringList &acceptedImageExtensions()
{
    static const QStringList extensions{
        QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("webp"),
        QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("heic"), QStringLiteral("heif"),
        QStringLiteral("tif"),  QStringLiteral("tiff"),
    };
    return extensions;
}

QString dropExtensionOf(const QString &path)
{
    // The last dot of the whole path counts: "a.tar.GZ" gives "gz" and "name." gives an empty
    // text.
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 ? QString() : path.mid(dot + 1).toLower();
}

QList<BodyMenuItem> bodyMenuItems(bool hasSelection, bool canPaste, bool hasText, bool clipboardHasImage)
{
    QList<BodyMenuItem> items;
    if (hasSelection) {
        items.append(BodyMenuItem::cut);
        items.append(BodyMenuItem::copy);
    }
    if (canPaste)
        items.append(BodyMenuItem::paste);
    if (hasText)
        items.append(BodyMenuItem::selectAll);
    if (clipboardHasImage) {
        // That is selectAll when present, otherwise the end. With all four flags set the menu is
        // cut, copy, paste, pasteImage, selectAll.
        const auto other = std::find_if(items.begin(), items.end(), [](BodyMenuItem item) {
            return item != BodyMenuItem::cut && item != BodyMenuItem::copy && item != BodyMenuItem::paste;
        });
        items.insert(other, BodyMenuItem::pasteImage);
    }
    return items;
}

QString bodyMenuLabel(BodyMenuItem item, const QList<BodyMenuItem> &items)
{
    switch (item) {
    case BodyMenuItem::cut:
        return QStringLiteral("Cut");
    case BodyMenuItem::copy:
        return QStringLiteral("Copy");
    case BodyMenuItem::paste:
        return QStringLiteral("Paste");
    case BodyMenuItem::pasteImage:
        return items.contains(BodyMenuItem::paste) ? QStringLiteral("Paste image") : QStringLiteral("Paste");
    case BodyMenuItem::selectAll:
        // Leaves the switch for the return below, which also gives the function a result on every
        // path.
        break;
    }
    return QStringLiteral("Select all");
}

const QList<FormattingHelpRow> &formattingHelpRows()
{
    static const QList<FormattingHelpRow> rows{
        {QStringLiteral("# Heading"), QStringLiteral("Large heading")},
        {QStringLiteral("## Heading"), QStringLiteral("Section heading")},
        {QStringLiteral("### Heading"), QStringLiteral("Small heading")},
        {QStringLiteral("**bold**"), QStringLiteral("Bold")},
        {QStringLiteral("*italic*"), QStringLiteral("Italic")},
        {QStringLiteral("`code`"), QStringLiteral("Inline code")},
        {QStringLiteral("[text](https://url)"), QStringLiteral("Link")},
        {QStringLiteral("- item"), QStringLiteral("Bullet list")},
        {QStringLiteral("- [ ] task"), QStringLiteral("Checkbox (- [x] when done)")},
        {QStringLiteral("1. item"), QStringLiteral("Numbered list")},
        {QStringLiteral("> quote"), QStringLiteral("Block quote")},
        {QStringLiteral("``` … ```"), QStringLiteral("Code block (fences on their own lines)")},
        {QStringLiteral("| a | b |"), QStringLiteral("Table (a |---|---| row under the header)")},
        {QStringLiteral("---"), QStringLiteral("Divider")},
    };
    return rows;
}

} // namespace orvane
