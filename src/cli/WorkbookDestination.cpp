#include "cli/WorkbookDestination.h"

#include <optional>

#include "cli/EndingSignals.h"
#include "core/Error.h"
#include "core/HandOff.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"

namespace vantrope::cli {

namespace {

// Keeps the partial file on record for the signal handlers, and notes when the workbook is
// complete.
class WatchedHandOff final : public HandOff, private PartialFileListener {
public:
    // The inner hand-off is given a pointer to this object, so the wrapper has to stay at its
    // address while it owns the inner one.
    WatchedHandOff(std::unique_ptr<HandOff> handOff, bool* written)
        : m_handOff(std::move(handOff)), m_written(written) {
        m_handOff->setPartialFileListener(this);
    }

    ~WatchedHandOff() override {
        // Reset here, not left to the member's own destruction, so that partialFileGone can still
        // be called on a whole object.
        m_handOff.reset();  // removes a partial file, and says so
        clearPartialFile();
    }

    HandOffTarget prepareTarget() override {
        // The file is made and recorded with no signal in between.
        const EndingSignalHold hold;
        return m_handOff->prepareTarget();
    }
    void complete() override {
        // If this throws, the flag stays false and the exporter ends with kExitNoWorkbook.
        m_handOff->complete();
        if (m_written != nullptr) {
            *m_written = true;
        }
    }
    void abandon() override { m_handOff->abandon(); }

private:
    void partialFileMade(int folderFd, const std::string& name) override {
        recordPartialFile(folderFd, name);
    }
    void partialFileGone() override {
        clearPartialFile();
        m_renaming.reset();
    }
    // The rename is the moment the run's outcome is decided: a signal before it ends the run
    // and leaves the old file, one after it ends nothing.
    void partialFileRenaming() override { m_renaming.emplace(); }
    void partialFileRenamed() override { ignoreEndingSignalsFromNow(); }

    std::unique_ptr<HandOff> m_handOff;
    bool* m_written;
    std::optional<EndingSignalHold> m_renaming;
};

}  // namespace

WorkbookDestination::WorkbookDestination(std::unique_ptr<HandOff> fileHandOff,
                                         std::function<void(const QString&)> started,
                                         ApplicationOptions options)
    : m_fileHandOff(std::move(fileHandOff)),
      m_toFile(m_fileHandOff != nullptr),
      m_started(std::move(started)),
      m_options(std::move(options)) {}

WorkbookDestination::~WorkbookDestination() = default;

std::unique_ptr<Application> WorkbookDestination::createApplication() {
    if (m_toFile) {
        if (!m_fileHandOff) {
            throw Error(QStringLiteral("The output file takes one workbook only."));
        }
        return std::make_unique<Application>(
            std::make_unique<WatchedHandOff>(std::move(m_fileHandOff), &m_written), nullptr,
            m_options);
    }
    if (!findSpreadsheetProgram()) {
        throw Error(
            spreadsheetSettingProblem().value_or(QString::fromLatin1(kNoSpreadsheetProgram)));
    }
    return std::make_unique<Application>(
        std::make_unique<WatchedHandOff>(makeSpreadsheetProgramHandOff(m_started), &m_written),
        nullptr, m_options);
}

}  // namespace vantrope::cli
