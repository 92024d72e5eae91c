#pragma once

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace vantrope {

// What a column's cells are made of, when the user chose it: by default each value gives the
// cell its own kind says (a number, a text, an ISO date).
enum class ColumnKind : std::uint8_t {
    ByValue,
    Text,  // every value's text exactly as stored, whatever it looks like
    Date,  // ISO dates, also in the basic form YYYYMMDD; a value that is none is kept and told
};

// The kinds chosen for the columns of one exported table or query, by the column's name as the
// entry's query names it (exactly).
using ColumnKindChoices = QHash<QString, ColumnKind>;

// The kind of each field, from 0, of a record set whose field k is named nameOf(k): empty when
// nothing was chosen, so that a copy without choices looks nothing up.
std::vector<ColumnKind> columnKindsOf(const ColumnKindChoices& choices, int fieldCount,
                                      const std::function<QString(int)>& nameOf);

}  // namespace vantrope
