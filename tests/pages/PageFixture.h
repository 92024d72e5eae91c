#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "DatabaseGuard.h"
#include "FaultInjection.h"
#include "pages/Wizard.h"
#include "widgets/MessageBox.h"

namespace vantrope::test {

// What one page test needs around the wizard: its own settings store and program folder,
// message boxes recorded instead of shown, and no home page, spreadsheet or program end of
// the desktop's.
class PageFixture {
public:
    PageFixture();
    ~PageFixture();  // fails the test when a database made here (or the sample) was changed
    PageFixture(const PageFixture&) = delete;
    PageFixture& operator=(const PageFixture&) = delete;

    bool isValid() const { return m_root.isValid(); }
    QString path(const QString& relative) const { return m_root.filePath(relative); }
    QString programFolder() const { return path(QStringLiteral("program")); }
    QString settingsFile() const;

    // Files of the program folder, copied from the build: HAND-M.CUR, x/o.cjs, the sample.
    void installHandCursor();
    void installSkin();
    void installSample();
    void writeProgramFile(const QString& relative, const QByteArray& bytes);

    // A new database under the fixture's folder, guarded from then on.
    QString makeDatabase(const QString& name, const QString& sql);

    void storePath(const QString& path);
    QString storedPath() const;
    bool hasStoredPath() const;

    // The wizard's outside world for tests: the home-page draw never gives 7 unless
    // homePageDraw is changed, and the spreadsheet check says yes.
    Wizard::Options options();
    int homePageOpens = 0;
    QStringList openedAddresses;
    int programEnds = 0;
    int adviceEnds = 0;
    double homePageDraw = 0.5;
    QString homePage = QStringLiteral("file:///maker/home.html");
    bool spreadsheetAvailable = true;

    // Every box in order; onBox runs while a box is "open" (before the user's OK).
    QList<MessageBox::Shown> boxes;
    std::function<void(const MessageBox::Shown&)> onBox;
    QStringList messages() const;  // plain boxes' texts
    QStringList reports() const;   // "path@line: description" for each error report
    QStringList all() const;       // both, in order; reports as "REPORT path@line: description"

    // Hands workbooks to a stub that copies each into this folder.
    QString receivedFolder() const { return path(QStringLiteral("received")); }
    QStringList receivedWorkbooks() const;

private:
    QTemporaryDir m_root;
    DatabaseGuards m_databases;
};

// Runs one whole QTest argument list in a child copy of this test program, so that a path
// that ends the program can be watched from outside.
struct ChildResult {
    int exitCode = -1;
    bool crashed = false;
    QString output;  // standard output
    QString errors;  // standard error, for the test log
};
ChildResult runChild(const QString& scenario, const QStringList& environment,
                     int timeoutMs = 60000);

}  // namespace vantrope::test
