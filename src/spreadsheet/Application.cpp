/*
 * Collects workbooks over one shared cell store and, when made visible, writes them out one by
 * one. For each, writeAndHandOver gets a target from the hand-off, describes the workbook and has
 * a worker thread write it while the calling thread yields. The hand-off is then completed, or
 * abandoned if the description or the write failed.
 */
#include "spreadsheet/Application.h"

#include <chrono>
#include <exception>
#include <future>
#include <system_error>

#include "core/Error.h"
#include "core/HandOff.h"
#include "core/WorkerThreads.h"
#include "core/Yielder.h"
#include "spreadsheet/SpreadsheetModel.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"
#include "xlsx/WorkbookWriter.h"
#include "xlsx/existing/ExistingWorkbook.h"

namespace vantrope {

namespace {

constexpr auto kYieldInterval = std::chrono::milliseconds(10);

// Runs work on a worker thread; the calling thread yields meanwhile. The work's exception,
// if any, comes back here.
template <class Work>
void runWhileYielding(const Work& work, Yielder* waitYield) {
    // The task holds a copy of work, so work itself can still be called below when no thread
    // starts.
    std::packaged_task<void()> task(work);
    std::future<void> done = task.get_future();
    std::thread worker;
    try {
        worker = startWorkerThread("workbook writer", std::move(task));
    } catch (const std::system_error&) {
        work();  // no thread to be had: write without yielding
        return;
    }
    std::exception_ptr yieldFailure;
    // A throwing yield must not end this loop: work may refer to the caller's locals. The first
    // failure is kept, yielding stops, and the loop only waits.
    while (done.wait_for(kYieldInterval) != std::future_status::ready) {
        if (waitYield != nullptr && !yieldFailure) {
            try {
                waitYield->yield();
            } catch (...) {
                yieldFailure = std::current_exception();  // the worker still uses our data
            }
        }
    }
    worker.join();
    // The work's own exception leaves here and wins; a kept yield failure is thrown only when the
    // work succeeded, and the caller then abandons the hand-off all the same.
    done.get();
    if (yieldFailure) {
        std::rethrow_exception(yieldFailure);
    }
}

}  // namespace

Application::Application(std::unique_ptr<HandOff> handOff, Yielder* waitYield,
                         ApplicationOptions options)
    : m_impl(std::make_unique<ApplicationImpl>(std::move(handOff), waitYield, std::move(options))) {
}

Application::~Application() = default;

WorkbookList& Application::workbooks() {
    return *m_impl;
}

bool Application::isVisible() const {
    return m_impl->visible;
}

void Application::setVisible(bool visible) {
    if (visible) {
        m_impl->checkChangeable();
        for (const auto& workbook : m_impl->workbooks) {
            if (!workbook->impl().isHandedOver) {
                m_impl->writeAndHandOver(*workbook);
                // Marked only after a full hand-over: if the second of three workbooks fails, the
                // first stays marked, and the next call starts with the second.
                workbook->impl().isHandedOver = true;
            }
        }
    }
    m_impl->visible = visible;
}

// The parameters are moved from, so later initialisers read this->options; that member must be
// declared ahead of styles and store.
ApplicationImpl::ApplicationImpl(std::unique_ptr<HandOff> handOff, Yielder* waitYield,
                                 ApplicationOptions options)
    : handOff(std::move(handOff)),
      waitYield(waitYield),
      options(std::move(options)),
      styles(this->options.dateFormats),
      store(this->options.cellBufferBytes, this->options.compressionThreads,
            this->options.extending ? this->options.extending->styleBase() : 0) {
    if (!this->handOff) {
        throw Error(QStringLiteral("The spreadsheet application has nowhere to put workbooks."));
    }
}

Workbook& ApplicationImpl::add() {
    checkChangeable();
    workbooks.push_back(std::make_unique<Workbook>(std::make_unique<WorkbookImpl>(*this)));
    return *workbooks.back();
}

void ApplicationImpl::reportWriting() {
    throw Error(QStringLiteral("The workbook cannot be changed while it is being written."));
}

void ApplicationImpl::writeAndHandOver(const Workbook& workbook) {
    const std::time_t creationTime =
        options.creationTime ? std::time_t(options.creationTime->toSecsSinceEpoch()) : 0;
    // Stands before the try: if no target can be prepared, writing stays false and abandon() is
    // not called.
    const HandOffTarget target = handOff->prepareTarget();
    writing = true;
    try {
        const WorkbookDescription description = workbook.impl().describe(creationTime);
        runWhileYielding(
            [&] { writeWorkbookFile(description, store, target.fd, target.shownName); }, waitYield);
    } catch (...) {
        writing = false;
        try {
            handOff->abandon();
        } catch (...) {
            // The write failure is the one to report.
        }
        throw;
    }
    writing = false;
    // Outside the try, so a failure here passes to the caller without abandon(), and the workbook
    // stays unmarked.
    handOff->complete();
}

}  // namespace vantrope
