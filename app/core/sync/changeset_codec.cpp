/*
 * Converts changesets to gzip'd JSON and back. Encoding turns each cell into a JSON value, groups
 * the rows by table and adds the version; decoding unpacks and parses the document, checks the
 * version, and only then hands the tables to parseCrdtChangeset. Because the version is checked
 * first, a document of another version is reported as such and not as a badly laid out one. Both
 * decoders share the helpers here and differ in one case: without a version member, a changeset is
 * read as a bare tables object, while a snapshot is refused.
 */
#include "core/sync/changeset_codec.h"

#include "core/sync/gzip.h"
#include "crdt/crdt_exceptions.h"
#include "crdt/hlc.h"

using namespace Qt::Literals::StringLiterals;

namespace orvane {

namespace {

constexpr char kVersionMember[] = "v";
constexpr char kTablesMember[] = "tables";

// A version value as the error texts show it: text as it stands, anything else as JSON.
QString versionText(const Json &v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// Chooses the JSON form by the type stored in the variant. A type without a case throws instead of
// being converted, so a value cannot silently change its kind on the way to another device.
Json jsonValue(const QVariant &value, const QString &table, const QString &column)
{
    // Only an invalid variant becomes null; a valid variant holding a null QString is written as
    // the empty text.
    if (!value.isValid())
        return nullptr;
    // A custom type gets its id at run time, so it cannot be a case label and has to be tested
    // ahead of the switch.
    if (value.metaType() == QMetaType::fromType<Hlc>())
        return value.value<Hlc>().toString().toStdString();
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::ULongLong:
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
        // Kept apart from the signed types, since a value above the signed 64-bit maximum would
        // turn negative through toLongLong.
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::Bool:
        return value.toBool();
    default:
        throw ChangesetFormatException(
            u"Column %1 of a %2 record holds a %3 value, which a changeset cannot carry"_s.arg(
                column, table, QString::fromLatin1(value.metaType().name())));
    }
}

bool isVersionOne(const Json &v)
{
    // A number equal to 1 (1 or 1.0); the text "1" is not.
    return v.is_number() && v == Json(ChangesetCodec::kVersion);
}

Json parseDocument(const QByteArray &bytes)
{
    const QByteArray text = gzipDecompress(bytes);
    Json document = Json::parse(text.cbegin(), text.cend());
    // Valid JSON may also be an array or a bare number, such as [1]; it is refused here because
    // the callers go on to look up members by name.
    if (!document.is_object())
        throw ChangesetFormatException(
            u"A changeset document is an object, not %1"_s.arg(QString::fromUtf8(document.type_name())));
    return document;
}

// The result refers into `document`, so the caller must keep the document alive while it uses the
// tables.
const Json &tablesOf(const Json &document)
{
    const auto tables = document.find(kTablesMember);
    if (tables == document.end() || !tables->is_object()) {
        const QString found = tables == document.end() ? u"nothing"_s : QString::fromUtf8(tables->type_name());
        throw ChangesetFormatException(u"The tables of a changeset document are an object, not %1"_s.arg(found));
    }
    return *tables;
}

} // namespace

// Each member is built from the one before it, so the declaration order m_v, m_text, m_utf8 has to
// stay. The text reads m_v because v has already been moved from, and m_utf8 keeps the bytes that
// what() points to.
UnsupportedChangesetVersion::UnsupportedChangesetVersion(Json v)
    : m_v(std::move(v))
    , m_text(u"UnsupportedChangesetVersion("_s + versionText(m_v) + u')')
    , m_utf8(m_text.toUtf8())
{
}

// A missing version and a JSON null both print as "UnsupportedSnapshotVersion(null)"; v() tells
// them apart, being none only for the missing one.
UnsupportedSnapshotVersion::UnsupportedSnapshotVersion(std::optional<Json> v)
    : m_v(std::move(v))
    , m_text(u"UnsupportedSnapshotVersion("_s + (m_v ? versionText(*m_v) : u"null"_s) + u')')
    , m_utf8(m_text.toUtf8())
{
}

QByteArray ChangesetCodec::encode(const CrdtChangeset &changeset)
{
    Json tables = Json::object();
    for (const auto &[table, records] : changeset.tables()) {
        // Created as an array up front, so a table without records is written as [] and not as
        // null.
        Json rows = Json::array();
        for (const SqlRow &record : records) {
            Json row = Json::object();
            for (int i = 0; i < record.size(); ++i) {
                const QString &column = record.columns().at(i);
                row[column.toStdString()] = jsonValue(record.valueAt(i), table, column);
            }
            rows.push_back(std::move(row));
        }
        tables[table.toStdString()] = std::move(rows);
    }
    Json document = Json::object();
    document[kVersionMember] = kVersion;
    document[kTablesMember] = std::move(tables);
    const std::string text = document.dump();
    return gzipCompress(QByteArray(text.data(), qsizetype(text.size())));
}

CrdtChangeset ChangesetCodec::decode(const QByteArray &bytes)
{
    const Json document = parseDocument(bytes);
    const auto version = document.find(kVersionMember);
    if (version == document.end())
        return parseCrdtChangeset(document);
    if (!isVersionOne(*version))
        throw UnsupportedChangesetVersion(*version);
    return parseCrdtChangeset(tablesOf(document));
}

QByteArray SnapshotCodec::encode(const CrdtChangeset &changeset)
{
    return ChangesetCodec::encode(changeset);
}

CrdtChangeset SnapshotCodec::decode(const QByteArray &bytes)
{
    const Json document = parseDocument(bytes);
    const auto version = document.find(kVersionMember);
    if (version == document.end())
        throw UnsupportedSnapshotVersion(std::nullopt);
    if (!isVersionOne(*version))
        throw UnsupportedSnapshotVersion(*version);
    return parseCrdtChangeset(tablesOf(document));
}

} // namespace orvane
