#pragma once

// The progress of the folder import, kept in one place for the whole run so that any screen can
// show it (FolderImportBanner) and it survives navigation: the import ends by opening the new
// notebook, whose screen then shows the closing message. The root keeps the provider alive.
//
//   auto &progress = container.notifier(folderImportControllerProvider);
//   progress.startScanning();          // "Scanning folder…"
//   progress.beginImport(files);       // importing, 0 of files
//   progress.setDone(1);               // importing, 1 of files
//   progress.finish(u"Imported 2 notes into “Recipes”."_s);   // idle again 5 s later
//
// A message stays 5 seconds; a scan started meanwhile moves the generation on, so the earlier
// return to idle does nothing.

#include "platform/state/provider_container.h"
#include "platform/time/timers.h"

#include <QString>

#include <optional>

namespace orvane {

enum class FolderImportPhase { scanning, importing, done, error };

/// What the banner shows; no phase means idle (nothing shown).
struct FolderImportState {
    std::optional<FolderImportPhase> phase;
    /// Text files handled so far.
    int done = 0;
    /// Text files found.
    int total = 0;
    /// The status line.
    QString message;

    /// done / total within 0..1; 0 while the total is 0.
    double progress() const;
    /// This state with `done` replaced.
    FolderImportState withDone(int handled) const;

    bool operator==(const FolderImportState &) const = default;
};

class FolderImportController : public Notifier<FolderImportState>
{
public:
    /// Idle.
    FolderImportState build(Ref &ref) override;

    /// A new import walks its folder; cancels a pending return to idle.
    void startScanning();
    /// The walk found `total` text files; none is handled yet.
    void beginImport(int total);
    /// `handled` files are in; ignored unless importing.
    void setDone(int handled);
    /// The import ended well, with `message`.
    void finish(const QString &message);
    /// The import failed, with `message`.
    void fail(const QString &message);

    /// Takes the one import slot: false while another import holds it.
    bool claim();
    /// Frees the import slot.
    void release();

    /// Scans started so far.
    int generation() const { return m_generation; }

private:
    void terminal(FolderImportPhase phase, const QString &message);

    int m_generation = 0;
    bool m_claimed = false;
    TimerHandle m_backToIdle;
};

/// The folder import's progress for the whole run.
inline const auto folderImportControllerProvider =
    NotifierProvider<FolderImportController>(QStringLiteral("folderImportController"));

} // namespace orvane
