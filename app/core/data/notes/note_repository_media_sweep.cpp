/*
 * Deletes media files that live references no longer cover, attachments first and then recordings,
 * and returns the number removed. The two halves have separate try blocks, so a failed attachment
 * pass does not stop the recordings pass. The variant that takes preferences skips the work while
 * the stored time of the last run is under a day old.
 */
#include "core/app/app_folders.h"
#include "core/data/attachments/attachment_store.h"
#include "core/data/media_sweep.h"
#include "core/data/notes/note_repository.h"
#include "platform/prefs/preferences.h"
#include "platform/time/clock.h"

namespace orvane {

namespace {
constexpr qint64 kDailyMillis = 86400000;
}

QCoro::Task<int> NoteRepository::sweepMediaFiles()
{
    int total = 0;
    try {
        auto readingReferences = liveAttachmentReferences(true);
        QSet<QString> referenced = co_await readingReferences;
        auto readingIndexed = indexedAttachmentIds();
        QSet<QString> indexed = co_await readingIndexed;
        auto sweeping = AttachmentStore::sweep(std::move(indexed), std::move(referenced));
        total += co_await sweeping;
    } catch (...) {
        // Attachments count 0; recordings are swept all the same.
    }

    // Recordings are written before the note that names them: only day-old files can be orphans.
    const qint64 cutoff = Clock::current().nowMillis() - kMediaSweepGraceMillis;
    try {
        auto readingAudio = liveAudioReferences();
        const LiveAudioReferences audio = co_await readingAudio;
        auto sweepingRecordings = _sweepDir(audioDir(), cutoff, [names = audio.basenames](const QString &name) {
            return names.contains(name);
        });
        total += co_await sweepingRecordings;
        // Restored files are matched by name stem against backup ids, while the recordings above
        // are matched by full file name.
        auto sweepingRestored = _sweepDir(audioCacheDir(), cutoff, [ids = audio.backupIds](const QString &name) {
            return ids.contains(_stem(name));
        });
        total += co_await sweepingRestored;
    } catch (...) {
        // Ends the sweep with what it deleted so far.
    }
    co_return total;
}

QCoro::Task<int> NoteRepository::maybeSweepMediaFiles(std::shared_ptr<Preferences> preferences)
{
    try {
        // With no stored time the last run counts as 0, so the first call sweeps.
        const qint64 last = preferences->getInt(mediaSweepAtKey()).value_or(0);
        if (Clock::current().nowMillis() - last < kDailyMillis)
            co_return 0;
        auto sweeping = sweepMediaFiles();
        const int count = co_await sweeping;
        // Stamped only after the sweep returns; failures that sweepMediaFiles catches itself still
        // count as a run.
        preferences->setInt(mediaSweepAtKey(), Clock::current().nowMillis());
        co_return count;
    } catch (...) {
        co_return 0;
    }
}

} // namespace orvane
