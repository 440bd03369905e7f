#pragma once

// A screen prepared by a named fixture, for the screenshot tool and for screen tests: a
// temporary folder holds the app's folders and its preference file, the fixture seeds them and
// the fakes, and the view comes up in a QmlHarness under fake time (nothing expires unless the
// caller moves time on).
//
// A fixture is a C++ function registered by name in uiFixtures() (ui_fixtures.cpp); screen
// issues add theirs there.

#include "core/app/theme_mode.h"
#include "platform/prefs/preferences.h"
#include "platform/state/provider_container.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/test_clock.h"

#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::test {

/// What a fixture prepares.
struct UiFixtureContext {
    /// The temporary folder; the app's data, support and temporary folders lie inside it.
    QString folder;
    /// The preference store (a file in the support folder), seeded by the fixture.
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<FakePrompts> prompts;
    std::shared_ptr<RecordingRouter> router;
    /// Further overrides of the screen's state container.
    std::vector<Override> overrides;
    /// The view to show unless a route is asked for, and its properties.
    QUrl view;
    QVariantMap properties;
    /// Runs once the view is shown (to open a toast, a menu …).
    std::function<void(QmlHarness &)> afterLoad;
    /// The scene's fake time, for fixtures that move it on after loading.
    TestClock *clock = nullptr;
};

using UiFixture = std::function<void(UiFixtureContext &)>;

/// Every fixture, by name.
const std::map<QString, UiFixture> &uiFixtures();

struct UiSceneOptions {
    QString fixture;
    /// Shows this location of the app's root view in place of the fixture's view.
    QString route;
    QSize size = QSize(1000, 700);
    /// Stored as the theme mode after the fixture ran.
    std::optional<ThemeMode> theme;
};

class UiScene
{
public:
    UiScene();
    ~UiScene();
    UiScene(const UiScene &) = delete;
    UiScene &operator=(const UiScene &) = delete;

    /// Runs the fixture and shows the screen. False on failure; error() says why.
    bool open(const UiSceneOptions &options);
    QString error() const { return m_error; }

    QmlHarness &harness() { return *m_harness; }
    UiFixtureContext &context() { return m_context; }
    TestClock &clock() { return m_clock; }

private:
    QTemporaryDir m_dir;
    TestClock m_clock;
    UiFixtureContext m_context;
    std::unique_ptr<QmlHarness> m_harness;
    QString m_error;
};

} // namespace orvane::test
