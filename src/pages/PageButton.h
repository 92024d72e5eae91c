#pragma once

#include <QPushButton>

namespace vantrope {

// A push button of the pages. A click does its work without taking the focus, so the focus
// (and its frame) is on a button only when the user moved it there from the keyboard; Enter
// then presses that button, once for a held key.
class PageButton final : public QPushButton {
public:
    PageButton(const QString& caption, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vantrope
