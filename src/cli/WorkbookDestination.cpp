#include "cli/WorkbookDestination.h"

#include "shell/Error.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/HandOff.h"
#include "spreadsheet/SpreadsheetProgram.h"

namespace vantrope::cli {

WorkbookDestination::WorkbookDestination(std::optional<QString> outputFile)
    : m_outputFile(std::move(outputFile)) {}

std::unique_ptr<Application> WorkbookDestination::createApplication() {
    if (m_outputFile) {
        return std::make_unique<Application>(makeFileHandOff(*m_outputFile));
    }
    if (!findSpreadsheetProgram()) {
        throw Error(QString::fromLatin1(kNoSpreadsheetProgram));
    }
    return std::make_unique<Application>(makeSpreadsheetProgramHandOff());
}

}  // namespace vantrope::cli
