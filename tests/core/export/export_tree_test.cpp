/*
 * Builds small sets of folders and notes, runs them through the export builders and compares the
 * files that come out, by path and in order. Each result entry is either a note with its Markdown
 * text or an image with the path to copy it from. The naming helpers are tested first on their
 * own, since the tree tests rely on cleaned and numbered names. The fixtures are plain values, so
 * no database or disk is involved.
 */
#include "core/data/attachments/attachment_refs.h"
#include "core/export/export_name.h"
#include "core/export/export_tree.h"
#include "core/text/markdown_parser.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Only this image gets an entry in the source maps of the tests; the second one stands for an
// attachment whose file cannot be found.
const QString kImageA = QStringLiteral("0123456789abcdef0123456789abcdef");
const QString kImageB = QStringLiteral("fedcba9876543210fedcba9876543210");

// The id is derived from the title, so two notes called "Plan" also share an id. The tests tell
// notes apart by path and position instead.
Note noteOf(const QString &title, std::optional<QString> folderId = std::nullopt, const QString &body = {})
{
    Note note;
    note.id = title + QStringLiteral("-id");
    note.title = title;
    note.folderId = std::move(folderId);
    // The body goes through the Markdown parser because a note holds blocks, not text; an image
    // link has to become part of a block before the export can meet it.
    note.blocks = parseMarkdown(body, false).blocks;
    return note;
}

Folder folderOf(const QString &id, const QString &name, std::optional<QString> parentId = std::nullopt)
{
    // Designated initialisers must follow the order in which the fields of Folder are declared, so
    // reordering that struct breaks this line.
    return {.id = id, .notebookId = QStringLiteral("nb"), .parentId = std::move(parentId), .name = name};
}

// Keeps the order of the list, so comparing the result checks the sequence of files as well as
// their names.
QStringList pathsOf(const QList<ExportFile> &files)
{
    QStringList paths;
    for (const ExportFile &file : files)
        paths.append(file.path);
    return paths;
}

// The link target comes from the same attachmentRef call that builds the keys of the source maps,
// which is what lets a lookup match.
QString image(const QString &id)
{
    return QStringLiteral("![x](%1)").arg(attachmentRef(id, QStringLiteral("png")));
}

// Forbidden characters, control characters and odd white space act as spaces, and runs of them
// shrink to one. "Report: Q1/Q2?" becomes "Report Q1 Q2": colon and blank merge, the slash turns
// into a space and the trailing one is trimmed. A name with nothing left gives the fallback.
TEST(ExportTree, SanitisesNamesForEveryFileSystem)
{
    // Reserved device names are judged by the part before the first dot, ignoring case, and the
    // underscore goes right there: "COM1.a.b" becomes "COM1_.a.b". COM0 and CONSOLE are no such
    // names and stay. Trailing dots go, but a leading one is kept.
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("Report: Q1/Q2?"), QStringLiteral("Report Q1 Q2")},
        {QStringLiteral("..."), QStringLiteral("fallback")},
        {QStringLiteral("   "), QStringLiteral("fallback")},
        {QStringLiteral(""), QStringLiteral("fallback")},
        {QStringLiteral("aux.notes"), QStringLiteral("aux_.notes")},
        {QStringLiteral("CON"), QStringLiteral("CON_")},
        {QStringLiteral("con.txt"), QStringLiteral("con_.txt")},
        {QStringLiteral("COM1.a.b"), QStringLiteral("COM1_.a.b")},
        {QStringLiteral("COM0"), QStringLiteral("COM0")},
        {QStringLiteral("CONSOLE"), QStringLiteral("CONSOLE")},
        {QStringLiteral("lpt9"), QStringLiteral("lpt9_")},
        {QStringLiteral("Trip: 2024"), QStringLiteral("Trip 2024")},
        {QStringLiteral("a\tb\u00a0\u2003c"), QStringLiteral("a b c")},
        {QStringLiteral("bell\u0007tab"), QStringLiteral("bell tab")},
        {QStringLiteral(".hidden"), QStringLiteral(".hidden")},
        {QStringLiteral("ends with dots. . ."), QStringLiteral("ends with dots")},
        {QStringLiteral("<|*|>"), QStringLiteral("fallback")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sanitizeExportName(c.name, QStringLiteral("fallback")), c.expected) << c.name.toStdString();
}

