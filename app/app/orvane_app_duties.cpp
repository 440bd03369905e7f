#include "app/orvane_app_duties.h"

namespace orvane {

OrvaneAppDuties OrvaneAppDuties::standard()
{
    OrvaneAppDuties duties;
    // The subsystems that own these duties fill them here as they are built: sync, settings
    // sync, the backups, folder import and updates keep their controllers alive and react to the
    // account; the shell answers the layout question.
    duties.isExpanded = [](ProviderContainer &) {
        // The one-pane layout until the two-pane shell exists.
        return false;
    };
    return duties;
}

} // namespace orvane
