/*
 * Takes the focus from the Tab key only, and turns Enter into one click; other keys, Space
 * included, go to QPushButton.
 */
#include "pages/PageButton.h"

#include "pages/EnterKey.h"

namespace vantrope {

PageButton::PageButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
}

void PageButton::keyPressEvent(QKeyEvent* event) {
    if (!layout::isEnterKey(*event)) {
        QPushButton::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!event->isAutoRepeat()) {
        click();
    }
}

}  // namespace vantrope
