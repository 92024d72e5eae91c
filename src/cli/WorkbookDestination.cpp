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

    QString prepareTarget() override { return m_handOff->prepareTarget(); }
    void complete(const QString& writtenPath) override {
        m_handOff->complete(writtenPath);
        m_written = true;
    }
    void abandon(const QString& writtenPath) override { m_handOff->abandon(writtenPath); }

private:
    std::unique_ptr<HandOff> m_handOff;
    bool& m_written;
};

}  // namespace

WorkbookDestination::WorkbookDestination(std::optional<QString> outputFile)
    : m_outputFile(std::move(outputFile)) {}

std::unique_ptr<Application> WorkbookDestination::createApplication() {
    if (m_outputFile) {
        return std::make_unique<Application>(
            std::make_unique<WatchedHandOff>(makeFileHandOff(*m_outputFile), m_written));
    }
    if (!findSpreadsheetProgram()) {
        throw Error(QString::fromLatin1(kNoSpreadsheetProgram));
    }
    return std::make_unique<Application>(makeSpreadsheetProgramHandOff());
}

}  // namespace vantrope::cli
