// A library that loads but exports no app entry.

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int orvane_stub_not_an_entry()
{
    return 0;
}
