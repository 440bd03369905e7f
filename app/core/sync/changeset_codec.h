#pragma once

// The wire form of replication: a changeset (or a snapshot, which holds every row) as versioned
// JSON, compressed with gzip. Sealing and Base64 are added on top by the sync service's workers.
//
//   {"v":1,"tables":{"notes":[{"id":"…","title":"…","position":1000.0,…,"hlc":"…"}],…}}
//
// Tables keep the changeset's order and each row its column order; integers stay integers and
// real numbers stay real (1000.0), clock values travel as their text form. Changesets from
// before the version member (the tables object alone at the top) are still read; snapshots
// always carry the version.

#include "crdt/crdt_changeset.h"
#include "platform/text/json.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace orvane {

/// A changeset document whose version member is not the number 1.
class UnsupportedChangesetVersion : public std::exception
{
public:
    explicit UnsupportedChangesetVersion(Json v);
    /// The version value found.
    const Json &v() const { return m_v; }
    /// "UnsupportedChangesetVersion(" + v + ")".
    QString toString() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Json m_v;
    QString m_text;
    QByteArray m_utf8;
};

/// A snapshot document whose version member is missing or not the number 1.
class UnsupportedSnapshotVersion : public std::exception
{
public:
    /// `v` is none when the document has no version member.
    explicit UnsupportedSnapshotVersion(std::optional<Json> v);
    /// The version value found; none when absent.
    const std::optional<Json> &v() const { return m_v; }
    /// "UnsupportedSnapshotVersion(" + v + ")", an absent value printed as "null".
    QString toString() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    std::optional<Json> m_v;
    QString m_text;
    QByteArray m_utf8;
};

class ChangesetCodec
{
public:
    ChangesetCodec() = delete;

    /// The format version written.
    static constexpr int kVersion = 1;

    /// The gzip of the version 1 document of `changeset`. Hlc values are written as their text;
    /// text, integers, real numbers and null as themselves. Throws ChangesetFormatException for
    /// any other value (the store holds none).
    static QByteArray encode(const CrdtChangeset &changeset);
    /// The changeset of a gzip'd version 1 or legacy document, with every row's "hlc" parsed to a
    /// clock value. Throws GzipException, a JSON parse error, ChangesetFormatException (not an
    /// object, tables not an object, a malformed row), HlcFormatException or
    /// UnsupportedChangesetVersion.
    static CrdtChangeset decode(const QByteArray &bytes);
};

class SnapshotCodec
{
public:
    SnapshotCodec() = delete;

    /// The same bytes as ChangesetCodec::encode.
    static QByteArray encode(const CrdtChangeset &changeset);
    /// As ChangesetCodec::decode, but only a version 1 document is read; anything else throws
    /// UnsupportedSnapshotVersion.
    static CrdtChangeset decode(const QByteArray &bytes);
};

} // namespace orvane
