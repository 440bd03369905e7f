// A stand-in for libapp.so in the host's tests: exports the same entry and builds a root view
// from the QML text in ORVANE_STUB_ROOT_QML, or a plain hidden window.

#include "entry/app_entry.h"

#include <QByteArray>
#include <QQmlApplicationEngine>

extern "C" Q_DECL_EXPORT int orvane_app_main(QQmlApplicationEngine *engine, orvane::BinaryMessenger *messenger)
{
    Q_UNUSED(messenger);
    if (!engine)
        return 1;
    QByteArray qml = qgetenv("ORVANE_STUB_ROOT_QML");
    if (qml.isEmpty())
        qml = "import QtQuick\nimport QtQuick.Window\nWindow { visible: false; color: \"black\" }\n";
    const auto before = engine->rootObjects().size();
    engine->loadData(qml);
    return engine->rootObjects().size() > before ? 0 : 1;
}
