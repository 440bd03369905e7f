// liborvane_print.so: the print window on Qt WebEngine, opened by the print channel on the first
// print (print/print_window_api.h).

#include "print/print_window_api.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const orvane::PrintWindowApi *orvane_print_api()
{
    return &orvane::LinkedPrintWindowApi();
}
