/*
 * Checks the @font-face rules that embed the bundled fonts as base64 data in the print stylesheet.
 * facesOf() parses the text from _fontFaces() back into Face records, and the tests compare these
 * with kOrvaneFontFiles and with the bytes on disk. Tests that damage or remove files work on a
 * copy of the fonts and pass its folder as the root. Results are kept per root, so a file has to
 * be changed before the first call for that root if the change is to be seen.
 */
#include "core/print/print_fonts.h"
#include "core/theme/orvane_fonts.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace orvane;
using orvane::test::syncWait;
using namespace Qt::StringLiterals;

namespace {

struct Face {
    QString family;
    QString mime;
    QByteArray bytes;
    QString format;
    QString weight;
    QString style;
};

QList<Face> facesOf(const QString &css)
{
    // The pattern spells out a complete rule, with the captures in the order of the fields of
    // Face. It demands at least one base64 character, so a rule with an empty data part does not
    // match.
    static const QRegularExpression re(
        u"@font-face\\{font-family:'([A-Za-z]+)';src:url\\(data:([a-z0-9/]+);base64,([A-Za-z0-9+/=]+)\\) "
        u"format\\('([a-z0-9]+)'\\);font-weight:([0-9]+);font-style:(normal|italic)\\}"_s);
    QList<Face> faces;
    qsizetype consumed = 0;
    for (const QRegularExpressionMatch &m : re.globalMatch(css)) {
        // A match has to start where the last one ended. Otherwise globalMatch would step over a
        // malformed rule in silence and the test would only see a smaller count.
        EXPECT_EQ(m.capturedStart(), consumed) << "the rules follow one another without separators";
        consumed = m.capturedEnd();
        faces.append(Face{m.captured(1), m.captured(2), QByteArray::fromBase64(m.captured(3).toLatin1()),
                          m.captured(4), m.captured(5), m.captured(6)});
    }
    // Text left over after the last match counts as a failure too. An empty stylesheet passes,
    // with zero faces.
    EXPECT_EQ(consumed, css.size());
    return faces;
}

QString bundled(const OrvaneFontFile &file)
{
    return QString::fromUtf16(kOrvaneFontsFolder) + u'/' + QString::fromUtf16(file.file);
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, which then differ from the font data of the
    // face they are compared with.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PrintFonts : public orvane::test::TempDirTest
{
protected:
    // A copy of the bundled fonts in a folder of the test's own.
    QString copyOfTheFonts()
    {
        for (const OrvaneFontFile &file : kOrvaneFontFiles) {
            const QString target = path(QString::fromUtf16(file.file));
            EXPECT_TRUE(QFile::copy(bundled(file), target)) << target.toStdString();
            // QFile::copy carries the permissions of its source over, and these may be read-only.
            // A test that truncates a copy needs it to be writable.
            QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
        }
        return dir();
    }
};

} // namespace

TEST_F(PrintFonts, TenFacesEmbedTheBundledFilesInOrderWithTheirOwnFormat)
{
    const QList<Face> faces = facesOf(syncWait(_fontFaces()));
    const struct {
        const char16_t *family;
        const char16_t *weight;
        const char16_t *style;
        const char16_t *format;
    } expected[] = {
        {u"Newsreader", u"400", u"normal", u"woff2"},     {u"Newsreader", u"400", u"italic", u"woff2"},
        {u"Newsreader", u"500", u"normal", u"woff2"},     {u"Newsreader", u"600", u"normal", u"woff2"},
        {u"HankenGrotesk", u"400", u"normal", u"woff2"},  {u"HankenGrotesk", u"500", u"normal", u"woff2"},
        {u"HankenGrotesk", u"600", u"normal", u"woff2"},  {u"HankenGrotesk", u"700", u"normal", u"woff2"},
        {u"JetBrainsMono", u"400", u"normal", u"truetype"}, {u"JetBrainsMono", u"500", u"normal", u"truetype"},
    };
    // Both the expected table and kOrvaneFontFiles are indexed by the position of the face, so a
    // different count must end the test before the loop.
    ASSERT_EQ(faces.size(), 10);
    for (qsizetype i = 0; i < faces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(faces[i].family, QString::fromUtf16(expected[i].family));
        EXPECT_EQ(faces[i].weight, QString::fromUtf16(expected[i].weight));
        EXPECT_EQ(faces[i].style, QString::fromUtf16(expected[i].style));
        EXPECT_EQ(faces[i].format, QString::fromUtf16(expected[i].format));
        // Both the MIME type and the format name have to agree: woff2 goes with font/woff2, and
        // the two truetype faces go with font/ttf.
        EXPECT_EQ(faces[i].mime, faces[i].format == u"woff2"_s ? u"font/woff2"_s : u"font/ttf"_s);
        EXPECT_EQ(faces[i].bytes, readAll(bundled(kOrvaneFontFiles[size_t(i)])));
    }
}

TEST_F(PrintFonts, AMissingOrUnreadableFileDropsOnlyItsFace)
{
    const QString root = copyOfTheFonts();
    ASSERT_TRUE(QFile::remove(path(u"Newsreader-Italic.woff2"_s)));
    QFile broken(path(u"HankenGrotesk-Bold.woff2"_s));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file exists and can be read, but its first bytes belong to no font format. This covers
    // the second way to lose a face, next to the removed file above, and leaves 10 - 2 = 8.
    broken.write("<html>not a font</html>");
    broken.close();

    const QList<Face> faces = facesOf(syncWait(_fontFaces(root)));
    ASSERT_EQ(faces.size(), 8);
    for (const Face &face : faces) {
        EXPECT_FALSE(face.family == u"Newsreader"_s && face.style == u"italic"_s);
        EXPECT_FALSE(face.family == u"HankenGrotesk"_s && face.weight == u"700"_s);
    }
}

TEST_F(PrintFonts, NineFacesWithOneFileRemovedAndOneComputationPerRoot)
{
    const QString root = copyOfTheFonts();
    ASSERT_TRUE(QFile::remove(path(u"JetBrainsMono-Medium.ttf"_s)));

    // Two calls before either is awaited share the one computation.
    QCoro::Task<QString> first = _fontFaces(root);
    // The second task is created while the first has not been awaited, so a result stored only at
    // the end of a computation would not be enough to share it.
    QCoro::Task<QString> second = _fontFaces(root);
    const QString css = syncWait(std::move(first));
    EXPECT_EQ(facesOf(css).size(), 9);
    EXPECT_EQ(syncWait(std::move(second)), css);

    // Reading the folder again would now give eight faces instead of nine, so an equal text shows
    // that the kept result was used.
    ASSERT_TRUE(QFile::remove(path(u"Newsreader-Regular.woff2"_s)));
    EXPECT_EQ(syncWait(_fontFaces(root)), css) << "a later call reads nothing again";
}

TEST(PrintFontsRule, FormatComesFromTheBytes)
{
    // The length is passed because the data contains zero bytes, and a plain C string would end at
    // the first of them. The six bytes become the eight base64 characters AAEAAHh5.
    EXPECT_EQ(fontFaceRule(u"F"_s, 400, false, QByteArray("\x00\x01\x00\x00xy", 6)),
              u"@font-face{font-family:'F';src:url(data:font/ttf;base64,AAEAAHh5) format('truetype');"
              u"font-weight:400;font-style:normal}"_s);
    EXPECT_TRUE(fontFaceRule(u"F"_s, 500, true, "wOF2abc").contains(u"data:font/woff2;base64,d09GMmFiYw==) "
                                                                    u"format('woff2');font-weight:500;"
                                                                    u"font-style:italic}"_s));
    EXPECT_TRUE(fontFaceRule(u"F"_s, 400, false, "OTTO").contains(u"format('opentype')"_s));
    EXPECT_TRUE(fontFaceRule(u"F"_s, 400, false, "wOFF").contains(u"format('woff')"_s));
    // Empty or unrecognised bytes give an empty rule. Since the rules are joined without
    // separators, an empty one leaves no trace in the text.
    EXPECT_EQ(fontFaceRule(u"F"_s, 400, false, QByteArray()), QString());
    EXPECT_EQ(fontFaceRule(u"F"_s, 400, false, "GIF89a"), QString());
}
