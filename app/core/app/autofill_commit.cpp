/*
 * Ends text entry by dropping focus before committing the input method, then suspends on a timer
 * rather than blocking the thread.
 */
#include "core/app/autofill_commit.h"

#include "platform/time/timers.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QQuickItem>
#include <QWidget>

#include <chrono>

namespace orvane {

namespace {

// With no focused object, or one that is neither a QQuickItem nor a QWidget, both casts give null
// and nothing changes.
void clearFocus()
{
    QObject *focused = QGuiApplication::focusObject();
    if (auto *item = qobject_cast<QQuickItem *>(focused))
        item->setFocus(false);
    else if (auto *widget = qobject_cast<QWidget *>(focused))
        widget->clearFocus();
}

} // namespace

QCoro::Task<void> commitAutofillForSave()
{
    clearFocus();
    if (auto *inputMethod = QGuiApplication::inputMethod())
        inputMethod->commit();
    auto wait = Timers::current().delay(std::chrono::milliseconds(500));
    co_await std::move(wait);
}

} // namespace orvane
