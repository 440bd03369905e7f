/*
 * Keeps the capture settings in memory and mirrors each change to a preference store that may open
 * later. Construction starts `_load`; the setters all go through `update`, which changes the
 * state, tells listeners and hands a write to `write`. Until the store opens, writes queue in the
 * shared `Store`, and `_load` then applies them before it considers the stored values. Those
 * replace the state only if no setter has run. If the store cannot be opened, settings still
 * change in memory but nothing is saved.
 */
#include "core/app/capture_settings_controller.h"

#include "platform/prefs/preferences.h"

#include <algorithm>
#include <limits>

namespace orvane {

namespace {
namespace Keys = CaptureSettingsKeys;

QString key(const char16_t *name)
{
    return QString::fromUtf16(name);
}

// A key that holds a value of another type abandons the whole load.
struct WrongType : std::exception {
};

// An empty `value` is ambiguous by itself, so `containsKey` separates the two cases: an absent key
// stays empty and the caller picks its default, while a key that is present throws.
template<typename T>
std::optional<T> checked(const Preferences &preferences, const char16_t *name,
                         std::optional<T> value)
{
    if (!value && preferences.containsKey(key(name)))
        throw WrongType();
    return value;
}

std::optional<QString> readString(const Preferences &p, const char16_t *name)
{
    return checked(p, name, p.getString(key(name)));
}

std::optional<bool> readBool(const Preferences &p, const char16_t *name)
{
    return checked(p, name, p.getBool(key(name)));
}

std::optional<qint64> readInt(const Preferences &p, const char16_t *name)
{
    return checked(p, name, p.getInt(key(name)));
}

// Clamps in 64 bits before narrowing. A stored 4294967326 (2^32 + 30) would wrap to a plausible 30
// if narrowed first; here it becomes 45 for a segment.
int clampSeconds(qint64 value, int low, int high)
{
    return int(std::clamp<qint64>(value, low, high));
}
} // namespace

// `_load` starts running inside this initialiser, up to its first suspension, so the members it
// uses must be declared before `m_load`.
CaptureSettingsController::CaptureSettingsController(PreferencesSource source)
    : m_load(_load(std::move(source)))
{
}

// The source finishes without suspending, so the load completes before this constructor returns.
// `preferences` is held by reference and must outlive the controller and its writes.
CaptureSettingsController::CaptureSettingsController(Preferences &preferences)
    : CaptureSettingsController([&preferences]() -> QCoro::Task<Preferences *> {
        co_return &preferences;
    })
{
}

Subscription
CaptureSettingsController::listen(std::function<void(const CaptureSettings &)> listener)
{
    return m_changes.listen(std::move(listener));
}

// Has no fallback, unlike `_byName` in `readStored`, so a model never chosen stays none.
std::optional<LlmModel> CaptureSettingsController::_byNameOrNull(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    return enumByName<LlmModel>(*name);
}

QCoro::Task<void> CaptureSettingsController::_load(PreferencesSource source)
{
    // `source` and `store` live in this frame, so they outlast a controller destroyed meanwhile.
    const std::weak_ptr<bool> alive = m_alive;
    const std::shared_ptr<Store> store = m_store;
    Preferences *preferences = nullptr;
    try {
        // Named before awaiting: GCC 12 may destroy a co_await expression's temporaries twice.
        auto opening = source();
        preferences = co_await opening;
    } catch (const std::exception &) {
    }
    // A source that threw and one that gave null end alike. `failed` makes `write` drop later
    // changes instead of queueing them for a store that will not come.
    if (!preferences) {
        store->failed = true;
        store->pending.clear();
        co_return;
    }
    store->preferences = preferences;
    // Applied in call order, so the last write to a key wins: segment lengths 25 then 40 leave 40
    // stored. This happens even when the controller is already gone, so its last changes are still
    // saved.
    for (const auto &pending : std::exchange(store->pending, {}))
        apply(*preferences, pending);
    // `alive` must be tested first, because `m_touched` is a member and may be read only while the
    // controller exists.
    if (alive.expired() || m_touched)
        co_return;
    // `readStored` builds a separate value, so one key of the wrong type leaves the whole state as
    // it was, and listeners hear nothing.
    try {
        m_state = readStored(*preferences);
    } catch (const std::exception &) {
        co_return;
    }
    m_changes.emit(m_state);
}

CaptureSettings CaptureSettingsController::readStored(const Preferences &p)
{
    CaptureSettings s;
    s.asrModel = _byName(readString(p, Keys::asrModel), AsrModel::base);
    // The fallback differs from the default in `CaptureSettings`: gpu applies only after a
    // successful read, while a failed load stays on cpu.
    s.gemmaBackend = _byName(readString(p, Keys::gemmaBackend), GemmaBackend::gpu);
    s.asrBackend = _byName(readString(p, Keys::asrBackend), AsrBackend::cpu);
    // Limited to the range of int so that narrowing cannot wrap to another device index; an absent
    // key leaves the device unset.
    if (const auto device = readInt(p, Keys::asrGpuDevice))
        s.asrGpuDevice = int(std::clamp<qint64>(*device, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
    s.segmentSeconds =
        clampSeconds(readInt(p, Keys::segmentSeconds).value_or(kSegmentSecondsDefault),
                     kSegmentSecondsMin, kSegmentSecondsMax);
    s.maxRecordingSeconds =
        clampSeconds(readInt(p, Keys::maxRecordingSeconds).value_or(kMaxRecordingSecondsDefault),
                     kMaxRecordingSecondsMin, kMaxRecordingSecondsMax);
    s.defaultStyle = _byName(readString(p, Keys::defaultStyle), NoteStyle::outline);
    s.streamingPreview = readBool(p, Keys::streamingPreview).value_or(true);
    s.keepSourceAudio = readBool(p, Keys::keepSourceAudio).value_or(true);
    s.cloudProcessingEnabled = readBool(p, Keys::cloudProcessing).value_or(false);
    s.cloudAsrMode = _byName(readString(p, Keys::cloudAsrMode), CloudAsrMode::speed);
    s.detectSpeakers = readBool(p, Keys::detectSpeakers).value_or(false);
    s.cloudProseStrength =
        _byName(readString(p, Keys::cloudProseStrength), CloudProseStrength::moderate);
    s.generateSummaries = readBool(p, Keys::generateSummaries).value_or(true);
    s.keepScreenOnWhileProcessing = readBool(p, Keys::keepScreenOn).value_or(false);
    s.audioBackupOverCellular = readBool(p, Keys::backupOverCellular).value_or(false);
    s.micPreference = _byName(readString(p, Keys::micPreference), MicPreference::phone);
    s.micDeviceId = readString(p, Keys::micDeviceId);
    s.micDeviceLabel = readString(p, Keys::micDeviceLabel);
    s.selectedLlm = _byNameOrNull(readString(p, Keys::llmModel));
    return s;
}

// `m_touched` is set first so that a load still under way does not overwrite this change. `change`
// edits a copy, so the state stays intact if it throws. Setting an equal value still notifies and
// writes.
void CaptureSettingsController::update(const std::function<void(CaptureSettings &)> &change,
                                       Write write)
{
    m_touched = true;
    CaptureSettings next = m_state;
    change(next);
    m_state = std::move(next);
    m_changes.emit(m_state);
    // The parameter hides the member function of the same name, hence `this->`.
    this->write(write);
}

void CaptureSettingsController::write(const Write &write)
{
    if (m_store->failed)
        return;
    if (!m_store->preferences) {
        m_store->pending.push_back(write);
        return;
    }
    apply(*m_store->preferences, write);
}

// Must not use the controller's members, since `_load` also calls it after the controller has been
// destroyed.
void CaptureSettingsController::apply(Preferences &preferences, const Write &write)
{
    try {
        write(preferences);
    } catch (const std::exception &) {
        // The state has changed already; the store catches up with the next change of the key.
    }
}

// The pattern for every setter: the first lambda runs inside `update` and may capture by
// reference, but the second may wait in the queue after the setter has returned, so it must
// capture by value.
void CaptureSettingsController::setAsrModel(AsrModel model)
{
    update([&](CaptureSettings &s) { s.asrModel = model; },
           [model](Preferences &p) { p.setString(key(Keys::asrModel), enumName(model)); });
}

void CaptureSettingsController::setBackend(GemmaBackend backend)
{
    update([&](CaptureSettings &s) { s.gemmaBackend = backend; },
           [backend](Preferences &p) { p.setString(key(Keys::gemmaBackend), enumName(backend)); });
}

void CaptureSettingsController::setAsrBackend(AsrBackend backend)
{
    update([&](CaptureSettings &s) { s.asrBackend = backend; },
           [backend](Preferences &p) { p.setString(key(Keys::asrBackend), enumName(backend)); });
}

// None removes the key, which `readStored` reads back as none; no number is reserved to mean
// "unset".
void CaptureSettingsController::setAsrGpuDevice(std::optional<int> device)
{
    update([&](CaptureSettings &s) { s.asrGpuDevice = device; },
           [device](Preferences &p) {
               if (device)
                   p.setInt(key(Keys::asrGpuDevice), *device);
               else
                   p.remove(key(Keys::asrGpuDevice));
           });
}

// Limited once, so that the state and the store get the same number: 60 becomes 45 and 10 becomes
// 20.
void CaptureSettingsController::setSegmentSeconds(int seconds)
{
    const int limited = std::clamp(seconds, kSegmentSecondsMin, kSegmentSecondsMax);
    update([&](CaptureSettings &s) { s.segmentSeconds = limited; },
           [limited](Preferences &p) { p.setInt(key(Keys::segmentSeconds), limited); });
}

void CaptureSettingsController::setMaxRecordingSeconds(int seconds)
{
    const int limited = std::clamp(seconds, kMaxRecordingSecondsMin, kMaxRecordingSecondsMax);
    update([&](CaptureSettings &s) { s.maxRecordingSeconds = limited; },
           [limited](Preferences &p) { p.setInt(key(Keys::maxRecordingSeconds), limited); });
}

void CaptureSettingsController::setDefaultStyle(NoteStyle style)
{
    update([&](CaptureSettings &s) { s.defaultStyle = style; },
           [style](Preferences &p) { p.setString(key(Keys::defaultStyle), enumName(style)); });
}

// False is stored rather than the key removed, because an absent key reads back as true.
void CaptureSettingsController::setStreamingPreview(bool enabled)
{
    update([&](CaptureSettings &s) { s.streamingPreview = enabled; },
           [enabled](Preferences &p) { p.setBool(key(Keys::streamingPreview), enabled); });
}

void CaptureSettingsController::setKeepSourceAudio(bool keep)
{
    update([&](CaptureSettings &s) { s.keepSourceAudio = keep; },
           [keep](Preferences &p) { p.setBool(key(Keys::keepSourceAudio), keep); });
}

void CaptureSettingsController::setCloudProcessingEnabled(bool enabled)
{
    update([&](CaptureSettings &s) { s.cloudProcessingEnabled = enabled; },
           [enabled](Preferences &p) { p.setBool(key(Keys::cloudProcessing), enabled); });
}

// The text from `enumName` is what `readStored` looks up again, so changing an entry's text in
// `EnumNames` cuts off values already stored.
void CaptureSettingsController::setCloudAsrMode(CloudAsrMode mode)
{
    update([&](CaptureSettings &s) { s.cloudAsrMode = mode; },
           [mode](Preferences &p) { p.setString(key(Keys::cloudAsrMode), enumName(mode)); });
}

void CaptureSettingsController::setDetectSpeakers(bool enabled)
{
    update([&](CaptureSettings &s) { s.detectSpeakers = enabled; },
           [enabled](Preferences &p) { p.setBool(key(Keys::detectSpeakers), enabled); });
}

void CaptureSettingsController::setCloudProseStrength(CloudProseStrength strength)
{
    update([&](CaptureSettings &s) { s.cloudProseStrength = strength; },
           [strength](Preferences &p) {
               p.setString(key(Keys::cloudProseStrength), enumName(strength));
           });
}

void CaptureSettingsController::setGenerateSummaries(bool enabled)
{
    update([&](CaptureSettings &s) { s.generateSummaries = enabled; },
           [enabled](Preferences &p) { p.setBool(key(Keys::generateSummaries), enabled); });
}

void CaptureSettingsController::setMicDevice(const std::optional<QString> &id,
                                             const std::optional<QString> &label)
{
    // A label without an id describes no device, so it is dropped.
    const std::optional<QString> newLabel = id ? label : std::nullopt;
    update(
        [&](CaptureSettings &s) {
            s.micDeviceId = id;
            s.micDeviceLabel = newLabel;
        },
        [id, newLabel](Preferences &p) {
            if (!id) {
                p.remove(key(Keys::micDeviceId));
                p.remove(key(Keys::micDeviceLabel));
                return;
            }
            p.setString(key(Keys::micDeviceId), *id);
            // Without a new label the old one is removed; otherwise the next load would pair the
            // previous device's label with this id.
            if (newLabel)
                p.setString(key(Keys::micDeviceLabel), *newLabel);
            else
                p.remove(key(Keys::micDeviceLabel));
        });
}

// None removes the key, so the next load again finds no choice instead of a particular model.
void CaptureSettingsController::setSelectedLlm(std::optional<LlmModel> model)
{
    update([&](CaptureSettings &s) { s.selectedLlm = model; },
           [model](Preferences &p) {
               if (model)
                   p.setString(key(Keys::llmModel), enumName(*model));
               else
                   p.remove(key(Keys::llmModel));
           });
}

} // namespace orvane
