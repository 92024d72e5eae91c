/*
 * Presents a QListWidget to accessibility clients as a list whose child interfaces are made on
 * demand. Setup marks the widget, so that the factory builds a CheckList for it; child() then
 * makes a CheckEntry for a row, registers it with Qt and keeps its id, so that a repeated request
 * gives the same object. An entry reads the live list item at each call and stores neither text
 * nor tick. Item changes arrive through itemChanged and leave as a state event on that row's
 * entry, those made by the entry's own action included.
 */
#include "widgets/CheckListAccessible.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QListWidget>
#include <QPersistentModelIndex>
#include <QPointer>

#include "widgets/OwnAccessible.h"

namespace vantrope {

namespace {

const char* const kCheckListProperty = "vantropeCheckList";

QString spaceKey() {
    return QStringLiteral("Space");
}

// One entry: a check box with the entry's text as its name.
class CheckEntry final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CheckEntry(QListWidget& list, int row) : m_list(&list), m_index(list.model()->index(row, 0)) {}

    // Turns false once the list is destroyed or the row is removed; item() checks it, so the other
    // methods then answer with null or empty values.
    bool isValid() const override { return m_list != nullptr && m_index.isValid(); }
    int row() const { return m_index.row(); }

    // A list item is no QObject, so clients reach an entry through its parent and row instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return m_list != nullptr ? m_list->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return m_list != nullptr ? QAccessible::queryAccessibleInterface(m_list) : nullptr;
    }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface* /*child*/) const override { return -1; }
    QAccessibleInterface* childAt(int /*x*/, int /*y*/) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && item() != nullptr ? item()->text() : QString();
    }
    void setText(QAccessible::Text /*kind*/, const QString& /*text*/) override {}
    QAccessible::Role role() const override { return QAccessible::CheckBox; }

    QRect rect() const override {
        if (!isShowing()) {
            return {};
        }
        // visualRect is in viewport coordinates, hence the mapping through the viewport and not
        // the list, whose frame would shift it.
        const QRect place = m_list->visualRect(m_index);
        return QRect(m_list->viewport()->mapToGlobal(place.topLeft()), place.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        const QListWidgetItem* entry = item();
        if (entry == nullptr) {
            state.invalid = true;
            return state;
        }
        state.checkable = true;
        state.checked = entry->checkState() == Qt::Checked;
        state.focusable = true;
        state.selectable = true;
        state.selected = entry->isSelected();
        // Focus belongs to the list widget; an entry counts as focused while it is the current row
        // of a focused list.
        state.focused = m_list->hasFocus() && m_list->currentRow() == row();
        state.disabled = !m_list->isEnabled();
        // A hidden list makes its entries invisible; an entry merely scrolled out of the viewport
        // of a visible list is offscreen.
        if (!m_list->isVisible()) {
            state.invisible = true;
        } else if (!isShowing()) {
            state.offscreen = true;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) {
            // The cast matters: the action interface is the second base, at another address than
            // the first, and the caller gets a bare void pointer.
            return static_cast<QAccessibleActionInterface*>(this);
        }
        return nullptr;
    }

    QStringList actionNames() const override { return {toggleAction()}; }
    void doAction(const QString& name) override {
        if (name == toggleAction() && item() != nullptr && m_list->isEnabled()) {
            QListWidgetItem* entry = item();
            // Raises itemChanged, which reports the new tick, so no event is sent from here. A
            // partly checked entry becomes checked.
            entry->setCheckState(entry->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        return name == toggleAction() ? QStringList{spaceKey()} : QStringList{};
    }

private:
    QListWidgetItem* item() const { return isValid() ? m_list->item(row()) : nullptr; }
    bool isShowing() const {
        return item() != nullptr && m_list->isVisible() &&
               m_list->visualRect(m_index).intersects(m_list->viewport()->rect());
    }

    QPointer<QListWidget> m_list;
    // Follows its entry when rows are inserted or removed above it, so row() may differ from the
    // row the entry was made for.
    QPersistentModelIndex m_index;
};

// The list: its entries are its children, one per row; the scroll bars are left out.
class CheckList final : public QAccessibleWidget {
public:
    explicit CheckList(QListWidget& list) : QAccessibleWidget(&list, QAccessible::List) {}
    // Registered entries live in Qt's accessibility cache, not in this object, so they are
    // released by id here.
    ~CheckList() override {
        for (const QAccessible::Id id : std::as_const(m_entries)) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }

    int childCount() const override { return list().count(); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= list().count()) {
            return nullptr;
        }
        // An entry made for an earlier filling of the list no longer stands for this row.
        if (const auto known = m_entries.constFind(index); known != m_entries.cend()) {
            auto* entry = static_cast<CheckEntry*>(QAccessible::accessibleInterface(*known));
            // With a row inserted above it, the entry made for row 2 reports row 3; a request for
            // child 2 then drops it and makes a new one.
            if (entry != nullptr && entry->isValid() && entry->row() == index) {
                return entry;
            }
            QAccessible::deleteAccessibleInterface(*known);
        }
        auto* entry = new CheckEntry(list(), index);
        m_entries.insert(index, QAccessible::registerAccessibleInterface(entry));
        return entry;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* entry = dynamic_cast<const CheckEntry*>(child);
        // Checks the parent too, so that an entry of another list gives -1 and not its row there.
        return entry != nullptr && entry->isValid() && entry->parent() == this ? entry->row() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint place = list().viewport()->mapFromGlobal(QPoint(x, y));
        const QListWidgetItem* entry = list().itemAt(place);
        return entry != nullptr ? child(list().row(entry)) : nullptr;
    }

    QAccessibleInterface* focusChild() const override {
        return list().hasFocus() && list().currentRow() >= 0 ? child(list().currentRow()) : nullptr;
    }

private:
    QListWidget& list() const { return *static_cast<QListWidget*>(widget()); }

    // Ids by row, not pointers, so an interface that Qt has already deleted is found as null.
    // Mutable because the const child() fills it.
    mutable QHash<int, QAccessible::Id> m_entries;
};

// Returns null for an unmarked object, which leaves it to Qt's other factories.
QAccessibleInterface* checkListFactory(const QString& /*className*/, QObject* object) {
    if (object == nullptr || !object->property(kCheckListProperty).toBool()) {
        return nullptr;
    }
    auto* list = qobject_cast<QListWidget*>(object);
    return list != nullptr ? new CheckList(*list) : nullptr;
}

void tellTickChanged(QListWidget& list, const QListWidgetItem* entry) {
    if (!QAccessible::isActive()) {
        return;  // no screen reader listens: no entry needs to be made for it
    }
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(&list);
    QAccessibleInterface* changed = spoken != nullptr ? spoken->child(list.row(entry)) : nullptr;
    if (changed == nullptr) {
        return;
    }
    // In a state change event the flags name what changed, not the new value: checked is set for
    // unticking too, and the client reads the tick from state().
    QAccessible::State tick;
    tick.checked = true;
    QAccessibleStateChangeEvent event(changed, tick);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void announceEntriesAsCheckBoxes(QListWidget& list) {
    serveByFactory(list, kCheckListProperty, checkListFactory);
    // Every change of an entry is one of its tick: the text is the table's name, set once.
    QObject::connect(&list, &QListWidget::itemChanged, &list,
                     [list = &list](QListWidgetItem* entry) { tellTickChanged(*list, entry); });
}

}  // namespace vantrope
