// orvane-account-service: the account, sync, backup and cloud-processing service the app talks to.

#include "account_service.h"
#include "service_error.h"
#include "service_log.h"
#include "service_options.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

using namespace orvane::server;

namespace {

/// Writes the port through a `.part` file, so that a reader never sees half a number.
void writePortFile(const std::filesystem::path &file, int port)
{
    std::error_code error;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), error);
    const std::filesystem::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::trunc);
        out << port << "\n";
        out.close();
        if (!out)
            throw StartupError("cannot write the port file " + file.string());
    }
    std::filesystem::rename(part, file, error);
    if (error)
        throw StartupError("cannot write the port file " + file.string() + ": " + error.message());
}

} // namespace

int main(int argc, char **argv)
{
    // Signals are taken by one waiting thread; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // The language-model runtime hands its replies over through Qt's event loop, which runs on this
    // thread while the service answers requests on threads of its own.
    QCoreApplication loop(argc, argv);

    try {
        const auto options = parseServiceOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (!options) {
            std::fputs(usageText().c_str(), stdout);
            return 0;
        }
        AccountService service(*options);
        const int port = service.bind();
        writePortFile(options->portFile, port);
        logLine("service.listening " + options->host + ":" + std::to_string(port));

        std::atomic<bool> signalled{false};
        std::atomic<bool> listenEnded{false};
        std::thread waiter([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            if (listenEnded)
                return;
            signalled = true;
            // A signal may come before listen() has started; stopping then would be lost.
            while (!listenEnded) {
                if (service.isRunning()) {
                    service.stop();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        bool served = false;
        std::thread serving([&] {
            try {
                served = service.listen();
            } catch (const std::exception &error) {
                std::fprintf(stderr, "orvane-account-service: %s\n", error.what());
            }
            listenEnded = true;
            // After the last answer: until then a structuring job may still need the loop.
            QMetaObject::invokeMethod(&loop, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        });
        QCoreApplication::exec();
        serving.join();
        if (!signalled)
            kill(getpid(), SIGTERM);
        waiter.join();

        std::error_code ignored;
        std::filesystem::remove(options->portFile, ignored);
        logLine("service.stopped");
        return served && signalled ? 0 : 1;
    } catch (const StartupError &error) {
        std::fprintf(stderr, "orvane-account-service: %s\n", error.what());
        return 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "orvane-account-service: %s\n", error.what());
        return 1;
    }
}
