#include "core/data/notes/note_repository.h"

#include "platform/time/clock.h"

namespace orvane {

NoteRepository::NoteRepository(OrvaneDatabase &database)
    : m_database(database)
{
}

NoteRepository::~NoteRepository() = default;

qint64 NoteRepository::_now()
{
    const qint64 micros = Clock::current().nowMicros();
    // Floor division: a time before the epoch still rounds toward minus infinity.
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

} // namespace orvane
