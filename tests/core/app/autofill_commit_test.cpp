/*
 * Checks that committing an autofilled field takes the focus away and then waits half a second.
 * Time is faked, so the wait is measured to the millisecond without a real delay.
 */
#include "core/app/autofill_commit.h"

#include "platform/time/fake_time.h"
#include "support/sync_wait.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace orvane;
using namespace std::chrono_literals;

namespace {

// Wraps the task so that its end can be seen from outside through the flag, which must outlive the
// returned task.
QCoro::Task<void> markDone(QCoro::Task<void> task, bool *done)
{
    co_await std::move(task);
    *done = true;
}

// Starts the commit, runs `atStart`, checks that it waits exactly 500 ms of (fake) time, and
// finishes it.
void expectFinishesAfterHalfASecond(const std::function<void()> &atStart = {})
{
    // The fake clock has to be in place before the commit starts its wait.
    ScopedFakeTime time;
    bool done = false;
    auto driver = markDone(commitAutofillForSave(), &done);
    if (atStart)
        atStart();
    QCoreApplication::processEvents();
    // One millisecond short of the limit must not finish it; the next one, 499 + 1 = 500, must.
    time.advance(499ms);
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    time.advance(1ms);
    EXPECT_TRUE(test::waitUntil([&] { return done; }));
}

} // namespace

TEST(NotificationsAutofill, CommitTakesTheFocusAndWaitsHalfASecond)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Window { width: 200; height: 60; visible: true\n"
                      "  TextInput { objectName: 'password'; width: 180; height: 30; focus: true; text: 'secret' }\n"
                      "}",
                      QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    ASSERT_TRUE(window);
    auto *field = window->findChild<QQuickItem *>(QStringLiteral("password"));
    ASSERT_TRUE(field);
    window->requestActivate();
    // The field must really hold the focus first, or the check that it was lost would prove
    // nothing.
    ASSERT_TRUE(test::waitUntil([&] { return field->hasActiveFocus(); }));

    expectFinishesAfterHalfASecond([&] {
        EXPECT_FALSE(field->hasActiveFocus());
        EXPECT_NE(QGuiApplication::focusObject(), field);
    });
}

TEST(NotificationsAutofill, CommitWithoutAFocusedControlStillWaitsHalfASecond)
{
    expectFinishesAfterHalfASecond();
}
