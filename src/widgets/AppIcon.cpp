/*
 * Builds one icon from four PNG resources, each registered under its own pixel size.
 */
#include "widgets/AppIcon.h"

namespace vantrope {

QIcon appIcon() {
    QIcon icon;
    for (const int size : {32, 48, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/vantrope-%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace vantrope
