#include "features/capture/capture_stand_ins.h"

namespace orvane {

bool accountSignedIn(Ref &ref)
{
    return ref.read(accountSignedInStandInProvider);
}

void closeNotePlayer(Ref &)
{
}

} // namespace orvane
