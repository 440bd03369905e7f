/*
 * Forwards the host's C-linkage call to the application's own start function.
 */
#include "entry/app_entry.h"

#include "main/app_start.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT int orvane_app_main(QQmlApplicationEngine *engine, orvane::BinaryMessenger *messenger)
{
    return orvane::startApp(engine, messenger);
}
