#pragma once

#include <QFont>
#include <QRect>
#include <QWidget>
#include <initializer_list>

#include "pages/EnterKey.h"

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

// A push button of the pages (PageButton): the shared button font and a place in twips already
// converted.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place);

// The page's way on ("Next >", "Finish"): Enter presses it wherever the focus is on the page,
// but on another button the user has moved the focus to, and the skin marks it.
void makeWayOn(QPushButton& button);

// The page's tab order, which screen readers follow too: they list a parent's controls in the
// order of its children, so each control also moves to the end of its parent's children, in
// turn. No two controls of a page overlap, so the stacking this changes shows nowhere.
void setTabOrder(std::initializer_list<QWidget*> controls);

// Every time the page opens, the focus starts on `first` (a control where Enter is the way
// on), wherever the user left it when the page was last shown.
void focusFirstOnEveryOpening(QWidget& page, QWidget& first);

// A page's key handler, reached when the focused control leaves Enter alone (the path box,
// the list): Enter presses the way on once (a held key does not repeat it) and is taken; any
// other key is left to the page (false).
bool pressWayOnForEnter(QKeyEvent& event, QPushButton& wayOn);

// A fixed-size page: title bar with close and minimise buttons, no resizing or maximising,
// centred on the screen.
void setUpPage(QWidget& page, const QString& caption, int clientWidthTwips, int clientHeightTwips,
               const QFont& font);

}  // namespace vantrope::layout
