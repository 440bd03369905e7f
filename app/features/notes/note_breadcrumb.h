#pragma once

#include <QString>

#include <optional>

namespace orvane {

/// The line above a note's title: its notebook's name and its own folder's name, those that are
/// there and not blank, joined with " · " in upper case; empty when neither is left.
QString noteBreadcrumb(const std::optional<QString> &notebookName, const std::optional<QString> &folderName);

} // namespace orvane
