#include "pages/TableListView.h"

#include "shell/Error.h"

namespace vantrope {

TableListView::TableListView(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);  // an entry's text is its table's name
    setUniformItemSizes(true);
}

void TableListView::clear() {
    QListWidget::clear();
}

void TableListView::addItem(const QString& text) {
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    QListWidget::addItem(item);
}

int TableListView::count() const {
    return QListWidget::count();
}

QListWidgetItem& TableListView::entry(int position) const {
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
