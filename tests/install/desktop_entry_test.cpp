// The installed desktop entry, icon and AppStream data: valid for the desktop's own validators, and
// one id, "orvane", wherever the desktop matches the running app to its entry.

#include "install_test_support.h"

#include "core/app/capture_notifications.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <map>

using namespace orvane;
using namespace orvane::test;

namespace {

class DesktopEntry : public TempDirTest
{
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        const QString failure = installBuildTree(prefix());
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    QString prefix() const { return path(QStringLiteral("prefix")); }
    QString entryFile() const { return prefix() + QStringLiteral("/share/applications/orvane.desktop"); }
    QString metainfoFile() const
    {
        return prefix() + QStringLiteral("/share/metainfo/com.quarnby.orvane.metainfo.xml");
    }
};

// The keys of the entry's [Desktop Entry] group.
std::map<QString, QString> desktopEntryKeys(const QString &file)
{
    std::map<QString, QString> keys;
    QFile entry(file);
    if (!entry.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inGroup = false;
    for (const QString &line : QString::fromUtf8(entry.readAll()).split(u'\n')) {
        if (line.startsWith(u'['))
            inGroup = line == QStringLiteral("[Desktop Entry]");
        else if (const qsizetype equals = line.indexOf(u'='); inGroup && equals > 0)
            keys[line.left(equals)] = line.mid(equals + 1);
    }
    return keys;
}

// The text of each element of the AppStream data, by element name (the last one wins), with
// "launchable@type" for the launchable's attribute.
std::map<QString, QString> metainfoValues(const QString &file)
{
    std::map<QString, QString> values;
    QFile xml(file);
    if (!xml.open(QIODevice::ReadOnly))
        return values;
    QXmlStreamReader reader(&xml);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        if (name == QStringLiteral("launchable"))
            values[QStringLiteral("launchable@type")] = reader.attributes().value(QStringLiteral("type")).toString();
        if (name == QStringLiteral("component") || name == QStringLiteral("provides"))
            continue;
        values[name] = reader.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return values;
}

TEST_F(DesktopEntry, TheInstalledEntryAndAppStreamDataPassTheirValidators)
{
    int exitCode = 0;
    const QString entryReport = runProgram(QStringLiteral("desktop-file-validate"), {entryFile()}, &exitCode);
    EXPECT_EQ(exitCode, 0) << entryReport.toStdString();
    // Hints included: an entry in several main categories would show twice in menus.
    EXPECT_TRUE(entryReport.trimmed().isEmpty()) << entryReport.toStdString();

    const QString metainfoReport = runProgram(QStringLiteral("appstreamcli"),
        {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--pedantic"), metainfoFile()},
        &exitCode);
    EXPECT_EQ(exitCode, 0) << metainfoReport.toStdString();
    const QString treeReport = runProgram(QStringLiteral("appstreamcli"),
        {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), prefix()}, &exitCode);
    EXPECT_EQ(exitCode, 0) << treeReport.toStdString();
}

TEST_F(DesktopEntry, OneIdNamesTheEntryItsIconTheWindowClassAndTheNotifications)
{
    const QString id = QStringLiteral("orvane");
    auto keys = desktopEntryKeys(entryFile());
    EXPECT_EQ(keys[QStringLiteral("Exec")], prefix() + QStringLiteral("/bin/orvane"));
    EXPECT_EQ(keys[QStringLiteral("Icon")], id);
    // Qt names the window's class instance after the program, and its Wayland app id after the
    // desktop file name (the host's test checks that one).
    EXPECT_EQ(keys[QStringLiteral("StartupWMClass")], id);
    for (const char *icon : {"scalable/apps/orvane.svg", "256x256/apps/orvane.png"})
        EXPECT_TRUE(QFile::exists(prefix() + QStringLiteral("/share/icons/hicolor/") + QLatin1String(icon))) << icon;
    EXPECT_EQ(CaptureNotifications::appUserModelId(), id) << "the notifications' desktop-entry hint";

    auto values = metainfoValues(metainfoFile());
    EXPECT_EQ(values[QStringLiteral("launchable@type")], QStringLiteral("desktop-id"));
    EXPECT_EQ(values[QStringLiteral("launchable")], id + QStringLiteral(".desktop"));
    EXPECT_EQ(values[QStringLiteral("binary")], id);
    // AppStream insists on a reverse-DNS id of its own; it is the one the file is named after.
    EXPECT_EQ(values[QStringLiteral("id")], QStringLiteral("com.quarnby.orvane"));
}

TEST_F(DesktopEntry, ThePngIconIsTheScalableOneDrawnAt256Pixels)
{
    const QImage png(prefix() + QStringLiteral("/share/icons/hicolor/256x256/apps/orvane.png"));
    ASSERT_FALSE(png.isNull());
    ASSERT_EQ(png.size(), QSize(256, 256));

    QSvgRenderer svg(prefix() + QStringLiteral("/share/icons/hicolor/scalable/apps/orvane.svg"));
    ASSERT_TRUE(svg.isValid());
    QImage drawn(256, 256, QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        svg.render(&painter);
    }
    const QImage expected = png.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const QRgb a = expected.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        }
    }
    EXPECT_LE(worst, 8) << "the PNG no longer shows the SVG: draw it again from host/linux/orvane.svg";
}

} // namespace
