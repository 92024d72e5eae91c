#pragma once

#include <cstdint>
#include <string>

#include "xlsx/existing/PartXml.h"

namespace vantrope {

// The cell formats (cellXfs) a stylesheet holds; the new sheets' formats follow them. Throws
// Error for a part that is no stylesheet of the transitional kind.
std::uint32_t cellFormatCount(const PartXml& styles);

// The old stylesheet with the new one's number formats, fonts, fills, borders, cell formats and
// differential formats appended to its own, their numbers moved on past the old ones (a custom
// number format past the highest the old one uses). The new cell formats thus start at
// cellFormatCount(old), in their own order; they take the old stylesheet's first cell style
// (its Normal) as theirs, so the new sheets' cells look as the workbook's own default says
// where the new formats say nothing. Everything else of the old stylesheet stays as written.
std::string mergedStyles(PartXml old, const std::string& added);

}  // namespace vantrope
