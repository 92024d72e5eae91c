/*
 * Installs each factory once, tracked in a static set, then marks the object and drops its cached
 * interface.
 */
#include "widgets/OwnAccessible.h"

#include <QObject>
#include <QSet>

namespace vantrope {

void serveByFactory(QObject& object, const char* property, QAccessible::InterfaceFactory factory) {
    static QSet<QAccessible::InterfaceFactory> installed;
    if (!installed.contains(factory)) {
        QAccessible::installFactory(factory);
        installed.insert(factory);
    }
    // Marked before the query below, which may itself run the factory.
    object.setProperty(property, true);
    if (QAccessibleInterface* before = QAccessible::queryAccessibleInterface(&object)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(before));
    }
}

}  // namespace vantrope
