#include "core/text/markdown_import.h"

#include "core/text/markdown_parser.h"
#include "platform/text/ecma_regex.h"
#include "platform/text/trim.h"

using namespace Qt::StringLiterals;

namespace orvane {

NewNote markdownImportNote(const QString &notebookId, const std::optional<QString> &folderId, const QString &text,
                           const MarkdownImportOptions &options)
{
    // The new note's blocks get their ids when they are stored.
    ParsedMarkdown parsed = parseMarkdown(text, true, ParsedBlockIds::none);
    QString title = parsed.title;
    // Any "# " line counts here, one inside a code fence too: such a text keeps the parse's title.
    static const EcmaRegex titleLineRe(u"^\\s*# "_s, EcmaRegex::Multiline);
    if (!titleLineRe.test(text) && options.fallbackTitle) {
        const QString fallback = trimWs(*options.fallbackTitle);
        if (!fallback.isEmpty())
            title = fallback;
    }

    NewNote note;
    note.blocks = std::move(parsed.blocks);
    note.notebookId = notebookId;
    note.folderId = folderId;
    note.title = title;
    note.style = NoteStyle::prose;
    note.position = options.position;
    note.attachments = options.attachments;
    return note;
}

QCoro::Task<QString> importMarkdown(NoteCreator &creator, QString notebookId, std::optional<QString> folderId,
                                    QString text, MarkdownImportOptions options)
{
    QCoro::Task<QString> creating = creator.createNote(markdownImportNote(notebookId, folderId, text, options));
    co_return co_await std::move(creating);
}

} // namespace orvane
