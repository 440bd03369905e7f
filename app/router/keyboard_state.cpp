/*
 * Reads the keyboard and focus state at the moment of the call and keeps nothing, so a key handler
 * has to ask again for each key.
 */
#include "router/keyboard_state.h"

#include <QGuiApplication>
#include <QQuickItem>

namespace orvane {

QKeySequence primaryChord(Qt::Key key)
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier, key));
}

bool anyModifierPressed()
{
    constexpr Qt::KeyboardModifiers chordKeys =
        Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    return (QGuiApplication::queryKeyboardModifiers() & chordKeys) != Qt::NoModifier;
}

namespace {

// Qt Quick's TextInput and TextEdit (and the TextField and TextArea controls built on them).
bool isTextItem(const QQuickItem &item)
{
    // Walks up the class chain, because a control such as TextField is a subclass with another
    // class name.
    for (const QMetaObject *kind = item.metaObject(); kind; kind = kind->superClass()) {
        const QByteArrayView name(kind->className());
        if (name == "QQuickTextInput" || name == "QQuickTextEdit")
            return true;
    }
    return false;
}

} // namespace

bool focusIsInEditable()
{
    // Focus may sit on a child of a text item; the nearest text item decides, and a read-only one
    // counts as not editable.
    for (auto *item = qobject_cast<QQuickItem *>(QGuiApplication::focusObject()); item; item = item->parentItem()) {
        if (isTextItem(*item))
            return !item->property("readOnly").toBool();
    }
    return false;
}

} // namespace orvane
