/*
 * Builds the next capture state as an edited copy and derives upload progress and activity from a
 * state. copyWith starts from a full copy, lays the given changes over it through take, and
 * applies the clear flags last; the state it is called on stays as it was. What counts is whether
 * a change holds a value, so false, 0 and an empty string are changes too.
 */
#include "features/capture/capture_state.h"

#include <algorithm>

namespace orvane {

namespace {

// Serves the plain fields. A nullable field does not match here, because T would be deduced as
// std::optional<QString> from the field but as QString from the change, so it needs the overload
// below.
template<typename T>
void take(T &field, const std::optional<T> &change)
{
    if (change)
        field = *change;
}

// A nullable field given a value takes it; given none it keeps its old value.
void take(std::optional<QString> &field, const std::optional<QString> &change)
{
    if (change)
        field = change;
}

} // namespace

CaptureState CaptureState::copyWith(const CaptureStateChanges &c) const
{
    CaptureState s = *this;
    take(s.stage, c.stage);
    take(s.liveTranscript, c.liveTranscript);
    take(s.shapedDraft, c.shapedDraft);
    take(s.elapsed, c.elapsed);
    take(s.style, c.style);
    take(s.uploadedBytes, c.uploadedBytes);
    take(s.uploadTotalBytes, c.uploadTotalBytes);
    take(s.encodeProgress, c.encodeProgress);
    take(s.savingForLater, c.savingForLater);
    take(s.transcribeEstimateMs, c.transcribeEstimateMs);
    take(s.prepEstimateMs, c.prepEstimateMs);
    take(s.cloudPreparing, c.cloudPreparing);
    take(s.cloudTranscriptChunks, c.cloudTranscriptChunks);
    take(s.transcribeChunkIndex, c.transcribeChunkIndex);
    take(s.transcribeChunkTotal, c.transcribeChunkTotal);
    take(s.paused, c.paused);
    take(s.savedNoteId, c.savedNoteId);
    take(s.error, c.error);
    take(s.errorTitle, c.errorTitle);
    take(s.capReached, c.capReached);
    take(s.cloudBusy, c.cloudBusy);
    take(s.cloudBusyGlobal, c.cloudBusyGlobal);
    take(s.importTooLong, c.importTooLong);
    take(s.importTooLarge, c.importTooLarge);
    take(s.activeNoteId, c.activeNoteId);
    take(s.micConnecting, c.micConnecting);
    take(s.activeMicLabel, c.activeMicLabel);
    take(s.micNotice, c.micNotice);
    take(s.micSilent, c.micSilent);
    // The clears must follow the takes: the other way round, an id given in the same change would
    // survive the flag.
    if (c.clearActiveNote)
        s.activeNoteId.reset();
    if (c.clearMicNotice)
        s.micNotice.reset();
    return s;
}

std::optional<double> CaptureState::uploadProgress() const
{
    // The default total of 0 would otherwise be divided by. With a total of 120, 30 bytes give
    // 0.25 and 130 bytes give 1.0.
    if (uploadTotalBytes < 1)
        return std::nullopt;
    return std::clamp(double(uploadedBytes) / double(uploadTotalBytes), 0.0, 1.0);
}

bool CaptureState::isActive() const
{
    return stage == CaptureStage::recording || stageIsProcessing(stage);
}

} // namespace orvane
