#pragma once

// One page of the app's navigation: a location matched against the route table, with the view
// that shows it and the arguments that view is built with.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace orvane {

/// Whether a route shows inside the shell (beside the rail and the reading pane in the wide
/// layout) or as a full-window page pushed over it.
enum class RouteLevel { shell, root };

struct RoutePage {
    /// Names this page for as long as it is in the history; a new visit gets a new key.
    QString key;
    /// The location as asked for ("/notebook/all", "/account?create=true").
    QString location;
    /// The route's path pattern ("/notebook/:id").
    QString pattern;
    RouteLevel level = RouteLevel::root;
    /// The QML type that shows the page ("NotebookScreen").
    QString view;
    /// The view's initial properties, made from the path, the query and the payload.
    QVariantMap arguments;
    /// The payload the page was opened with. Never logged: it can hold a recovery key.
    QVariant extra;

    bool operator==(const RoutePage &) const = default;
};

} // namespace orvane
