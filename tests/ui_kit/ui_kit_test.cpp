/*
 * Checks the UI test kit itself, from its fakes up to the screenshot tool. The first tests drive
 * the fake prompts and the recording router through a state container, with a small coroutine
 * playing the view model. The next ones load QML into a harness or a scene in this process and
 * read back items, sizes and pixels. The last run the screenshot tool as a child process and judge
 * it by its exit code and the PNG it leaves. Answers and overrides are set up before the code that
 * uses them runs, because a prompt with no answer queued counts as dismissed.
 */
#include "core/app/text_scale_controller.h"
#include "core/theme/orvane_colors.h"
#include "core/widgets/prompts.h"
#include "core/widgets/toast_service.h"
#include "router/router.h"
#include "support/qt_printers.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/test_clock.h"
#include "support/ui/toast_recorder.h"
#include "support/ui/ui_scene.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// What a screen's view model would do with the prompts it is given.
QCoro::Task<QString> renameFlow(std::shared_ptr<Prompts> prompts, QStringList *ran)
{
    auto asking = prompts->name({.hint = u"Name"_s, .title = u"Rename notebook"_s, .initial = u"Old"_s});
    const std::optional<QString> name = co_await asking;
    auto confirming = prompts->confirm({.message = u"Sure?"_s, .confirmLabel = u"Rename"_s, .title = u"Rename"_s});
    const std::optional<bool> sure = co_await confirming;
    auto menu = prompts->sheetMenu({.items = {
                                        SheetMenuItem{.label = u"Pin"_s, .onTap = [ran] { *ran << u"pin"_s; }},
                                        SheetMenuItem{.label = u"Delete"_s, .onTap = [ran] { *ran << u"delete"_s; }},
                                    }});
    // The chosen item reports through its onTap and not through the awaited value, so ran has to
    // outlive this coroutine.
    co_await menu;
    auto picking = prompts->fileDialog({.kind = FileDialogKind::directory, .title = u"Export to"_s});
    const std::optional<QString> folder = co_await picking;
    // Folds three answers into one string: the name Work, a yes and no folder give "Work|yes|-".
    // Comparing the optional with true makes a dismissed confirmation read as no, just like a
    // refusal.
    co_return (name ? *name : u"-"_s) + u'|' + (sure == true ? u"yes"_s : u"no"_s) + u'|' + folder.value_or(u"-"_s);
}

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Lets each colour channel be off by 2, so 100 matches 102 but not 103. Alpha is not compared.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
        && std::abs(a.blue() - b.blue()) <= 2;
}

} // namespace

TEST(UiKit, FakePromptsAnswerInOrderAndRecordEveryQuestion)
{
    auto prompts = std::make_shared<FakePrompts>();
    ProviderContainer container({promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts))});
    // The spaces are there to be trimmed: the outcome below expects plain "Work".
    prompts->answerName(u"  Work  "_s);
    prompts->answerConfirm(true);
    prompts->chooseMenuItem(u"Delete"_s);
    QStringList ran;

    const QString outcome = syncWait(renameFlow(container.read(promptsProvider), &ran));

    EXPECT_EQ(outcome, u"Work|yes|-"_s) << "a question without an answer is dismissed";
    EXPECT_EQ(ran, QStringList{u"delete"_s});
    ASSERT_EQ(prompts->names().size(), 1);
    EXPECT_EQ(prompts->names().at(0).initial, std::optional<QString>(u"Old"_s));
    // renameFlow sets no confirm label for the name prompt, so this is the default one.
    EXPECT_EQ(prompts->names().at(0).confirmLabel, u"Save"_s);
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_TRUE(prompts->confirms().at(0).destructive) << "confirmations are destructive unless turned off";
    EXPECT_EQ(prompts->menus().at(0).items.size(), 2);
    EXPECT_EQ(prompts->fileDialogs().at(0).kind, FileDialogKind::directory);
    // The file dialog is the question left open; the name, the confirmation and the menu choice
    // queued above were used up.
    EXPECT_EQ(prompts->unanswered(), 1);
    EXPECT_TRUE(prompts->allAnswersUsed());

    // In this second round no menu choice is queued either, so the flow must also get past a
    // dismissed menu.
    prompts->answerName(u"   "_s);
    prompts->answerConfirm(false);
    prompts->answerFile(u"/tmp/out"_s);
    EXPECT_EQ(syncWait(renameFlow(prompts, &ran)), u"-|no|/tmp/out"_s) << "a blank name cannot be submitted";
}

