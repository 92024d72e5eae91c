#include "widgets/ApplyFormColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace vantrope {

namespace {

void setBackground(QWidget& widget, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, colour);
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

bool takesFormColour(const QWidget& control) {
    return qobject_cast<const QGroupBox*>(&control) != nullptr ||
           qobject_cast<const QLabel*>(&control) != nullptr ||
           qobject_cast<const QCheckBox*>(&control) != nullptr ||
           qobject_cast<const QRadioButton*>(&control) != nullptr;
}

}  // namespace

void ApplyFormColors(QWidget& window) {
    // Read now, so that it is the user's colour scheme of this moment.
    const QColor buttonFace = QApplication::palette().color(QPalette::Active, QPalette::Button);
    setBackground(window, buttonFace);
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (control->isWindow()) {
            continue;  // a dialog open over the window is no control of it
        }
        if (takesFormColour(*control)) {
            setBackground(*control, buttonFace);
        }
    }
}

void setDesignBackground(QWidget& widget) {
    setBackground(widget, Qt::white);
}

}  // namespace vantrope
