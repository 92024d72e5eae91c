#include "widgets/ApplyFormColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace vantrope {

namespace {

// With the text colour that goes with it: the palette's own text colour may be meant for
// another background (light text of a dark palette on the layout's white).
void setColours(QWidget& widget, const QColor& background, const QColor& text) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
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
    const QPalette scheme = QApplication::palette();
    const QColor buttonFace = scheme.color(QPalette::Active, QPalette::Button);
    const QColor buttonText = scheme.color(QPalette::Active, QPalette::ButtonText);
    setColours(window, buttonFace, buttonText);
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (control->isWindow()) {
            continue;  // a dialog open over the window is no control of it
        }
        if (takesFormColour(*control)) {
            setColours(*control, buttonFace, buttonText);
        }
    }
}

void setDesignBackground(QWidget& widget) {
    setColours(widget, Qt::white, Qt::black);
}

}  // namespace vantrope