TEST(UiKit, StandInsDismissAndRecordingRouterLogsNavigation)
{
    ProviderContainer container;
    auto prompts = container.read(promptsProvider);
    // Without an override the container hands out its default prompts, which must complete with no
    // answer rather than leave the caller waiting.
    EXPECT_EQ(syncWait(prompts->confirm({.message = u"?"_s})), std::nullopt);

    auto router = std::make_shared<RecordingRouter>();
    ProviderContainer recorded({routerProvider.overrideWithValue(std::shared_ptr<Router>(router))});
    auto navigate = recorded.read(routerProvider);
    navigate->go(u"/search"_s);
    navigate->push(u"/note/n1"_s, u"payload"_s);
    navigate->replace(u"/note/n1/edit"_s);
    navigate->pop();
    EXPECT_EQ(router->calls(),
              (QStringList{u"go /search"_s, u"push /note/n1"_s, u"replace /note/n1/edit"_s, u"pop"_s}));
    EXPECT_EQ(router->log().at(1).extra, QVariant(u"payload"_s));
    // Read as a stack: go leaves /search, push puts the note on top, replace swaps that for its
    // edit page, and pop takes it off. Only /search remains, so there is nothing further to pop.
    EXPECT_EQ(router->location(), u"/search"_s);
    EXPECT_FALSE(router->canPop());
}

class UiKitHarness : public TempDirTest
{
protected:
    QUrl writeQml(const QByteArray &text)
    {
        const QString file = path(u"View.qml"_s);
        QFile out(file);
        // EXPECT and not ASSERT, since a fatal assertion returns void and cannot stand in a
        // function with a result.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        out.close();
        return QUrl::fromLocalFile(file);
    }
};

TEST_F(UiKitHarness, FindsClicksTypesAndGrabsAView)
{
    // The button counts its clicks in a property of the root, where the test can read them. The
    // field asks for focus itself, so typed text reaches it without a click on it first.
    const QUrl view = writeQml(R"(
import QtQuick
import Orvane
Rectangle {
    property int taps: 0
    color: OrvaneTheme.colors.background
    Rectangle {
        objectName: "button"
        x: 40; y: 40; width: 120; height: 40
        color: OrvaneTheme.colors.accent
        MouseArea { anchors.fill: parent; onClicked: parent.parent.taps++ }
    }
    TextInput { objectName: "field"; x: 40; y: 120; width: 300; height: 30; focus: true }
}
)");
    // Declared before the harness, so that it is destroyed after it and the fake time outlasts the
    // view.
    TestClock clock;
    QmlHarness ui({}, QSize(640, 480));
    ASSERT_TRUE(ui.loadFile(view)) << ui.errors().toStdString();
    EXPECT_EQ(ui.window()->size(), QSize(640, 480));

    ASSERT_TRUE(ui.click(u"button"_s));
    EXPECT_EQ(ui.root()->property("taps").toInt(), 1);
    ui.typeText(u"Hi there"_s);
    ui.keyClick(Qt::Key_Backspace);
    EXPECT_EQ(ui.find(u"field"_s)->property("text").toString(), u"Hi ther"_s);

    ToastRecorder toasts;
    showOrvaneToast(u"Saved"_s, {.compact = true});
    EXPECT_EQ(toasts.messages(), QStringList{u"Saved"_s}) << "a plain view gets the frame's toast host";

    const QImage image = ui.grab();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(near(pixel(image, 5, 5), OrvaneColors::dark().background)) << "the default theme is dark";
    // The button covers x 40 to 160 and y 40 to 80, so this is its centre; the point before lies
    // outside it.
    EXPECT_TRUE(near(pixel(image, 100, 60), OrvaneColors::dark().accent));
}

TEST(UiKit, HarnessLoadsARouteInTheAppsRootView)
{
    auto router = std::make_shared<RecordingRouter>();
    QmlHarness ui({routerProvider.overrideWithValue(std::shared_ptr<Router>(router))}, QSize(900, 640));
    ASSERT_TRUE(ui.loadRoute(u"/settings"_s)) << ui.errors().toStdString();
    EXPECT_EQ(router->calls(), QStringList{u"go /settings"_s});
    EXPECT_EQ(ui.root()->objectName(), u"orvaneRoot"_s);
    EXPECT_EQ(ui.window()->size(), QSize(900, 640));
    EXPECT_NE(ui.find(u"toastHost"_s), nullptr);
}

