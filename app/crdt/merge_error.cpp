#include "crdt/merge_error.h"

#include "crdt/hlc.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

QString valueText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return u"null"_s;
    if (value.metaType() == QMetaType::fromType<Hlc>())
        return value.value<Hlc>().toString();
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        QString text = QString::number(number, 'g', QLocale::FloatingPointShortest);
        // Whole doubles keep a ".0" so that they read apart from integers.
        if (std::isfinite(number) && !text.contains(u'.') && !text.contains(u'e'))
            text += u".0"_s;
        return text;
    }
    case QMetaType::QByteArray: {
        QStringList bytes;
        for (const char byte : value.toByteArray())
            bytes.append(QString::number(quint8(byte)));
        return u'[' + bytes.join(u", "_s) + u']';
    }
    default:
        return value.toString();
    }
}

} // namespace

QString MergeError::recordText(const SqlRow &record)
{
    QStringList entries;
    entries.reserve(record.size());
    for (int i = 0; i < record.size(); ++i)
        entries.append(record.columns().at(i) + u": "_s + valueText(record.valueAt(i)));
    return u'{' + entries.join(u", "_s) + u'}';
}

MergeError::MergeError(std::exception_ptr error, const QString &errorText, QString table, SqlRow record)
    : CrdtException(errorText + u'\n' + table + u": "_s + recordText(record))
    , m_error(std::move(error))
    , m_table(std::move(table))
    , m_record(std::move(record))
{
}

} // namespace orvane
