#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/HandOff.h"
#include "export/ExportPorts.h"
#include "spreadsheet/ApplicationOptions.h"

namespace vantrope::cli {

inline constexpr char kNoSpreadsheetProgram[] =
    "No spreadsheet program was found. Install LibreOffice Calc, name a program in "
    "VANTROPE_SPREADSHEET_APP, or write the workbook to a file with --output FILE.xlsx.";

// Where the exporter's workbook goes: through fileHandOff into the file named by --output
// (OutputTarget.h), or, without one, to the user's spreadsheet program, as "Finish" hands it
// over.
class WorkbookDestination final : public SpreadsheetFactory {
public:
    // started is told the program that the workbook was handed to; options are those of the
    // application made (the workbook a file's new one extends among them).
    WorkbookDestination(std::unique_ptr<HandOff> fileHandOff,
                        std::function<void(const QString& program)> started = {},
                        ApplicationOptions options = {});
    ~WorkbookDestination() override;

    // Throws Error (kNoSpreadsheetProgram) when there is no file and no spreadsheet program.
    std::unique_ptr<Application> createApplication() override;

    // Whether a workbook has been put in place in the output file, or handed to the program.
    bool written() const { return m_written; }

private:
    std::unique_ptr<HandOff> m_fileHandOff;
    bool m_toFile;
    bool m_written = false;
    std::function<void(const QString&)> m_started;
    ApplicationOptions m_options;
};

}  // namespace vantrope::cli
