/*
 * Keeps the checkable list of tables, adding each entry unticked. Positions count from 1 and all
 * pass through entry(), which turns them into Qt's rows from 0. A mouse press records the entry
 * and its tick, which the double-click handler uses later.
 */
#include "pages/TableListView.h"

#include <QMouseEvent>

#include "core/Error.h"
#include "widgets/CheckListAccessible.h"
#include "widgets/CheckListStyle.h"

namespace vantrope {

TableListView::TableListView(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // an entry's text is its table's name
    setUniformItemSizes(true);
    announceEntriesAsCheckBoxes(*this);
    CheckListStyle::giveTo(*this);
    connect(this, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { toggleOnDoubleClick(item); });
}

void TableListView::clear() {
    // The entries are about to be deleted, so the remembered one must not outlive them.
    m_pressed = nullptr;
    QListWidget::clear();
}

void TableListView::mousePressEvent(QMouseEvent* event) {
    m_pressed = itemAt(event->position().toPoint());
    m_tickAtPress = m_pressed != nullptr ? m_pressed->checkState() : Qt::Unchecked;
    QListWidget::mousePressEvent(event);
}

void TableListView::toggleOnDoubleClick(QListWidgetItem* item) {
    // A double click changes the tick once, on the name as on the box.
    const Qt::CheckState before = item == m_pressed ? m_tickAtPress : item->checkState();
    // An unticked box ticked by the first click still gives Unchecked as before, so the entry ends
    // ticked instead of being cleared again.
    item->setCheckState(before == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TableListView::addItem(const QString& text) {
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    // The prefix is needed: this class's addItem hides the overload that takes an item, and the
    // list then owns it.
    QListWidget::addItem(item);
}

int TableListView::count() const {
    return QListWidget::count();
}

QListWidgetItem& TableListView::entry(int position) const {
    // With 3 entries, 1 to 3 give rows 0 to 2; 0 and 4 both end in the Error.
    QListWidgetItem* found = position >= 1 ? item(position - 1) : nullptr;
    if (found == nullptr) {
        throw Error(QStringLiteral("Index out of bounds."));
    }
    return *found;
}

bool TableListView::isTicked(int position) const {
    return entry(position).checkState() == Qt::Checked;
}

QString TableListView::text(int position) const {
    return entry(position).text();
}

void TableListView::setTicked(int position, bool ticked) {
    entry(position).setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace vantrope
