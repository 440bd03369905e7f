#include "core/theme/orvane_fonts.h"

#include "core/theme/orvane_type.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>

#include <array>
#include <optional>

namespace orvane {

namespace {

struct FontFile {
    const char16_t *logicalFamily;
    const char16_t *file;
};

// One file per weight and style; the family's name comes from the first file that loads.
constexpr std::array kFiles{
    FontFile{OrvaneFamilies::serif, u"Newsreader-Regular.woff2"},
    FontFile{OrvaneFamilies::serif, u"Newsreader-Italic.woff2"},
    FontFile{OrvaneFamilies::serif, u"Newsreader-Medium.woff2"},
    FontFile{OrvaneFamilies::serif, u"Newsreader-SemiBold.woff2"},
    FontFile{OrvaneFamilies::sans, u"HankenGrotesk-Regular.woff2"},
    FontFile{OrvaneFamilies::sans, u"HankenGrotesk-Medium.woff2"},
    FontFile{OrvaneFamilies::sans, u"HankenGrotesk-SemiBold.woff2"},
    FontFile{OrvaneFamilies::sans, u"HankenGrotesk-Bold.woff2"},
    FontFile{OrvaneFamilies::mono, u"JetBrainsMono-Regular.ttf"},
    FontFile{OrvaneFamilies::mono, u"JetBrainsMono-Medium.ttf"},
};

QStringList registerOnce()
{
    QStringList failed;
    QHash<QString, QString> families;
    for (const FontFile &entry : kFiles) {
        const QString path = QString::fromUtf16(kOrvaneFontsFolder) + u'/' + QString::fromUtf16(entry.file);
        const int id = QFontDatabase::addApplicationFont(path);
        const QStringList names = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (names.isEmpty()) {
            failed << path;
            continue;
        }
        const QString logical = QString::fromUtf16(entry.logicalFamily);
        // The files name their family in their own way ("Newsreader 16pt 16pt", "Hanken
        // Grotesk"); the first name is the family that groups the weights.
        if (!families.contains(logical))
            families.insert(logical, names.constFirst());
    }
    for (auto it = families.cbegin(); it != families.cend(); ++it) {
        if (it.key() != it.value())
            QFont::insertSubstitution(it.key(), it.value());
    }
    return failed;
}

} // namespace

QStringList registerOrvaneFonts()
{
    static const QStringList failed = registerOnce();
    return failed;
}

QString resolvedFamily(const QString &logicalFamily)
{
    return QFontInfo(QFont(logicalFamily)).family();
}

} // namespace orvane
