#include "core/theme/orvane_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>

#include <optional>

namespace orvane {

namespace {

QStringList registerOnce()
{
    QStringList failed;
    QHash<QString, QString> families;
    for (const OrvaneFontFile &entry : kOrvaneFontFiles) {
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
