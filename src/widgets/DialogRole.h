#pragma once

class QWidget;

namespace vantrope {

// Screen readers take a plain top-level widget for a "filler" and pass over it; a page of the
// wizard is a dialog window. Call it before anything asks for the window's accessible
// interface (in the page's constructor).
void announceAsDialog(QWidget& window);

}  // namespace vantrope
