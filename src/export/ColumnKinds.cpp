/*
 * Looks up each field's chosen kind by its name, in field order.
 */
#include "export/ColumnKinds.h"

#include <algorithm>

namespace vantrope {

std::vector<ColumnKind> columnKindsOf(const ColumnKindChoices& choices, int fieldCount,
                                      const std::function<QString(int)>& nameOf) {
    std::vector<ColumnKind> kinds;
    if (choices.isEmpty()) {
        return kinds;
    }
    // A negative count would become a huge size_t; clamped, it gives an empty list.
    kinds.reserve(std::size_t(std::max(fieldCount, 0)));
    for (int k = 0; k < fieldCount; ++k) {
        kinds.push_back(choices.value(nameOf(k), ColumnKind::ByValue));
    }
    return kinds;
}

}  // namespace vantrope
