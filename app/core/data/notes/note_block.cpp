/*
 * Keeps task marks and code language tags inside a block's plain text and takes them out again,
 * and builds blocks with fresh ids.
 */
#include "core/data/notes/note_block.h"

#include "platform/text/ecma_regex.h"
#include "platform/text/trim.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {
const EcmaRegex &taskRe()
{
    // Built once, on first use. The dot stops at a line break and $ matches only the end, so
    // multi-line text is no task.
    static const EcmaRegex re(u"^\\[([ xX])\\]\\s?(.*)$"_s);
    return re;
}
} // namespace

std::optional<TaskItem> NoteBlock::asTask(const QString &text)
{
    const EcmaMatch m = taskRe().match(text);
    if (!m.hasMatch())
        return std::nullopt;
    return TaskItem{m.captured(1) != u" "_s, m.captured(2)};
}

QString NoteBlock::setTaskChecked(const QString &text, bool checked)
{
    const std::optional<TaskItem> task = asTask(text);
    // Dropping the old marker first keeps markers from piling up: unchecking "[X] milk" gives "[ ]
    // milk".
    return (checked ? u"[x] "_s : u"[ ] "_s) + (task ? task->text : text);
}

CodeParts NoteBlock::splitCode(const QString &text)
{
    const qsizetype nl = text.indexOf(u'\n');
    if (nl < 0)
        return CodeParts{text, QString()};
    return CodeParts{text.mid(nl + 1), trimWs(text.left(nl))};
}

QString NoteBlock::joinCode(const QString &lang, const QString &body)
{
    return lang + u'\n' + body;
}

NoteBlock newNoteBlock(NoteBlockType type, const QString &text, int indent)
{
    return NoteBlock{QUuid::createUuid().toString(QUuid::WithoutBraces), type, text, indent};
}

} // namespace orvane
