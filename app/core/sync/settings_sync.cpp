/*
 * Keeps one encrypted JSON copy of the app's settings in step with the account. Signing in starts
 * a pull, which fetches, opens and applies the stored copy; a changed setting starts a delayed
 * push, which collects the current values, seals and stores them. Two flags order this: m_pulled
 * makes a pull come before a push, so stored settings are not overwritten unseen, and m_applying
 * keeps values being applied from counting as changes. Failures in both directions are swallowed,
 * and a later change or sign-in tries again.
 */
#include "core/sync/settings_sync.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/prompt_settings_controller.h"
#include "core/app/run_detached.h"
#include "core/app/text_scale_controller.h"
#include "core/app/theme_mode_controller.h"
#include "core/pipeline/asr_catalog.h"
#include "core/pipeline/model_providers.h"
#include "core/pipeline/model_service.h"
#include "core/sync/account_controller.h"
#include "core/sync/crypto/sync_crypto.h"
#include "platform/text/enum_names.h"

#include <cmath>
#include <string>

namespace orvane {

using namespace Qt::Literals::StringLiterals;

namespace {

/// The member `name` of `blob`, or null when absent.
const Json *member(const Json &blob, const char *name)
{
    // A JSON null is returned as a present value, because _apply gives a null prompt a meaning of
    // its own. For the other members a null fails the type check and throws.
    const auto found = blob.find(name);
    return found == blob.end() ? nullptr : &*found;
}

QString textOf(const Json &value, const char *name)
{
    // The exception carries the member's name and ends the whole _apply run, not just this member.
    if (!value.is_string())
        throw SettingsBlobException(QString::fromUtf8(name));
    return QString::fromStdString(value.get<std::string>());
}

double numberOf(const Json &value, const char *name)
{
    if (!value.is_number())
        throw SettingsBlobException(QString::fromUtf8(name));
    return value.get<double>();
}

bool boolOf(const Json &value, const char *name)
{
    if (!value.is_boolean())
        throw SettingsBlobException(QString::fromUtf8(name));
    return value.get<bool>();
}

/// Runs `apply` with the enumeration member a text member names; an unknown name changes nothing.
template<typename E, typename F>
void applyEnum(const Json &blob, const char *name, F apply)
{
    if (const Json *value = member(blob, name)) {
        if (const auto parsed = enumByName<E>(textOf(*value, name)))
            apply(*parsed);
    }
}

template<typename F>
void applyBool(const Json &blob, const char *name, F apply)
{
    if (const Json *value = member(blob, name))
        apply(boolOf(*value, name));
}

/// A whole number of seconds; a number out of the integer range counts as the wrong type.
template<typename F>
void applyInt(const Json &blob, const char *name, F apply)
{
    if (const Json *value = member(blob, name)) {
        const double number = std::trunc(numberOf(*value, name));
        // The limit of 1e9 is within int's maximum of 2147483647, so the cast is defined: 30.7
        // gives 30, while 3e9 throws.
        if (!std::isfinite(number) || std::abs(number) > 1e9)
            throw SettingsBlobException(QString::fromUtf8(name));
        apply(int(number));
    }
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

std::monostate SettingsSync::build(Ref &ref)
{
    // The listeners and the timer hold weak pointers, so they do not keep this object alive; the
    // coroutines take a shared one while they run.
    std::weak_ptr<SettingsSync> weak = weak_from_this();
    const auto changed = [weak](const auto &) {
        if (auto self = weak.lock())
            self->_schedulePush();
    };
    ref.listen(themeModeProvider, changed);
    ref.listen(textScaleProvider, changed);
    ref.listen(captureSettingsProvider, changed);
    ref.listen(promptSettingsProvider, changed);
    ref.listen(accountControllerProvider, [weak](const AccountState &state) {
        auto self = weak.lock();
        if (!self)
            return;
        // The exchange yields the previous state, so only the step from signed out to signed in
        // starts a pull. Other account updates while signed in do nothing here.
        const bool was = std::exchange(self->m_signedIn, state.isSignedIn());
        if (state.isSignedIn() && !was) {
            // Cleared before the pull starts, so a change made meanwhile goes through
            // _pullThenPush and not straight to a push.
            self->m_pulled = false;
            runDetached(self->pull());
        } else if (!state.isSignedIn()) {
            self->m_pulled = false;
        }
    });
    ref.onDispose([weak] {
        if (auto self = weak.lock())
            self->m_pushTimer.cancel();
    });
    // Covers an account that is already signed in at build, for which the listener above would see
    // no change from signed out to signed in.
    m_signedIn = ref.read(accountControllerProvider).isSignedIn();
    if (m_signedIn)
        runDetached(pull());
    return {};
}

bool SettingsSync::_signedIn()
{
    return mounted() && ref().read(accountControllerProvider).isSignedIn();
}

void SettingsSync::_schedulePush()
{
    // Without the m_applying test, settings just taken from the account would be sent straight
    // back to it.
    if (m_applying || !_signedIn())
        return;
    std::weak_ptr<SettingsSync> weak = weak_from_this();
    m_pushTimer = Timers::current().singleShot(kPushDelay, nullptr, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Decided when the delay ends, not when the change happened, so a pull that finished in
        // between counts.
        if (self->m_pulled)
            runDetached(self->push());
        else
            runDetached(self->_pullThenPush());
    });
}

QCoro::Task<void> SettingsSync::_pullThenPush()
{
    // Held in the coroutine frame so that the object outlives each wait.
    const auto self = shared_from_this();
    auto pulling = pull();
    co_await pulling;
    // pull() does not throw on failure; a flag that is still false is the only sign of it. Pushing
    // then would replace stored settings that were never applied here.
    if (!m_pulled)
        co_return;
    auto pushing = push();
    co_await pushing;
}

QCoro::Task<void> SettingsSync::pull()
{
    const auto self = shared_from_this();
    if (!mounted())
        co_return;
    auto &account = ref().notifier(accountControllerProvider);
    // The key is needed to open the stored copy, so without it nothing is fetched and m_pulled
    // keeps its value.
    const std::optional<QByteArray> dek = account.dataKey();
    if (!dek)
        co_return;
    try {
        auto fetching = account.getSettings();
        const std::optional<QString> stored = co_await fetching;
        // The object may have been disposed during the wait, and the steps below use ref().
        if (!mounted())
            co_return;
        // Nothing is stored yet, so this device's settings become the first copy. The flag is set
        // before the push, so a change made during it leads to a plain push and not to another
        // pull.
        if (!stored || stored->isEmpty()) {
            m_pulled = true;
            auto pushing = push();
            co_await pushing;
            co_return;
        }
        const auto decoded
            = QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // Leaving with m_pulled still false makes the next change pull again before it pushes.
        if (!decoded)
            co_return;
        // push() seals with a key derived from the same data key and label; the two derivations
        // must stay equal or stored settings can no longer be opened.
        const QByteArray clear = SyncCrypto::open(*decoded, SyncCrypto::hkdf(*dek, SyncCrypto::kSettingsLabel));
        // The parser refuses text that is not UTF-8.
        const Json blob = Json::parse(clear.constData(), clear.constData() + clear.size());
        if (!blob.is_object())
            co_return;
        // Stays set across the wait inside _apply, so changes reported during that time schedule
        // no push.
        m_applying = true;
        try {
            auto applying = _apply(blob);
            co_await applying;
        } catch (...) {
            // The flag must be cleared on this path too, or _schedulePush would ignore later
            // changes. Settings applied before the failure stay applied.
            m_applying = false;
            co_return;
        }
        m_applying = false;
        m_pulled = true;
    } catch (...) {
        // Offline, refused, damaged or foreign: the next change or sign-in tries again.
    }
}

QCoro::Task<void> SettingsSync::push()
{
    const auto self = shared_from_this();
    if (!mounted())
        co_return;
    auto &account = ref().notifier(accountControllerProvider);
    const std::optional<QByteArray> dek = account.dataKey();
    if (!dek)
        co_return;
    try {
        // Collected and sealed before the first wait, so the stored copy shows the settings as
        // they were at one moment.
        const std::string text = _collect().dump();
        const QByteArray box = SyncCrypto::seal(SyncCrypto::hkdf(*dek, SyncCrypto::kSettingsLabel),
                                                QByteArray::fromStdString(text));
        auto storing = account.putSettings(QString::fromLatin1(box.toBase64()));
        co_await storing;
    } catch (...) {
        // Silent: the next change pushes again.
    }
}

// The member names are a format shared with _apply and must match there. Enumerations are written
// by name, so reordering their members does no harm, but a renamed member is no longer recognised
// in copies stored earlier and is skipped.
Json SettingsSync::_collect()
{
    Ref &r = ref();
    const CaptureSettings capture = r.read(captureSettingsProvider);
    const PromptSettings prompts = r.read(promptSettingsProvider);
    auto &promptController = r.notifier(promptSettingsProvider);
    const auto prompt = [&](PromptKind kind) -> Json {
        // Null says that the built-in prompt is in use, so the receiving device drops its custom
        // text and does not store a copy of the built-in one.
        if (!promptController.isCustom(kind))
            return nullptr;
        return utf8(prompts.of(kind));
    };
    Json blob = Json::object();
    blob["v"] = kVersion;
    blob["theme"] = utf8(enumName(r.read(themeModeProvider)));
    blob["textScale"] = r.read(textScaleProvider);
    blob["asrModel"] = utf8(enumName(capture.asrModel));
    blob["segmentSeconds"] = capture.segmentSeconds;
    blob["maxRecordingSeconds"] = capture.maxRecordingSeconds;
    blob["defaultStyle"] = utf8(enumName(capture.defaultStyle));
    blob["keepSourceAudio"] = capture.keepSourceAudio;
    blob["generateSummaries"] = capture.generateSummaries;
    blob["cloudProcessingEnabled"] = capture.cloudProcessingEnabled;
    blob["cloudAsrMode"] = utf8(enumName(capture.cloudAsrMode));
    blob["detectSpeakers"] = capture.detectSpeakers;
    blob["cloudProseStrength"] = utf8(enumName(capture.cloudProseStrength));
    blob["promptOutline"] = prompt(PromptKind::outline);
    blob["promptProse"] = prompt(PromptKind::prose);
    blob["promptSummary"] = prompt(PromptKind::summary);
    return blob;
}

// Takes the blob by value because pointers into it are used across the wait below. Members are
// applied one after another: an absent one leaves its setting alone, and one of the wrong type
// throws with the earlier ones already applied.
QCoro::Task<void> SettingsSync::_apply(Json blob)
{
    const auto self = shared_from_this();
    // A copy without a version counts as version 1, whose prompt members are not read.
    double version = 1;
    if (const Json *v = member(blob, "v"))
        version = numberOf(*v, "v");

    applyEnum<ThemeMode>(blob, "theme", [&](ThemeMode mode) { ref().notifier(themeModeProvider).set(mode); });
    if (const Json *scale = member(blob, "textScale"))
        ref().notifier(textScaleProvider).set(clampTextScale(numberOf(*scale, "textScale")));

    ref().read(captureSettingsProvider);
    CaptureSettingsController &capture = ref().notifier(captureSettingsProvider).controller();
    applyInt(blob, "segmentSeconds", [&](int seconds) { capture.setSegmentSeconds(seconds); });
    applyInt(blob, "maxRecordingSeconds", [&](int seconds) { capture.setMaxRecordingSeconds(seconds); });
    applyEnum<NoteStyle>(blob, "defaultStyle", [&](NoteStyle style) { capture.setDefaultStyle(style); });
    applyBool(blob, "keepSourceAudio", [&](bool keep) { capture.setKeepSourceAudio(keep); });
    applyBool(blob, "generateSummaries", [&](bool on) { capture.setGenerateSummaries(on); });
    applyBool(blob, "cloudProcessingEnabled", [&](bool on) { capture.setCloudProcessingEnabled(on); });
    applyEnum<CloudAsrMode>(blob, "cloudAsrMode", [&](CloudAsrMode mode) { capture.setCloudAsrMode(mode); });
    applyBool(blob, "detectSpeakers", [&](bool on) { capture.setDetectSpeakers(on); });
    applyEnum<CloudProseStrength>(blob, "cloudProseStrength",
                                  [&](CloudProseStrength strength) { capture.setCloudProseStrength(strength); });

    if (const Json *model = member(blob, "asrModel")) {
        const auto named = enumByName<AsrModel>(textOf(*model, "asrModel"));
        // A model that is already selected needs no download check, which avoids the wait.
        if (named && *named != capture.state().asrModel) {
            // Never switch to a speech model this device has not downloaded.
            const std::shared_ptr<ModelService> models = ref().read(modelServiceProvider);
            auto checking = models->whisperDownloaded(asrModelName(*named));
            const bool present = co_await checking;
            // The controller is fetched again and `capture` is not reused, since that reference
            // was taken before the wait.
            if (present && mounted())
                ref().notifier(captureSettingsProvider).controller().setAsrModel(*named);
        }
    }

    // Version 2 goes on to the prompts; version 1 stops here. The mounted test is repeated because
    // the model check may have waited.
    if (version <= 1 || !mounted())
        co_return;
    auto &prompts = ref().notifier(promptSettingsProvider);
    const std::pair<const char *, PromptKind> kinds[] = {
        {"promptOutline", PromptKind::outline},
        {"promptProse", PromptKind::prose},
        {"promptSummary", PromptKind::summary},
    };
    for (const auto &[name, kind] : kinds) {
        const Json *value = member(blob, name);
        // Absent differs from null: an absent prompt member leaves this device's prompt unchanged.
        if (!value)
            continue;
        // Null restores the built-in prompt; any other type is ignored.
        if (value->is_null())
            runDetached(prompts.set(kind, QString()));
        else if (value->is_string())
            runDetached(prompts.set(kind, QString::fromStdString(value->get<std::string>())));
    }
}

} // namespace orvane
