/*
 * Builds the message of a failed merge from the error's text, the table and a short name for the
 * record. Each value shown is turned into text according to its type and then cut to a fixed
 * length. The whole record stays available through the exception object, not through its message.
 */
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
        // Only the start is ever shown.
        QStringList bytes;
        // Even 32 one-digit bytes make 96 characters with separators and brackets, so the
        // 80-character cut still shows that a longer blob goes on. The cast keeps bytes above 127
        // from printing as negative numbers.
        for (const char byte : value.toByteArray().left(32))
            bytes.append(QString::number(quint8(byte)));
        return u'[' + bytes.join(u", "_s) + u']';
    }
    default:
        return value.toString();
    }
}

} // namespace

QString MergeError::recordName(const SqlRow &record, const QStringList &keyColumns)
{
    // Keys and clocks come from a peer too; a hostile one must not make the text large.
    constexpr qsizetype kMaxShown = 80;
    QStringList names = keyColumns.isEmpty() ? QStringList{u"id"_s} : keyColumns;
    // Removing the clock before appending it makes it appear once and last, even when it is itself
    // a key column.
    names.removeAll(u"hlc"_s);
    names.append(u"hlc"_s);
    QStringList entries;
    for (const QString &name : std::as_const(names)) {
        // A key column the record lacks is skipped, but the clock entry is always written.
        if (name != u"hlc"_s && !record.contains(name))
            continue;
        QString value = valueText(record.value(name));
        if (value.size() > kMaxShown)
            value = value.left(kMaxShown) + u'…';
        entries.append(name + u": "_s + value);
    }
    return u'{' + entries.join(u", "_s) + u'}';
}

// The base class is initialised first, so the text is built from the table and record before they
// are moved into the members.
MergeError::MergeError(std::exception_ptr error, const QString &errorText, QString table, SqlRow record,
                       const QStringList &keyColumns)
    : CrdtException(errorText + u'\n' + table + u": "_s + recordName(record, keyColumns))
    , m_error(std::move(error))
    , m_table(std::move(table))
    , m_record(std::move(record))
{
}

} // namespace orvane
