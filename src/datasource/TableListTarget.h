#pragma once

#include <QString>

namespace vantrope {

// The list that the table listing fills: the wizard's check-box list, or the exporter's list.
class TableListTarget {
public:
    virtual ~TableListTarget() = default;
    virtual void clear() = 0;
    virtual void addItem(const QString& text) = 0;  // appended unticked
};

}  // namespace vantrope
