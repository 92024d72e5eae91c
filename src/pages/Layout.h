#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>

class QPushButton;

namespace vantrope::layout {

// Layout measures are kept in twips as designed: 15 twips make one pixel at 96 dots per inch.
constexpr int px(int twips) {
    return (twips * 2 + 15) / 30;
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}

// Arial (fontconfig gives the metric-compatible Liberation Sans where Arial is not installed).
QFont arial(qreal points, bool bold);
QFont buttonFont();

// A push button of the pages: the shared button font, a place in twips already converted, and
// no automatic default (Return goes to the focused control only).
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place);

// A fixed-size page: title bar with close and minimise buttons, no resizing or maximising,
// centred on the screen.
void setUpPage(QWidget& page, const QString& caption, int clientWidthTwips, int clientHeightTwips,
               const QFont& font);

}  // namespace vantrope::layout
