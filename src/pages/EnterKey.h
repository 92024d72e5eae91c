#pragma once

#include <QKeyEvent>

namespace vantrope::layout {

// Enter or Return, on the main keys or the keypad, with no other modifier.
inline bool isEnterKey(const QKeyEvent& event) {
    return (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

}  // namespace vantrope::layout
