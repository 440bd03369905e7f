/*
 * Builds the printable document as one string and lists the images it needs. The body is written
 * before anything else, because the endnotes come from the same writer once it has gone through
 * the blocks; the parts are then joined in page order, from head to script. The policy and the
 * page take the script from one function, so the digest matches the text between the tags.
 * Collecting the images is a separate pass over the blocks that comes earlier, so that its sources
 * can be gathered and handed back as resources.
 */
#include "core/print/note_print_html.h"

#include "core/print/html_escape.h"
#include "core/print/print_css.h"
#include "core/print/print_origin.h"
#include "core/print/print_writer.h"
#include "core/text/block_layout.h"
#include "core/text/inline_markup.h"
#include "core/text/markdown_table.h"

#include <QCryptographicHash>
#include <QSet>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// Tells the print window when the page can print. The drop cap is dropped when the opening
// paragraph, laid out at the paper's column width (660 CSS pixels), is shorter than one and a half
// lines: the raised letter would hang below a paragraph too short to hold it. The policy's digest
// is computed from this exact text, so any change to it is picked up by the next build.
const QString kScript = uR"JS((function(){var resolveReady;window.__orvaneReadyPromise=new Promise(function(resolve){resolveReady=resolve;});function post(message){if(window.chrome&&window.chrome.webview){window.chrome.webview.postMessage(message);}}function ready(){var p=document.querySelector('p.dropcap');if(p){var article=document.querySelector('article');var width=article.style.width;article.style.width='660px';var lineHeight=parseFloat(getComputedStyle(p).lineHeight);if(lineHeight>0&&p.getBoundingClientRect().height<1.5*lineHeight){p.classList.remove('dropcap');}article.style.width=width;}window.__orvaneReady=true;resolveReady(true);post('ready');}window.addEventListener('load',function(){document.fonts.ready.then(function(){ready();},function(){ready();});});window.addEventListener('beforeprint',function(){post('beforeprint');});window.addEventListener('afterprint',function(){post('afterprint');});})();)JS"_s;

QString contentSecurityPolicy()
{
    // The browser hashes the UTF-8 bytes of the inline script and compares them with this digest.
    // A single space added between the tags would keep the script from running, and the page would
    // not post "ready".
    const QByteArray digest = QCryptographicHash::hash(notePrintScript().toUtf8(), QCryptographicHash::Sha256);
    // default-src 'none' shuts out each kind of load that has no entry of its own, so a new kind
    // of resource in the page needs a line here.
    return QStringList{
        u"default-src 'none'"_s,
        u"img-src "_s + QLatin1StringView(kPrintOrigin),
        u"font-src data:"_s,
        u"style-src 'unsafe-inline'"_s,
        u"script-src 'sha256-"_s + QString::fromLatin1(digest.toBase64()) + u'\'',
    }
        .join(u"; "_s);
}

QString summarySection(const QStringList &lines)
{
    // Without lines there is no card at all; otherwise an empty box with its label would print.
    if (lines.isEmpty())
        return {};
    QString out = u"<section class=\"summary\"><div class=\"summary-label\">SUMMARY</div>"
                  u"<div class=\"summary-items\">"_s;
    for (const QString &line : lines) {
        out += u"<div class=\"summary-item\"><span class=\"mk\">\u2014</span><span class=\"tx\">"_s + _lines(line)
            + u"</span></div>"_s;
    }
    return out + u"</div></section>"_s;
}

} // namespace

const QString &notePrintScript()
{
    return kScript;
}

QString buildNotePrintHtml(const PrintableNote &note, const PrintResources &resources,
                           const PrintCodeSpans &codeSpans)
{
    PrintWriter writer(resources.images, codeSpans);
    // The whole list goes in, because codeSpans is keyed by position in note.blocks; dropping
    // blocks beforehand would shift the highlighting onto the wrong ones.
    const QString body = writer.blocks(annotateBlocks(note.blocks, note.dropCap));

    QString html = u"<!doctype html><html><head><meta charset=\"utf-8\">"_s;
    // A policy in a meta tag governs only what comes after it, so it has to stand before the style
    // and the script.
    html += u"<meta http-equiv=\"Content-Security-Policy\" content=\""_s + escapeHtmlAttribute(contentSecurityPolicy())
        + u"\">"_s;
    html += u"<meta name=\"color-scheme\" content=\"light\">"_s;
    html += u"<title>"_s + escapeHtmlText(note.title) + u"</title>"_s;
    html += u"<style>"_s + resources.fontCss + notePrintCss() + u"</style>"_s;
    html += u"</head><body><article>"_s;
    // Upper case is applied before escaping, so that the entities the escaping writes keep their
    // spelling.
    html += u"<div class=\"kicker\">"_s + escapeHtmlText(note.kicker.toUpper()) + u"</div>"_s;
    html += u"<h1 class=\"title\">"_s + escapeHtmlText(note.title) + u"</h1>"_s;
    if (!note.meta.isEmpty())
        html += u"<div class=\"meta\">"_s + escapeHtmlText(note.meta) + u"</div>"_s;
    html += u"<div class=\"rule\"></div>"_s;
    html += summarySection(note.summary);
    html += body;
    // endnotes takes no arguments and rests on what the writer met in blocks, so it cannot be
    // called before the body is built.
    html += writer.endnotes();
    html += u"</article><script>"_s + notePrintScript() + u"</script></body></html>"_s;
    return html;
}

QStringList collectPrintImages(const QList<NoteBlock> &blocks)
{
    QStringList sources;
    // The set answers whether a source was already seen, while the list keeps the order: a.png,
    // b.png, a.png gives a.png, b.png.
    QSet<QString> seen;
    const auto gather = [&](const QString &text) {
        for (const InlineRun &run : parseInlineRuns(text)) {
            if (run.imageSrc && !seen.contains(*run.imageSrc)) {
                seen.insert(*run.imageSrc);
                sources.append(*run.imageSrc);
            }
        }
    };
    for (const NoteBlock &block : blocks) {
        switch (block.type) {
        case NoteBlockType::bullet:
            if (const std::optional<TaskItem> task = NoteBlock::asTask(block.text))
                gather(task->text);
            else
                gather(block.text);
            break;
        case NoteBlockType::paragraph:
        case NoteBlockType::numbered:
        case NoteBlockType::quote:
            gather(block.text);
            break;
        case NoteBlockType::table:
            for (const QStringList &row : parseTable(block.text).rows) {
                for (const QString &cell : row)
                    gather(cell);
            }
            break;
        // These are listed by name instead of under a default, so a compiler that checks switches
        // can point out a block type added later.
        case NoteBlockType::heading:
        case NoteBlockType::code:
        case NoteBlockType::divider:
            break;
        }
    }
    return sources;
}

} // namespace orvane
