#pragma once

namespace vantrope {

// A window's mouse pointer as the pages store it.
enum class PointerState : int { Default = 0, Busy = 11, Hand = 99 };

}  // namespace vantrope
