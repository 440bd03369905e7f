#pragma once

// A router that remembers every navigation, for tests that check where a view or controller
// went. It is the app's router otherwise: the history, the route table and the views follow.
//
//   auto router = std::make_shared<RecordingRouter>();
//   ProviderContainer container({routerProvider.overrideWithValue(router)});
//   ...
//   EXPECT_EQ(router->calls(), QStringList{u"push /note/n1"_s});

#include "router/app_router.h"

#include <QStringList>
#include <QVariant>

namespace orvane::test {

class RecordingRouter final : public AppRouter
{
public:
    /// One navigation: its kind ("go", "push", "replace", "pop"), location and payload.
    struct Call {
        QString kind;
        QString location;
        QVariant extra;
    };

    /// Starts at `initial` (not recorded).
    explicit RecordingRouter(QString initial = QStringLiteral("/"));

    void go(const QString &location, const QVariant &extra = {}) override;
    void push(const QString &location, const QVariant &extra = {}) override;
    void replace(const QString &location, const QVariant &extra = {}) override;
    void pop(const QVariant &result = {}) override;

    /// Every navigation, oldest first.
    const QList<Call> &log() const { return m_log; }
    /// The navigations as "kind location" texts ("pop" alone), oldest first.
    QStringList calls() const;
    /// Forgets the navigations (the history stays).
    void clear() { m_log.clear(); }

private:
    QList<Call> m_log;
};

} // namespace orvane::test
