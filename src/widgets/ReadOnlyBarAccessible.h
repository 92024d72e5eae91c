#pragma once

class QProgressBar;

namespace vantrope {

// A progress bar as a screen reader hears it: read-only, its value told as text ("40%"), with
// nothing to press. A bar that offered a value to set would be given Increase and Decrease
// actions that change nothing.
//
// Call once for the bar; it keeps it for its life.
void announceAsReadOnlyBar(QProgressBar& bar);

}  // namespace vantrope