// One SiblingNames object stands for one folder and remembers what it has handed out, so the order
// of the calls decides who gets a number.
TEST(ExportTree, SiblingNamesIgnoreCaseAndSkipTakenNumbers)
{
    SiblingNames names;
    EXPECT_EQ(names.take(QStringLiteral("Idea")), QStringLiteral("Idea"));
    EXPECT_EQ(names.take(QStringLiteral("Idea (2)")), QStringLiteral("Idea (2)"));
    // "idea" clashes with "Idea" when case is ignored, and "(2)" is already taken by a literal
    // title, so the search goes on to 3. The caller's own spelling is kept.
    EXPECT_EQ(names.take(QStringLiteral("idea")), QStringLiteral("idea (3)"));
    EXPECT_EQ(names.take(QStringLiteral("Other")), QStringLiteral("Other"));
}

// Both kinds of slash separate segments on every platform, and trailing ones are ignored. A bare
// drive therefore yields "C:", with its colon still in place.
TEST(ExportTree, BasenameTakesTheLastSegment)
{
    EXPECT_EQ(pathBasename(QStringLiteral("C:\\Notes\\Work\\")), QStringLiteral("Work"));
    EXPECT_EQ(pathBasename(QStringLiteral("/home/ann/out")), QStringLiteral("out"));
    EXPECT_EQ(pathBasename(QStringLiteral("C:\\")), QStringLiteral("C:"));
    EXPECT_EQ(pathBasename(QStringLiteral("plain")), QStringLiteral("plain"));
}

