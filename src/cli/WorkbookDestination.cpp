#include "cli/WorkbookDestination.h"

#include "shell/Error.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/HandOff.h"
#include "spreadsheet/SpreadsheetProgram.h"

namespace vantrope::cli {

namespace {

// Notes when the workbook is in place in the output file.
class WatchedHandOff final : public HandOff {
public:
    WatchedHandOff(std::unique_ptr<HandOff> handOff, bool& written)
        : m_handOff(std::move(handOff)), m_written(written) {}

    HandOffTarget prepareTarget() override { return m_handOff->prepareTarget(); }
    void complete() override {
        m_handOff->complete();
        m_written = true;
    }
    void abandon() override { m_handOff->abandon(); }

private:
    std::unique_ptr<HandOff> m_handOff;
    bool& m_written;
};

}  // namespace

WorkbookDestination::WorkbookDestination(std::optional<QString> outputFile,
                                         std::function<void(const QString&)> started)
    : m_outputFile(std::move(outputFile)), m_started(std::move(started)) {}

std::unique_ptr<Application> WorkbookDestination::createApplication() {
    if (m_outputFile) {
        return std::make_unique<Application>(
            std::make_unique<WatchedHandOff>(makeFileHandOff(*m_outputFile), m_written));
    }
    if (!findSpreadsheetProgram()) {
        throw Error(
            spreadsheetSettingProblem().value_or(QString::fromLatin1(kNoSpreadsheetProgram)));
    }
    return std::make_unique<Application>(makeSpreadsheetProgramHandOff(m_started));
}

}  // namespace vantrope::cli
