#pragma once

// The port between the spreadsheet model, which writes each workbook through it, and the
// hand-offs, which implement it: here, so that neither of the two needs to know the other.

#include <QString>
#include <string>

namespace vantrope {

// Where one workbook is written: a descriptor open for writing at the file's first byte (the
// hand-off keeps it and closes it), and the file's name as messages should give it.
struct HandOffTarget {
    int fd = -1;
    QString shownName;
};

// Told of the file a hand-off is writing for as long as it is not a complete workbook, so that
// a program that is ended from outside can remove it (on every other path the hand-off removes
// it itself).
class PartialFileListener {
public:
    virtual ~PartialFileListener() = default;

    // `name` in the folder open as folderFd has just been made. The descriptor is the hand-off's
    // and may close before partialFileGone(); a listener that needs it later keeps its own.
    virtual void partialFileMade(int folderFd, const std::string& name) = 0;
    // The file is complete (or in place under its final name), or removed.
    virtual void partialFileGone() = 0;
    // Right before the file is renamed to the target's name, and right after it was: once it
    // is, the workbook is in place and the export has done what it was asked to (partialFileGone
    // follows).
    virtual void partialFileRenaming() {}
    virtual void partialFileRenamed() {}
};

// What becomes of a finished workbook file when the application is made visible.
class HandOff {
public:
    virtual ~HandOff() = default;

    // A new file to write the workbook into. Throws Error. The listener hears of the file from
    // within this call, so a caller that holds back the signals that end the program around it
    // never has a file on disk that the listener does not know of.
    virtual HandOffTarget prepareTarget() = 0;
    // The workbook has been written completely through the target's descriptor. Throws Error.
    virtual void complete() = 0;
    // Writing failed: the partial file must go, and nothing that was there before may change.
    virtual void abandon() = 0;

    // Null for none (the default). The listener must outlive the hand-off's partial file.
    void setPartialFileListener(PartialFileListener* listener) { m_listener = listener; }

protected:
    void reportPartialFileMade(int folderFd, const std::string& name) {
        if (m_listener != nullptr) {
            m_listener->partialFileMade(folderFd, name);
        }
    }
    void reportPartialFileGone() {
        if (m_listener != nullptr) {
            m_listener->partialFileGone();
        }
    }
    void reportPartialFileRenaming() {
        if (m_listener != nullptr) {
            m_listener->partialFileRenaming();
        }
    }
    void reportPartialFileRenamed() {
        if (m_listener != nullptr) {
            m_listener->partialFileRenamed();
        }
    }

private:
    PartialFileListener* m_listener = nullptr;
};

}  // namespace vantrope
