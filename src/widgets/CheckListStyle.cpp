#include "widgets/CheckListStyle.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include "widgets/Contrast.h"

namespace vantrope {

namespace {

// What the parts of a control that tell its state need against what lies around them, with a
// little to spare for the rounding of a colour to 8 bits a channel.
constexpr double kStateContrast = 3.2;

bool isSelected(const QStyleOption& option) {
    return (option.state & QStyle::State_Selected) != 0;
}

}  // namespace

CheckListStyle::CheckListStyle() : QProxyStyle(QApplication::style()->name()) {}

void CheckListStyle::giveTo(QListWidget& list) {
    auto* style = new CheckListStyle;
    style->setParent(&list);
    list.setStyle(style);
}

void CheckListStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                   QPainter* painter, const QWidget* widget) const {
    if (option != nullptr && painter != nullptr) {
        if (element == PE_IndicatorItemViewItemCheck) {
            drawCheckBox(*option, *painter);
            return;
        }
        if (element == PE_FrameFocusRect && qobject_cast<const QListWidget*>(widget) != nullptr) {
            drawFocusFrame(*option, *painter);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void CheckListStyle::drawCheckBox(const QStyleOption& option, QPainter& painter) const {
    const QPalette& palette = option.palette;
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // Beside a selected entry the box stands on the list's background all the same: it is
    // filled with it.
    const QColor border =
        colourStandingOut(palette.color(QPalette::Mid), text, base, kStateContrast);
    const int side = qMin(option.rect.width(), option.rect.height()) - 2;
    QRect box(0, 0, side, side);
    box.moveCenter(option.rect.center());

    painter.save();
    // Crisp: every pixel of the border has the border's colour.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(border, 1));
    painter.setBrush(base);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setRenderHint(QPainter::Antialiasing, true);
    if ((option.state & (State_On | State_NoChange)) != 0) {
        painter.setPen(
            QPen(text, qMax(1.5, side / 7.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const QRectF inner = QRectF(box).adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2);
        QPainterPath mark;
        if ((option.state & State_NoChange) != 0) {
            mark.moveTo(inner.left(), inner.center().y());
            mark.lineTo(inner.right(), inner.center().y());
        } else {
            mark.moveTo(inner.left(), inner.center().y());
            mark.lineTo(inner.left() + inner.width() * 0.4, inner.bottom());
            mark.lineTo(inner.right(), inner.top());
        }
        painter.drawPath(mark);
    }
    painter.restore();
}

void CheckListStyle::drawFocusFrame(const QStyleOption& option, QPainter& painter) const {
    // The entry's text colour, or another of the palette where that one is too faint on the
    // entry's background (light text on a light selection colour).
    const QPalette& palette = option.palette;
    const QColor background =
        palette.color(isSelected(option) ? QPalette::Highlight : QPalette::Base);
    const QColor colour = mostContrasting(
        background, {palette.color(isSelected(option) ? QPalette::HighlightedText : QPalette::Text),
                     palette.color(QPalette::Text), palette.color(QPalette::Base)});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    painter.restore();
}

}  // namespace vantrope
