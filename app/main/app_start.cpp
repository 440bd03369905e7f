#include "main/app_start.h"

#include "core/app/uncaught_errors.h"
#include "main/app_startup_environment.h"
#include "main/startup_sequence.h"
#include "platform/channels/app_messenger.h"

#include <QEventLoop>
#include <QQmlApplicationEngine>

#include <memory>

namespace orvane {

namespace {

struct Outcome {
    bool done = false;
    bool started = false;
    QEventLoop *loop = nullptr;
};

QCoro::Task<void> drive(QCoro::Task<bool> sequence, std::shared_ptr<Outcome> outcome)
{
    try {
        outcome->started = co_await sequence;
    } catch (...) {
        reportUncaughtError(std::current_exception());
        outcome->started = false;
    }
    outcome->done = true;
    if (outcome->loop)
        outcome->loop->quit();
}

} // namespace

int startApp(QQmlApplicationEngine *engine, BinaryMessenger *messenger)
{
    AppMessenger::set(messenger);
    if (!engine)
        return 1;
    // A child of the engine: what start-up leaves running may still reach it.
    auto *environment = new AppStartupEnvironment(*engine, messenger, engine);
    StartupSequence sequence(*environment);
    auto outcome = std::make_shared<Outcome>();
    auto driving = drive(sequence.run(), outcome);
    if (!outcome->done) {
        // The host calls the entry before its own event loop runs; this one serves the waits.
        QEventLoop loop;
        outcome->loop = &loop;
        loop.exec();
        outcome->loop = nullptr;
    }
    return outcome->started ? 0 : 1;
}

} // namespace orvane
