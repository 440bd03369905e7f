#pragma once

// The UiHost on a page with three 600-wide rows and their menu buttons (fixtures/ui/
// PromptStage.qml), in a harness, with the app's own prompts talking to it.

#include "core/widgets/hosted_prompts.h"
#include "core/widgets/prompt_service.h"
#include "support/fixtures.h"
#include "support/ui/qml_harness.h"

#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane::test {

class PromptStage
{
public:
    explicit PromptStage(QSize size = QSize(1000, 700))
        : ui({}, size)
    {
        loaded = ui.loadFile(QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/PromptStage.qml"))));
        if (!loaded)
            ADD_FAILURE() << ui.errors().toStdString();
    }

    PromptService *service() const { return PromptService::current(); }
    /// The open prompt's view, once its entrance has ended.
    QQuickItem *shown(const QString &objectName)
    {
        const bool entered =
            QTest::qWaitFor([this] { return service() && service()->count() > 0 && service()->allShown(); }, 3000);
        if (!entered)
            ADD_FAILURE() << "The prompt never finished its entrance";
        ui.settle();
        return ui.find(objectName);
    }
    /// Waits until no prompt is open.
    bool allGone()
    {
        const bool gone = QTest::qWaitFor([this] { return service() && service()->count() == 0; }, 3000);
        ui.settle();
        return gone;
    }
    /// The object named `objectName` that belongs to an item of the window (a popup, a dialog),
    /// or null.
    QObject *object(const QString &objectName) const { return findIn(ui.window()->contentItem(), objectName); }
    /// The middle of `item` in window coordinates.
    static QPoint middleOf(QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    QmlHarness ui;
    bool loaded = false;

private:
    static QObject *findIn(QQuickItem *item, const QString &objectName)
    {
        if (!item)
            return nullptr;
        if (item->objectName() == objectName)
            return item;
        if (auto *own = item->findChild<QObject *>(objectName, Qt::FindDirectChildrenOnly))
            return own;
        for (QQuickItem *child : item->childItems()) {
            if (QObject *found = findIn(child, objectName))
                return found;
        }
        return nullptr;
    }

public:
    HostedPrompts prompts;
};

} // namespace orvane::test
