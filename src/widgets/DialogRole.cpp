/*
 * Marks windows with a dynamic property and answers Qt's accessibility queries for marked
 * top-level widgets with an interface of the Dialog role.
 */
#include "widgets/DialogRole.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace vantrope {

namespace {

constexpr char kDialogProperty[] = "vantropeDialogWindow";

QAccessibleInterface* dialogWindows(const QString& /*className*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget != nullptr && widget->isWindow() && widget->property(kDialogProperty).toBool()) {
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    }
    // Null leaves the object to Qt's other factories, so unmarked widgets keep their usual role.
    return nullptr;
}

}  // namespace

void announceAsDialog(QWidget& window) {
    // The static's initialiser runs once, so many windows share one installed factory.
    static const bool installed = [] {
        QAccessible::installFactory(dialogWindows);
        return true;
    }();
    Q_UNUSED(installed);
    window.setProperty(kDialogProperty, true);
}

}  // namespace vantrope
