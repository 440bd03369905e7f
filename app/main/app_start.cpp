#include "main/app_start.h"

#include "platform/channels/app_messenger.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

namespace orvane {

int startApp(QQmlApplicationEngine *engine, BinaryMessenger *messenger)
{
    AppMessenger::set(messenger);
    if (!engine)
        return 1;
    // The app themes every control itself; the Basic style is the neutral base for that.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const auto before = engine->rootObjects().size();
    engine->load(QUrl(QStringLiteral("qrc:/Orvane/main/Main.qml")));
    return engine->rootObjects().size() > before ? 0 : 1;
}

} // namespace orvane
