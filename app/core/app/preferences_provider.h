#pragma once

// The app's one preference store, reached through the state container so that tests can put an
// in-memory store in its place. Start-up opens the store itself and overrides this provider with
// it: every reader and writer then shares one instance (two instances over one file would
// undo each other's writes).

#include "platform/prefs/preferences.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>

#include <memory>

namespace orvane {

/// Opens the preference file in the support folder (creating the folder). Throws
/// AppFolderException when the platform names no support folder.
std::shared_ptr<Preferences> openPreferenceStore();

inline const auto preferencesProvider = FutureProvider<std::shared_ptr<Preferences>>(
    QStringLiteral("preferences"), [](Ref &) -> QCoro::Task<std::shared_ptr<Preferences>> {
        co_return openPreferenceStore();
    });

} // namespace orvane
