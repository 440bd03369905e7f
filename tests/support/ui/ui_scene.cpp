#include "support/ui/ui_scene.h"

#include "core/app/app_folders.h"
#include "core/app/model_prompt_controller.h"
#include "core/app/preferences_provider.h"
#include "core/widgets/prompts.h"
#include "main/startup_sequence.h"
#include "platform/prefs/json_file_preferences.h"
#include "router/router.h"

#include <QCoreApplication>
#include <QDir>

namespace orvane::test {

UiScene::UiScene()
{
    const QString data = m_dir.filePath(QStringLiteral("data"));
    const QString support = m_dir.filePath(QStringLiteral("support"));
    const QString temp = m_dir.filePath(QStringLiteral("temp"));
    for (const QString &folder : {data, support, temp})
        QDir().mkpath(folder);
    AppFolders::setRootsForTesting(data, support, temp);
    m_context.folder = m_dir.path();
    m_context.preferences = std::make_shared<JsonFilePreferences>(preferencesFilePath());
    // The first-run model offer counts as made, as in every harness; the offer's own scene
    // removes the flag.
    m_context.preferences->setBool(QString::fromUtf16(kModelsDownloadPromptedKey), true);
    m_context.prompts = std::make_shared<FakePrompts>();
    m_context.router = std::make_shared<RecordingRouter>();
    m_context.clock = &m_clock;
}

UiScene::~UiScene()
{
    m_harness.reset();
    // Prompts still open when the view went are answered on the next turn; let that run, so
    // that nothing waits on a scene that is gone.
    QCoreApplication::sendPostedEvents();
    AppFolders::resetRootsForTesting();
}

bool UiScene::open(const UiSceneOptions &options)
{
    const auto &fixtures = uiFixtures();
    const auto fixture = fixtures.find(options.fixture);
    if (fixture == fixtures.end()) {
        QStringList names;
        for (const auto &entry : fixtures)
            names << entry.first;
        m_error = QStringLiteral("No fixture \"%1\"; there are: %2").arg(options.fixture, names.join(u", "));
        return false;
    }
    fixture->second(m_context);
    if (options.theme)
        m_context.preferences->setString(QStringLiteral("theme_mode"), enumName(*options.theme));

    // As start-up does: the stored display values are in place before the first frame.
    std::vector<Override> overrides = StartupSequence::rootOverrides(m_context.preferences);
    overrides.push_back(promptsProvider.overrideWithValue(m_context.prompts));
    overrides.push_back(routerProvider.overrideWithValue(m_context.router));
    for (auto &extra : m_context.overrides)
        overrides.push_back(std::move(extra));
    m_context.overrides.clear();

    m_harness = std::make_unique<QmlHarness>(std::move(overrides), options.size);
    const bool loaded = options.route.isEmpty() ? m_harness->loadFile(m_context.view, m_context.properties)
                                                : m_harness->loadRoute(options.route);
    if (!loaded) {
        m_error = m_harness->errors();
        return false;
    }
    if (m_context.afterLoad)
        m_context.afterLoad(*m_harness);
    m_clock.settle();
    m_harness->settle();
    return true;
}

} // namespace orvane::test
