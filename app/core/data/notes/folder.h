#pragma once

#include <QString>

#include <optional>

namespace orvane {

/// A folder inside a notebook; folders nest.
struct Folder {
    QString id;
    QString notebookId;
    /// The enclosing folder; none at the notebook's root.
    std::optional<QString> parentId;
    /// The display name.
    QString name;
    /// Epoch milliseconds at which the folder was trashed; none when live.
    std::optional<qint64> deletedAt;
};

/// A trash list entry: the folder at the top of a trashed subtree and the number of live notes in
/// that subtree.
struct TrashedFolder {
    Folder folder;
    qint64 noteCount = 0;
};

} // namespace orvane
