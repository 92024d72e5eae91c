#pragma once

#include <QProxyStyle>

class QListWidget;

namespace vantrope {

// How a list of ticks draws its entries' check boxes and the current entry's focus frame, so
// that both stand out on any desktop palette, light or dark, under a skin or not: the box's
// border stands out from the list's background by 3:1 (what WCAG 2.1 asks of the parts of a
// control that tell its state), and the focus frame is two pixels wide in the entry's text
// colour, as plain as a button's. Everything else is the desktop style's.
class CheckListStyle final : public QProxyStyle {
public:
    // Gives the list this style; the list owns it.
    static void giveTo(QListWidget& list);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;

private:
    CheckListStyle();
    void drawCheckBox(const QStyleOption& option, QPainter& painter) const;
    void drawFocusFrame(const QStyleOption& option, QPainter& painter) const;
};

}  // namespace vantrope
