#pragma once

// Where the language-model files live. On Windows the folder lies in the user's local
// application data (LOCALAPPDATA, else USERPROFILE\AppData\Local, else the application support
// folder). The Linux build maps LOCALAPPDATA to the application's local data location and
// USERPROFILE to the home folder, whose local data lies under ".local/share".

#include <QString>

namespace orvane {

/// The folders from which the language-model folder is chosen; an empty text is "not set".
struct LlmFolderRoots {
    /// The user's local application data folder.
    QString localAppData;
    /// The user's profile (home) folder.
    QString userProfile;
    /// The application support folder, the last resort.
    QString supportDir;

    /// The folders of this user on this machine.
    static LlmFolderRoots system();
};

/// The language-model runtime's sub-folder inside the local application data folder.
inline constexpr char16_t kLlmRuntimeFolderName[] = u"litert_lm";

/// The language-model folder; it is not created.
QString desktopLlmDir(const LlmFolderRoots &roots = LlmFolderRoots::system());

/// The path of a language-model file in that folder.
QString desktopLlmPath(const QString &fileName,
                       const LlmFolderRoots &roots = LlmFolderRoots::system());

} // namespace orvane
