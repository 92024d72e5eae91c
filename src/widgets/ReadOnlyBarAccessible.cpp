/*
 * Serves a marked progress bar through an interface that gives its value as a percentage, adds the
 * read-only state and offers no actions; other texts and states come from QAccessibleWidget.
 */
#include "widgets/ReadOnlyBarAccessible.h"

#include <QAccessibleWidget>
#include <QProgressBar>

#include "widgets/OwnAccessible.h"

namespace vantrope {

namespace {

const char* const kReadOnlyBarProperty = "vantropeReadOnlyBar";

class ReadOnlyBar final : public QAccessibleWidget {
public:
    explicit ReadOnlyBar(QProgressBar& bar) : QAccessibleWidget(&bar, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Value) {
            return QAccessibleWidget::text(kind);
        }
        const auto& bar = *static_cast<const QProgressBar*>(widget());
        // Whole percent, fraction dropped: 3 in a range of 0 to 8 gives 300 / 8 = 37. A range
        // without width, such as 0 to 0, gives 0% instead of a division by zero.
        const int span = bar.maximum() - bar.minimum();
        const int percent = span > 0 ? (bar.value() - bar.minimum()) * 100 / span : 0;
        return QStringLiteral("%1%").arg(percent);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.readOnly = true;
        return state;
    }

    // Withholds the focus action that the base class can offer.
    QStringList actionNames() const override { return {}; }
};

QAccessibleInterface* readOnlyBarFactory(const QString& /*className*/, QObject* object) {
    if (object == nullptr || !object->property(kReadOnlyBarProperty).toBool()) {
        return nullptr;
    }
    auto* bar = qobject_cast<QProgressBar*>(object);
    return bar != nullptr ? new ReadOnlyBar(*bar) : nullptr;
}

}  // namespace

void announceAsReadOnlyBar(QProgressBar& bar) {
    serveByFactory(bar, kReadOnlyBarProperty, readOnlyBarFactory);
}

}  // namespace vantrope
