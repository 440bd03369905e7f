/*
 * Turns a location string into a page by trying the route table in order. matchLocation() splits
 * the still encoded path into segments, matchPath() compares them with a pattern and decodes the
 * parameters, and the route's argument function makes the view's property map from parameters,
 * query and payload. For /note/a%20b the noteId is "a b". An absent optional value is passed as a
 * null QVariant, so its key is there even when the value is not. A parameter name in a pattern has
 * to match the name its argument function asks for.
 */
#include "router/app_routes.h"

#include "features/shell/new_note_target.h"

#include <QUrl>
#include <QUrlQuery>

namespace orvane {

namespace {

using Arguments = std::function<QVariantMap(const RouteInput &)>;

QVariantMap noArguments(const RouteInput &)
{
    return {};
}

// Settings and account pages shown full-window rather than in the settings pane.
QVariantMap notInPane(const RouteInput &)
{
    return {{QStringLiteral("inPane"), false}};
}

// The trash as its own page, not embedded in another screen.
QVariantMap notEmbedded(const RouteInput &)
{
    return {{QStringLiteral("embedded"), false}};
}

// Gives null rather than an empty string when the route has no such parameter: /notebook/:id
// shares notebook() with the folder route and so gets a null folderId.
QVariant param(const RouteInput &input, const QString &name)
{
    const auto found = input.params.constFind(name);
    return found == input.params.cend() ? QVariant() : QVariant(*found);
}

QVariantMap notebook(const RouteInput &input)
{
    return {{QStringLiteral("notebookId"), param(input, QStringLiteral("id"))},
            {QStringLiteral("folderId"), param(input, QStringLiteral("folderId"))}};
}

QVariantMap note(const RouteInput &input)
{
    return {{QStringLiteral("noteId"), param(input, QStringLiteral("id"))}};
}

QVariantMap noteVersions(const RouteInput &input)
{
    QVariantMap arguments = note(input);
    arguments.insert(QStringLiteral("embedded"), false);
    return arguments;
}

// The editor of an existing note; a new note's editor has the same arguments the other way round.
QVariantMap editNote(const RouteInput &input)
{
    return {{QStringLiteral("noteId"), param(input, QStringLiteral("id"))},
            {QStringLiteral("notebookId"), QVariant()},
            {QStringLiteral("folderId"), QVariant()}};
}

// The payload's new-note target; none for a payload of another kind or no payload.
std::optional<NewNoteTarget> targetOf(const RouteInput &input)
{
    // The exact type is tested first, since value() on a payload of another kind could give a
    // default target that looks like a real one.
    if (input.extra.metaType() != QMetaType::fromType<NewNoteTarget>())
        return std::nullopt;
    return input.extra.value<NewNoteTarget>();
}

QVariant optionalText(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariantMap compose(const RouteInput &input)
{
    const std::optional<NewNoteTarget> target = targetOf(input);
    // The noteId stays null even with a target, which is how these arguments differ from those for
    // an existing note.
    return {{QStringLiteral("noteId"), QVariant()},
            {QStringLiteral("notebookId"), target ? optionalText(target->notebookId) : QVariant()},
            {QStringLiteral("folderId"), target ? optionalText(target->folderId) : QVariant()}};
}

QVariantMap capture(const RouteInput &input)
{
    // Only reopen=1 counts as true; a missing name gives an empty string and so false. The last
    // argument says full-window.
    return captureScreenArguments(targetOf(input), input.query.value(QStringLiteral("reopen")) == u"1", false);
}

QVariantMap signIn(const RouteInput &input)
{
    // The text has to be exactly true; create=1 or create=TRUE gives false.
    return {{QStringLiteral("createMode"), input.query.value(QStringLiteral("create")) == u"true"}};
}

QVariantMap recoveryKey(const RouteInput &input)
{
    static const QStringList flows{QStringLiteral("signup"), QStringLiteral("regenerate"), QStringLiteral("reset")};
    const QString asked = input.query.value(QStringLiteral("flow"));
    // A payload of another type is dropped instead of being turned into text, so keyText is empty
    // then.
    const QString keyText = input.extra.typeId() == QMetaType::QString ? input.extra.toString() : QString();
    // An unknown or missing flow falls back to the first in the list, signup.
    return {{QStringLiteral("keyText"), keyText},
            {QStringLiteral("flow"), flows.contains(asked) ? asked : flows.first()}};
}

RouteDefinition shell(QString pattern, QString view, Arguments arguments = noArguments)
{
    return {std::move(pattern), RouteLevel::shell, std::move(view), std::move(arguments)};
}

RouteDefinition root(QString pattern, QString view, Arguments arguments = noArguments)
{
    return {std::move(pattern), RouteLevel::root, std::move(view), std::move(arguments)};
}

// The pattern's segments against the path's; the parameters when every one matches.
std::optional<QHash<QString, QString>> matchPath(const QString &pattern, const QStringList &segments)
{
    // The leading slash makes an empty first part, which mid(1) drops: /note/:id becomes note and
    // :id.
    const QStringList parts = pattern.split(u'/').mid(1);
    // For / the split leaves one empty part, and it matches only a path that is also just /.
    const bool home = parts == QStringList{QString()};
    if (home)
        return segments == QStringList{QString()} ? std::optional(QHash<QString, QString>{}) : std::nullopt;
    // Equal counts make the index below valid for both lists and rule out longer paths:
    // /note/5/edit has three segments and never fits /note/:id. A trailing slash adds an empty
    // segment, so /search/ does not fit /search.
    if (parts.size() != segments.size())
        return std::nullopt;
    QHash<QString, QString> params;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        const QString &segment = segments.at(i);
        if (part.startsWith(u':')) {
            // Every path parameter is required.
            if (segment.isEmpty())
                return std::nullopt;
            // Decoded only after the split, so an encoded slash stays inside its segment: a%2Fb is
            // one id, a/b, not two segments.
            params.insert(part.mid(1), QUrl::fromPercentEncoding(segment.toUtf8()));
        } else if (part != segment) {
            return std::nullopt;
        }
    }
    return params;
}

} // namespace

// Sets the same keys on every call, so the capture view gets one set of properties with or without
// a target; the optional texts and the style are null where nothing was given.
QVariantMap captureScreenArguments(const std::optional<NewNoteTarget> &given, bool reopen, bool inPane)
{
    // Without a target: a plain new recording, into no particular notebook, with history recorded.
    const NewNoteTarget target = given.value_or(NewNoteTarget{});
    return {
        {QStringLiteral("notebookId"), optionalText(target.notebookId)},
        {QStringLiteral("folderId"), optionalText(target.folderId)},
        {QStringLiteral("sourcePath"), optionalText(target.sourcePath)},
        {QStringLiteral("importNoteId"), optionalText(target.importNoteId)},
        {QStringLiteral("regenerateNoteId"), optionalText(target.regenerateNoteId)},
        // The style by its name ("outline", "prose").
        {QStringLiteral("style"), target.style ? QVariant(enumName(*target.style)) : QVariant()},
        {QStringLiteral("forceLocal"), target.forceLocal},
        {QStringLiteral("isVideo"), target.isVideo},
        {QStringLiteral("summaryOnly"), target.summaryOnly},
        {QStringLiteral("recordHistory"), target.recordHistory},
        {QStringLiteral("reopen"), reopen},
        {QStringLiteral("inPane"), inPane},
    };
}

const QList<RouteDefinition> &appRoutes()
{
    // Built on the first call and shared after that, so the returned reference stays valid. The
    // first match wins in matchLocation(); no two patterns here fit the same path, and a new one
    // that overlaps another would have to stand before it to be chosen.
    static const QList<RouteDefinition> routes{
        shell(QStringLiteral("/"), QStringLiteral("LibraryScreen")),
        shell(QStringLiteral("/notebook/:id"), QStringLiteral("NotebookScreen"), notebook),
        shell(QStringLiteral("/notebook/:id/folder/:folderId"), QStringLiteral("NotebookScreen"), notebook),
        shell(QStringLiteral("/search"), QStringLiteral("SearchScreen")),
        shell(QStringLiteral("/trash"), QStringLiteral("TrashScreen"), notEmbedded),
        shell(QStringLiteral("/settings"), QStringLiteral("SettingsScreen")),
        root(QStringLiteral("/note/:id"), QStringLiteral("NoteViewScreen"), note),
        root(QStringLiteral("/note/:id/edit"), QStringLiteral("NoteEditScreen"), editNote),
        root(QStringLiteral("/note/:id/versions"), QStringLiteral("VersionHistoryScreen"), noteVersions),
        root(QStringLiteral("/compose"), QStringLiteral("NoteEditScreen"), compose),
        root(QStringLiteral("/capture"), QStringLiteral("CaptureScreen"), capture),
        root(QStringLiteral("/settings/hub"), QStringLiteral("SettingsScreen")),
        root(QStringLiteral("/settings/general"), QStringLiteral("SettingsGeneralScreen"), notInPane),
        root(QStringLiteral("/settings/account"), QStringLiteral("SettingsAccountScreen"), notInPane),
        root(QStringLiteral("/settings/ai"), QStringLiteral("SettingsAiScreen"), notInPane),
        root(QStringLiteral("/settings/capture"), QStringLiteral("SettingsCaptureScreen"), notInPane),
        root(QStringLiteral("/settings/prompts"), QStringLiteral("PromptSettingsScreen"), notInPane),
        root(QStringLiteral("/settings/feedback"), QStringLiteral("FeedbackScreen"), notInPane),
        root(QStringLiteral("/settings/about"), QStringLiteral("SettingsAboutScreen"), notInPane),
        root(QStringLiteral("/settings/trash"), QStringLiteral("TrashScreen"), notEmbedded),
        root(QStringLiteral("/account"), QStringLiteral("SignInScreen"), signIn),
        root(QStringLiteral("/account/recovery-key"), QStringLiteral("RecoveryKeyScreen"), recoveryKey),
        root(QStringLiteral("/account/recover"), QStringLiteral("RecoverScreen")),
        root(QStringLiteral("/account/reset"), QStringLiteral("ResetAccountScreen")),
        root(QStringLiteral("/account/change-password"), QStringLiteral("ChangePasswordScreen"), notInPane),
        root(QStringLiteral("/account/delete"), QStringLiteral("DeleteAccountScreen")),
    };
    return routes;
}

std::optional<RoutePage> matchLocation(const QString &location, const QVariant &extra)
{
    // Only a path of this app, with an optional query: no scheme, host or fragment.
    const QUrl url(location, QUrl::StrictMode);
    // A location such as //host/note/5 has an authority and is refused here, before its path could
    // match.
    if (!url.isValid() || !url.scheme().isEmpty() || !url.authority().isEmpty() || url.hasFragment())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    // Refuses a relative path such as search, whose first segment mid(1) would otherwise throw
    // away.
    if (!path.startsWith(u'/'))
        return std::nullopt;
    const QStringList segments = path.split(u'/').mid(1);

    for (const RouteDefinition &route : appRoutes()) {
        const auto params = matchPath(route.pattern, segments);
        if (!params)
            continue;
        RouteInput input{*params, {}, extra};
        const QUrlQuery query(url);
        for (const auto &[name, value] : query.queryItems(QUrl::FullyDecoded)) {
            // The first value wins: ?reopen=1&reopen=0 gives 1.
            if (!input.query.contains(name))
                input.query.insert(name, value);
        }
        RoutePage page;
        // The location is kept as given, query included, so the router treats /capture and
        // /capture?reopen=1 as different places.
        page.location = location;
        page.pattern = route.pattern;
        page.level = route.level;
        page.view = route.view;
        page.arguments = route.arguments(input);
        page.extra = extra;
        return page;
    }
    return std::nullopt;
}

} // namespace orvane
