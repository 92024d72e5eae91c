#pragma once

#include <QColor>
#include <initializer_list>

namespace vantrope {

// The contrast ratio of two colours as WCAG 2.1 measures it, from 1 (the same) to 21 (black on
// white). Text wants 4.5:1, the parts of a control that tell its state 3:1.
double contrastRatio(const QColor& a, const QColor& b);

// The colour between `soft` and `strong` nearest to `soft` that stands out from `background`
// by `ratio`; `strong` when none does.
QColor colourStandingOut(const QColor& soft, const QColor& strong, const QColor& background,
                         double ratio);

// The one of `colours` that stands out most from `background`.
QColor mostContrasting(const QColor& background, std::initializer_list<QColor> colours);

}  // namespace vantrope
