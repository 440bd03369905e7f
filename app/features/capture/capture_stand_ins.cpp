/*
 * Does nothing when called; the container it is given stays unused.
 */
#include "features/capture/capture_stand_ins.h"

namespace orvane {

void closeNotePlayer(Ref &)
{
}

} // namespace orvane
