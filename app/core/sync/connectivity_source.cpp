/*
 * Supplies connectivity readings on demand and announces changes to listeners. A Qt signal starts
 * a detached, fresh reading that ends in publish, which drops a repeat of the last delivered
 * results and emits anything else. Readings made through query go straight to the caller and leave
 * the last delivered results untouched.
 */
#include "core/sync/connectivity_source.h"

#include "core/app/run_detached.h"

#include <QNetworkInformation>
#include <QObject>

namespace orvane {

namespace {

class PlatformConnectivitySource : public ConnectivitySource
{
public:
    PlatformConnectivitySource()
    {
        if (!QNetworkInformation::instance()
            && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
            // With no backend no signal is connected, so no change is delivered; check() tries the
            // load again and throws if that fails.
            return;
        }
        const QNetworkInformation *info = QNetworkInformation::instance();
        // weak_from_this() runs when a signal arrives, because inside the constructor no
        // shared_ptr owns the object yet and it would be empty.
        const auto changed = [this] { runDetached(_deliverCurrent(weak_from_this())); };
        m_connections.push_back(QObject::connect(info, &QNetworkInformation::reachabilityChanged, changed));
        m_connections.push_back(QObject::connect(info, &QNetworkInformation::transportMediumChanged, changed));
    }
    ~PlatformConnectivitySource() override
    {
        // The handlers capture a raw this and were connected without a receiver object, so Qt
        // would go on calling them after the source is gone.
        for (const auto &connection : m_connections)
            QObject::disconnect(connection);
    }

    QCoro::Task<QList<ConnectivityResult>> check() override
    {
        auto reading = platformConnectivity();
        const QList<ConnectivityResult> results = co_await reading;
        co_return results;
    }

private:
    // Static and given a weak pointer, so a waiting reading does not keep the source alive; if the
    // source goes meanwhile, lock() gives null and the results are dropped.
    static QCoro::Task<void> _deliverCurrent(std::weak_ptr<ConnectivitySource> weak)
    {
        auto reading = platformConnectivity();
        QList<ConnectivityResult> results;
        try {
            results = co_await reading;
        } catch (const std::exception &) {
            // Unknown reachability is no change anyone can act on.
            co_return;
        }
        if (auto self = std::static_pointer_cast<PlatformConnectivitySource>(weak.lock()))
            self->publish(results);
    }

    std::vector<QMetaObject::Connection> m_connections;
};

// Named, so that the query's frame keeps the source alive rather than a lambda's capture.
QCoro::Task<QList<ConnectivityResult>> checkOf(std::shared_ptr<ConnectivitySource> source)
{
    auto checking = source->check();
    const QList<ConnectivityResult> results = co_await checking;
    co_return results;
}

} // namespace

ConnectivityQuery ConnectivitySource::query()
{
    std::shared_ptr<ConnectivitySource> self = shared_from_this();
    return [self] { return checkOf(self); };
}

void ConnectivitySource::publish(const QList<ConnectivityResult> &results)
{
    // m_last starts empty, so the first reading is delivered whatever it holds. If one network
    // change raises both signals and both readings give {wifi}, the second stops here.
    if (m_last && *m_last == results)
        return;
    m_last = results;
    m_changes.emit(results);
}

std::shared_ptr<ConnectivitySource> makePlatformConnectivitySource()
{
    return std::make_shared<PlatformConnectivitySource>();
}

} // namespace orvane
