#pragma once

namespace vantrope::cli {

// Exit codes of vantrope-export.
inline constexpr int kExitDone = 0;
inline constexpr int kExitReported = 1;    // a step failed and was reported; the run went on
inline constexpr int kExitUsage = 2;       // a usage error, the database does not open, or the
                                           // output file cannot be written; nothing was read
inline constexpr int kExitNoWorkbook = 3;  // the run ended without a workbook in place

}  // namespace vantrope::cli
