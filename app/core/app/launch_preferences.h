#pragma once

// Where the library opens at launch: the shelf of notebooks, the last notebook or one chosen
// notebook.

#include "platform/text/enum_names.h"

#include <QString>

#include <optional>

namespace orvane {

enum class LaunchShelf { allNotebooks, lastUsed, specificNotebook };

template<>
struct EnumNames<LaunchShelf> {
    static constexpr std::array entries{
        EnumEntry<LaunchShelf>{LaunchShelf::allNotebooks, u"allNotebooks"},
        EnumEntry<LaunchShelf>{LaunchShelf::lastUsed, u"lastUsed"},
        EnumEntry<LaunchShelf>{LaunchShelf::specificNotebook, u"specificNotebook"},
    };
};

struct LaunchPreferences {
    /// The start-up choice.
    LaunchShelf shelf = LaunchShelf::allNotebooks;
    /// The notebook chosen for LaunchShelf::specificNotebook.
    std::optional<QString> specificNotebookId;
    /// The notebook the user opened last; "all" for the all-notes view.
    std::optional<QString> lastNotebookId;

    /// The fields copyWith replaces; a field left empty keeps its value.
    struct Changes {
        std::optional<LaunchShelf> shelf;
        std::optional<QString> specificNotebookId;
        std::optional<QString> lastNotebookId;
    };
    /// A copy with the given fields replaced. A field can be replaced but never cleared.
    LaunchPreferences copyWith(const Changes &changes) const
    {
        LaunchPreferences copy = *this;
        if (changes.shelf)
            copy.shelf = *changes.shelf;
        if (changes.specificNotebookId)
            copy.specificNotebookId = changes.specificNotebookId;
        if (changes.lastNotebookId)
            copy.lastNotebookId = changes.lastNotebookId;
        return copy;
    }

    bool operator==(const LaunchPreferences &) const = default;
};

} // namespace orvane
