#pragma once

#include <QIcon>

namespace vantrope {

// The program's icon, built into the program at 32, 48, 128 and 256 pixels.
QIcon appIcon();

}  // namespace vantrope
