#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "export/ExportPorts.h"

namespace vantrope::cli {

inline constexpr char kNoSpreadsheetProgram[] =
    "No spreadsheet program was found. Install LibreOffice Calc, name a program in "
    "VANTROPE_SPREADSHEET_APP, or write the workbook to a file with --output FILE.xlsx.";

// Where the exporter's workbook goes: into the file named by --output, written beside it and
// renamed into place, or else to the user's spreadsheet program, as "Finish" hands it over.
class WorkbookDestination final : public SpreadsheetFactory {
public:
    // started is told the program that the workbook was handed to.
    WorkbookDestination(std::optional<QString> outputFile,
                        std::function<void(const QString& program)> started = {});

    // Throws Error (kNoSpreadsheetProgram) when there is no file and no spreadsheet program.
    std::unique_ptr<Application> createApplication() override;

    // Whether a workbook has been put in place in the output file.
    bool written() const { return m_written; }

private:
    std::optional<QString> m_outputFile;
    bool m_written = false;
    std::function<void(const QString&)> m_started;
};

}  // namespace vantrope::cli
