#pragma once

#include <QListWidget>

#include "datasource/TableListTarget.h"
#include "export/ExportPorts.h"

namespace vantrope {

// ListView1: one entry per table with a check box, filled by the table listing and read by
// the export by position (from 1), at the moment the export reaches each position.
class TableListView final : public QListWidget, public TableListTarget, public ExportTableList {
public:
    explicit TableListView(QWidget* parent);

    void clear() override;
    void addItem(const QString& text) override;

    int count() const override;
    bool isTicked(int position) const override;
    QString text(int position) const override;

    // Ticks or clears the entry; throws Error for a position outside the list.
    void setTicked(int position, bool ticked);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QListWidgetItem& entry(int position) const;
    void toggleOnDoubleClick(QListWidgetItem* item);

    // The entry under the last press and its tick then: the first click of a double click may
    // already have changed it, on the check box itself.
    QListWidgetItem* m_pressed = nullptr;
    Qt::CheckState m_tickAtPress = Qt::Unchecked;
};

}  // namespace vantrope
