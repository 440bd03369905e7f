#pragma once

// The route table: every location of the app, the view that shows it and how that view's
// arguments come from the path, the query and the payload. Six routes show inside the shell;
// the others are full-window pages. There are no redirects and no route names; a location that
// matches no route is refused.
//
//   const std::optional<RoutePage> page = matchLocation(u"/notebook/all"_s);
//   // page->view == "NotebookScreen", page->arguments == {notebookId: "all", folderId: null}
//
// A screen built later declares one property per argument of its route (a null QVariant stands
// for "none") and is found by its QML type name; until it exists the page shows a placeholder.
// "/capture" and "/compose" take a NewNoteTarget payload (QVariant::fromValue(target)).

#include "features/shell/new_note_target.h"
#include "router/route_page.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace orvane {

/// What a matched location offers a route's arguments.
struct RouteInput {
    /// The path parameters, decoded ("id", "folderId").
    QHash<QString, QString> params;
    /// The query parameters, decoded; the first value of a repeated name.
    QHash<QString, QString> query;
    /// The payload.
    QVariant extra;
};

struct RouteDefinition {
    /// "/" followed by segments; ":name" segments are required parameters.
    QString pattern;
    RouteLevel level = RouteLevel::root;
    /// The QML type of the view.
    QString view;
    /// Makes the view's initial properties.
    std::function<QVariantMap(const RouteInput &)> arguments;
};

/// The capture screen's arguments for a capture into `target` (none: a plain new recording), the
/// running capture shown again (`reopen`), full-window or in the reading pane (`inPane`).
QVariantMap captureScreenArguments(const std::optional<NewNoteTarget> &target, bool reopen, bool inPane);

/// The table, shell routes first, in the order they are tried.
const QList<RouteDefinition> &appRoutes();

/// The page `location` shows with the payload `extra`, or none when no route matches it (a
/// scheme, a host, an empty or missing required segment, or an unknown path). The key is left
/// empty for the router to fill.
std::optional<RoutePage> matchLocation(const QString &location, const QVariant &extra = {});

} // namespace orvane