// Covers nesting, clashes after cleaning, a missing folder and a title without usable characters
// in one tree.
TEST(ExportTree, NotebookTreeMirrorsFoldersWithUniqueNames)
{
    // "a:b" cleans to "a b", the name its sibling c2 already has, so c2 is numbered although c1
    // holds no notes. Clashes are found on the cleaned names, not the stored ones.
    const QList<Folder> folders{
        folderOf(QStringLiteral("a"), QStringLiteral("A")),
        folderOf(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a")),
        folderOf(QStringLiteral("c1"), QStringLiteral("a:b")),
        folderOf(QStringLiteral("c2"), QStringLiteral("a b")),
        // An empty folder still takes its name, so its later sibling is numbered.
        folderOf(QStringLiteral("e1"), QStringLiteral("Same")),
        folderOf(QStringLiteral("e2"), QStringLiteral("same")),
    };
    const QList<Note> notes{
        noteOf(QStringLiteral("Plan")),
        noteOf(QStringLiteral("plan")),
        noteOf(QStringLiteral("Plan"), QStringLiteral("a")),
        noteOf(QStringLiteral("Deep"), QStringLiteral("b")),
        noteOf(QStringLiteral("In c2"), QStringLiteral("c2")),
        noteOf(QStringLiteral("In e2"), QStringLiteral("e2")),
        noteOf(QStringLiteral("Orphan"), QStringLiteral("gone")),
        noteOf(QStringLiteral("..."), std::nullopt),
    };
    const QList<ExportFile> files = buildNotebookExport({}, folders, notes);
    // Files follow the order of the notes, and a folder shows up only through a note inside it.
    // The note whose folder id is unknown lands at the root instead of being lost, and "..." falls
    // back to "Untitled note".
    EXPECT_EQ(pathsOf(files), (QStringList{
                                  QStringLiteral("Plan.md"),
                                  QStringLiteral("plan (2).md"),
                                  QStringLiteral("A/Plan.md"),
                                  QStringLiteral("A/B/Deep.md"),
                                  QStringLiteral("a b (2)/In c2.md"),
                                  QStringLiteral("same (2)/In e2.md"),
                                  QStringLiteral("Orphan.md"),
                                  QStringLiteral("Untitled note.md"),
                              }));
    // The heading keeps the title as stored; an empty body leaves the heading and a blank line.
    EXPECT_EQ(files.at(7).text, QStringLiteral("# ...\n\n"));
    EXPECT_FALSE(files.at(7).sourcePath);
}

// Starting at x, the walk up meets y and then x again, where it has to stop or it would never end.
// Each folder is used once, which gives Y/X.
TEST(ExportTree, FolderParentCyclesEndThePath)
{
    const QList<Folder> folders{
        folderOf(QStringLiteral("x"), QStringLiteral("X"), QStringLiteral("y")),
        folderOf(QStringLiteral("y"), QStringLiteral("Y"), QStringLiteral("x")),
    };
    const QList<ExportFile> files = buildNotebookExport({}, folders, {noteOf(QStringLiteral("Loop"), QStringLiteral("x"))});
    EXPECT_EQ(pathsOf(files), QStringList{QStringLiteral("Y/X/Loop.md")});
}

TEST(ExportTree, ImagesAreCopiedOncePerFolderAndMissingOnesStayReferenced)
{
    // Maps a reference, as it is written in a note, to the stored file it is copied from.
    const QHash<QString, QString> sources{{attachmentRef(kImageA, QStringLiteral("png")), QStringLiteral("/store/a.png")}};
    const QList<Folder> folders{folderOf(QStringLiteral("f"), QStringLiteral("F"))};
    const QList<Note> notes{
        noteOf(QStringLiteral("One"), std::nullopt, image(kImageA) + QStringLiteral("\n\n") + image(kImageA)),
        noteOf(QStringLiteral("Two"), std::nullopt, image(kImageA) + QStringLiteral("\n\n") + image(kImageB)),
        noteOf(QStringLiteral("Three"), QStringLiteral("f"), image(kImageA)),
    };
    const QList<ExportFile> files = buildNotebookExport(sources, folders, notes);
    const QString key = attachmentRef(kImageA, QStringLiteral("png"));
    // The root gets one copy for three links in two notes, listed right after the first note that
    // needs it. Folder F gets its own copy, because the same relative reference must resolve from
    // there too.
    EXPECT_EQ(pathsOf(files), (QStringList{QStringLiteral("One.md"), key, QStringLiteral("Two.md"),
                                           QStringLiteral("F/Three.md"), QStringLiteral("F/") + key}));
    // An image entry carries a source path and no text, the reverse of a note entry.
    EXPECT_EQ(files.at(1).sourcePath, QStringLiteral("/store/a.png"));
    EXPECT_FALSE(files.at(1).text);
    // The image that is not available keeps its reference and gets no file.
    EXPECT_TRUE(files.at(2).text->contains(attachmentRef(kImageB, QStringLiteral("png"))));
}

// The chosen folder becomes the root of the export, so its own name "A" is in none of the paths,
// while the names of its subfolders are. Notes above it or in a sibling folder are left out.
TEST(ExportTree, FolderExportIsRelativeToTheFolder)
{
    const QList<Folder> folders{
        folderOf(QStringLiteral("a"), QStringLiteral("A")),
        folderOf(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("a")),
        folderOf(QStringLiteral("empty"), QStringLiteral("Empty"), QStringLiteral("a")),
        folderOf(QStringLiteral("other"), QStringLiteral("Other")),
    };
    const QHash<QString, QString> sources{{attachmentRef(kImageA, QStringLiteral("png")), QStringLiteral("/store/a.png")}};
    const QList<Note> notes{
        noteOf(QStringLiteral("Top"), std::nullopt),
        noteOf(QStringLiteral("In A"), QStringLiteral("a")),
        noteOf(QStringLiteral("In B"), QStringLiteral("b"), image(kImageA)),
        noteOf(QStringLiteral("Elsewhere"), QStringLiteral("other")),
    };
    const QList<ExportFile> files = buildFolderExport(sources, folders, notes, QStringLiteral("a"));
    EXPECT_EQ(pathsOf(files), (QStringList{QStringLiteral("In A.md"), QStringLiteral("B/In B.md"),
                                           QStringLiteral("B/") + attachmentRef(kImageA, QStringLiteral("png"))}));
    // The subtree includes the starting folder itself and descendants without notes.
    EXPECT_EQ(folderSubtree(folders, QStringLiteral("a")),
              (QSet<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("empty")}));
    // A folder without notes gives an empty list, not an entry for the folder.
    EXPECT_TRUE(buildFolderExport(sources, folders, notes, QStringLiteral("empty")).isEmpty());
}

} // namespace
} // namespace orvane