TEST(UiKit, SceneShowsTheSpecimenWithTheStoredTextScale)
{
    // Each call builds and destroys its own scene. Two must not overlap, because a scene redirects
    // the app's folders for the whole process and resets them when it goes.
    const auto bodyHeight = [](const QString &fixture) {
        UiScene scene;
        EXPECT_TRUE(scene.open({.fixture = fixture, .theme = ThemeMode::light})) << scene.error().toStdString();
        QQuickItem *body = scene.harness().find(u"specimen-body"_s);
        EXPECT_NE(body, nullptr);
        EXPECT_TRUE(ToastService::current() && ToastService::current()->shown());
        return body ? body->height() : 0.0;
    };
    const qreal normal = bodyHeight(u"theme-specimen"_s);
    const qreal large = bodyHeight(u"theme-specimen-large"_s);
    // The expected heights are 26.73 and 37.42, far enough apart that the tolerance of 1 cannot
    // mistake one for the other.
    EXPECT_NEAR(normal, 16.5 * 1.62, 1.0);
    EXPECT_NEAR(large, 16.5 * 1.4 * 1.62, 1.0);

    UiScene scene;
    // An unknown fixture fails before a harness exists, so after this only error() may be used,
    // not harness().
    EXPECT_FALSE(scene.open({.fixture = u"no-such-fixture"_s}));
    EXPECT_TRUE(scene.error().contains(u"theme-specimen"_s)) << "the error lists the fixtures";
}

class UiKitShot : public TempDirTest
{
protected:
    QImage shoot(const QStringList &arguments, const QStringList &wrapper = {})
    {
        const QString out = path(u"shot.png"_s);
        // Calls within a test share this path. Removing the old picture makes a run that writes
        // nothing yield a null image instead of the previous shot.
        QFile::remove(out);
        QProcess process;
        QStringList all = wrapper;
        all << QStringLiteral(ORVANE_UI_SHOT) << arguments << u"--out"_s << out;
        // The first entry is the program: the wrapper's if there is one, else the tool. start()
        // takes the list by reference, so it sees the list already shortened.
        process.start(all.takeFirst(), all);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QImage(out);
    }
};

TEST_F(UiKitShot, SpecimenInTheLightThemeWithASavedToastCentredAtTheBottom)
{
    const QImage image =
        shoot({u"--fixture"_s, u"theme-specimen"_s, u"--theme"_s, u"light"_s, u"--size"_s, u"1000x700"_s});
    ASSERT_EQ(image.size(), QSize(1000, 700));
    const OrvaneColors light = OrvaneColors::light();
    EXPECT_TRUE(near(pixel(image, 990, 10), light.background));
    // The compact card, 180 wide, ends 16 above the bottom; its middle is surface coloured.
    EXPECT_TRUE(near(pixel(image, 560, 700 - 16 - 10), light.surface));
    // Centred in a width of 1000, a card of 180 spans x 410 to 590: 560 is inside it, while 380
    // would be covered only by a wider card.
    EXPECT_TRUE(near(pixel(image, 380, 700 - 16 - 10), light.background)) << "the card is wider than compact";

    // No size is passed, so the tool's default of 1000x700 keeps x 990 inside the picture.
    const QImage dark = shoot({u"--fixture"_s, u"theme-specimen"_s, u"--theme"_s, u"dark"_s});
    EXPECT_TRUE(near(pixel(dark, 990, 10), OrvaneColors::dark().background));
}

TEST_F(UiKitShot, RunsUnderXvfbOnTheXcbPlatform)
{
    const QString xvfb = QStandardPaths::findExecutable(u"xvfb-run"_s);
    if (xvfb.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    // The platform is set through env because the tool falls back to offscreen only when
    // QT_QPA_PLATFORM is empty.
    const QImage image =
        shoot({u"--fixture"_s, u"theme-specimen"_s, u"--theme"_s, u"light"_s, u"--size"_s, u"800x600"_s},
              {xvfb, u"-a"_s, u"env"_s, u"QT_QPA_PLATFORM=xcb"_s});
    ASSERT_EQ(image.size(), QSize(800, 600));
    EXPECT_TRUE(near(pixel(image, 790, 10), OrvaneColors::light().background));
}

TEST_F(UiKitShot, RefusesBadArguments)
{
    // An unknown fixture, a size that is not WxH, and a missing --out. Each must fail before a
    // picture is saved.
    for (const QStringList &arguments : {QStringList{u"--fixture"_s, u"nope"_s, u"--out"_s, path(u"x.png"_s)},
                                         QStringList{u"--fixture"_s, u"theme-specimen"_s, u"--size"_s, u"big"_s,
                                                     u"--out"_s, path(u"x.png"_s)},
                                         QStringList{u"--fixture"_s, u"theme-specimen"_s}}) {
        QProcess process;
        process.start(QStringLiteral(ORVANE_UI_SHOT), arguments);
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_NE(process.exitCode(), 0) << arguments.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(path(u"x.png"_s)));
    }
}
