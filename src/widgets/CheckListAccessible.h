#pragma once

class QListWidget;

namespace vantrope {

// A list of ticks as a screen reader hears it: each entry a check box that says whether it is
// ticked (the bus carries no "checkable" state for a list item), whose action ticks it, and
// that reports every change of its tick, by key, mouse or program. An entry of a hidden list is
// not showing and has no place on the screen.
//
// Call once for a list whose entries are all user-checkable; the list keeps it for its life.
void announceEntriesAsCheckBoxes(QListWidget& list);

}  // namespace vantrope
