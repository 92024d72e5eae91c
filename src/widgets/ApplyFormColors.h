#pragma once

class QWidget;

namespace vantrope {

// Gives the window and its frames, labels, check boxes and option buttons the desktop's
// button-face colour, and its button-text colour for their texts; text boxes, push buttons,
// lists and progress bars keep theirs.
void ApplyFormColors(QWidget& window);

// The layout's plain background colour (white) for a window, frame or label, under black text.
void setDesignBackground(QWidget& widget);

}  // namespace vantrope
