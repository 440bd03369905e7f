// The playback library's entries over libmpv (see platform/audio/player_plugin_api.h).

#include "platform/audio/player_plugin_api.h"

#include <mpv/client.h>

#include <clocale>
#include <vector>

using orvane::PlayerEvent;

namespace {

// Sent along with each observed property and returned as reply_userdata in its change events,
// where orvane_player_next_event uses it to tell the properties apart. Command replies are a
// different event type, so a load numbered 1 does not clash with observePause.
enum Observed : std::uint64_t { observePause = 1, observePosition, observeDuration, observeEof };

QString mpvError(int code)
{
    return QString::fromUtf8(mpv_error_string(code));
}

// libmpv reports errors as negative codes, so zero and positive values count as success. A null
// error pointer means that the caller does not want the text.
bool check(int code, QString *error)
{
    if (code >= 0)
        return true;
    if (error)
        *error = mpvError(code);
    return false;
}

} // namespace

extern "C" {

// Returns a handle that the caller must give to orvane_player_destroy, or null with the reason in
// error. Options are set between mpv_create and mpv_initialize because some of them take effect
// only at initialization.
__attribute__((visibility("default"))) void *orvane_player_create(const QStringList &options,
                                                                  void (*wakeup)(void *), void *context,
                                                                  QString *error)
{
    // libmpv refuses to start under a locale whose decimal point is not ".", and Qt sets the
    // user's locale when the application starts.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *mpv = mpv_create();
    if (!mpv) {
        *error = QStringLiteral("The player could not be created.");
        return nullptr;
    }
    // The list is flat: name, value, name, value. With five entries the loop handles indexes 0 and
    // 2, and the unpaired fifth is ignored.
    for (qsizetype i = 0; i + 1 < options.size(); i += 2) {
        const QByteArray name = options[i].toUtf8();
        const QByteArray value = options[i + 1].toUtf8();
        if (!check(mpv_set_option_string(mpv, name.constData(), value.constData()), error)) {
            // From mpv_create on, each failure path has to destroy the handle itself, since the
            // caller gets null.
            mpv_terminate_destroy(mpv);
            return nullptr;
        }
    }
    if (!check(mpv_initialize(mpv), error)) {
        mpv_terminate_destroy(mpv);
        return nullptr;
    }
    // libmpv also sends a first change event for each observed property, so the engine learns the
    // starting values without asking.
    mpv_observe_property(mpv, observePause, "pause", MPV_FORMAT_FLAG);
    mpv_observe_property(mpv, observePosition, "time-pos", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, observeDuration, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, observeEof, "eof-reached", MPV_FORMAT_FLAG);
    // Installed last, so a creation that fails never calls into the context. The callback may run
    // on a libmpv thread before this function has returned.
    mpv_set_wakeup_callback(mpv, wakeup, context);
    return mpv;
}

__attribute__((visibility("default"))) void orvane_player_destroy(void *player)
{
    auto *mpv = static_cast<mpv_handle *>(player);
    // Cleared first, so that libmpv no longer calls into the context while its owner is being
    // destroyed.
    mpv_set_wakeup_callback(mpv, nullptr, nullptr);
    mpv_terminate_destroy(mpv);
}

// True means that the command was queued. Whether it worked comes later as a commandReply event
// carrying the same reply number.
__attribute__((visibility("default"))) bool orvane_player_command(void *player, const QStringList &args,
                                                                  std::uint64_t reply, QString *error)
{
    // Owns the UTF-8 text that argv points into, so it has to live until the command call returns.
    std::vector<QByteArray> bytes;
    bytes.reserve(static_cast<std::size_t>(args.size()));
    std::vector<const char *> argv;
    for (const QString &arg : args) {
        bytes.push_back(arg.toUtf8());
        argv.push_back(bytes.back().constData());
    }
    // libmpv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    return check(mpv_command_async(static_cast<mpv_handle *>(player), reply, argv.data()), error);
}

__attribute__((visibility("default"))) bool orvane_player_set_flag(void *player, const char *name, bool value,
                                                                   QString *error)
{
    // MPV_FORMAT_FLAG is read through an int pointer; the address of the bool would make libmpv
    // read past it.
    int flag = value ? 1 : 0;
    return check(mpv_set_property(static_cast<mpv_handle *>(player), name, MPV_FORMAT_FLAG, &flag), error);
}

__attribute__((visibility("default"))) bool orvane_player_set_number(void *player, const char *name, double value,
                                                                     QString *error)
{
    return check(mpv_set_property(static_cast<mpv_handle *>(player), name, MPV_FORMAT_DOUBLE, &value), error);
}

// Takes one event the engine cares about and returns false once the queue is empty. It never
// waits, so it can run on the UI thread.
__attribute__((visibility("default"))) bool orvane_player_next_event(void *player, PlayerEvent *out)
{
    auto *mpv = static_cast<mpv_handle *>(player);
    for (;;) {
        // The event and its data stay valid just until the next mpv_wait_event on this handle, so
        // everything needed is copied into out.
        mpv_event *event = mpv_wait_event(mpv, 0);
        *out = PlayerEvent{};
        switch (event->event_id) {
        case MPV_EVENT_NONE:
            return false;
        case MPV_EVENT_COMMAND_REPLY:
            out->kind = PlayerEvent::Kind::commandReply;
            out->reply = event->reply_userdata;
            if (event->error < 0)
                out->error = mpvError(event->error);
            return true;
        case MPV_EVENT_FILE_LOADED:
            out->kind = PlayerEvent::Kind::fileLoaded;
            return true;
        case MPV_EVENT_END_FILE: {
            const auto *end = static_cast<mpv_event_end_file *>(event->data);
            out->kind = PlayerEvent::Kind::endFile;
            // A file can also end because it was stopped or replaced. Then ended is false and
            // error stays empty, which keeps such an end apart from a failure.
            out->ended = end->reason == MPV_END_FILE_REASON_EOF;
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                out->error = mpvError(end->error);
            return true;
        }
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto *property = static_cast<mpv_event_property *>(event->data);
            // A property without a value, such as the duration while no file is loaded, arrives
            // with format none. The event is still passed on, with known false and flag and number
            // at their defaults.
            out->known = property->format != MPV_FORMAT_NONE && property->data;
            switch (event->reply_userdata) {
            case observePause:
                out->kind = PlayerEvent::Kind::pause;
                break;
            case observeEof:
                out->kind = PlayerEvent::Kind::eofReached;
                break;
            case observePosition:
                out->kind = PlayerEvent::Kind::position;
                break;
            case observeDuration:
                out->kind = PlayerEvent::Kind::duration;
                break;
            default:
                // Continues the outer loop, so an unrecognized property is skipped and the next
                // event is read.
                continue;
            }
            if (out->known && property->format == MPV_FORMAT_FLAG)
                out->flag = *static_cast<int *>(property->data) != 0;
            else if (out->known && property->format == MPV_FORMAT_DOUBLE)
                out->number = *static_cast<double *>(property->data);
            return true;
        }
        default:
            continue;
        }
    }
}

} // extern "C"
