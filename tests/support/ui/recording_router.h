#pragma once

// A router that remembers every navigation, for tests that check where a view or controller
// went. It keeps the history as the stand-in router does.
//
//   auto router = std::make_shared<RecordingRouter>();
//   ProviderContainer container({routerProvider.overrideWithValue(router)});
//   ...
//   EXPECT_EQ(router->calls(), QStringList{u"push /note/n1"_s});

#include "router/router.h"

#include <QStringList>
#include <QVariant>

namespace orvane::test {

class RecordingRouter final : public LocationStackRouter
{
public:
    /// One navigation: its kind ("go", "push", "replace", "pop"), location and payload.
    struct Call {
        QString kind;
        QString location;
        QVariant extra;
    };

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
