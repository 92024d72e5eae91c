/*
 * Gives a page test surroundings of its own: settings, program folder, cache and received
 * workbooks all lie under one temporary folder. The constructor points process-wide hooks and
 * variables there, and the destructor withdraws the hooks and checks that the guarded databases
 * are unchanged. In between, message boxes are collected in one list, from which messages(),
 * reports() and all() draw their views, and the callbacks from options() count what the wizard
 * asks of the outside world. runChild() stands apart and starts this test program again as a
 * separate process.
 */
#include "PageFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include "SqliteFixture.h"
#include "TestPaths.h"
#include "WorkbookReader.h"
#include "core/Procedure.h"
#include "shell/ProgramFolder.h"
#include "shell/Settings.h"
#include "widgets/CommonDialog.h"

namespace vantrope::test {

PageFixture::PageFixture() {
    QDir(m_root.path()).mkpath(QStringLiteral("program"));
    QDir(m_root.path()).mkpath(QStringLiteral("config"));
    QDir(m_root.path()).mkpath(QStringLiteral("received"));
    // Workbooks handed over go to a private folder under the cache; keep it the test's own.
    qputenv("XDG_CACHE_HOME", path(QStringLiteral("cache")).toLocal8Bit());
    // Affects only QSettings objects created afterwards, so the fixture has to exist before the
    // code under test opens its settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       path(QStringLiteral("config")));
    setProgramFolder(programFolder());
    // The setting is split into three words: the shell, the stub script and the folder it copies
    // to. They are not quoted, so neither path may contain a space.
    qputenv("VANTROPE_SPREADSHEET_APP",
            (QStringLiteral("/bin/sh ") + QString::fromUtf8(kSourceDir) +
             QStringLiteral("/tests/pages/spreadsheet_stub.sh ") + receivedFolder())
                .toLocal8Bit());
    // The hook holds a pointer to this fixture, so the destructor has to remove it. The box is
    // recorded before onBox runs, so the callback already finds it at the end of the list.
    MessageBox::setHook([this](const MessageBox::Shown& shown) {
        boxes.append(shown);
        if (onBox) {
            onBox(shown);
        }
    });
    CommonDialog::resetTestHooks();
}

PageFixture::~PageFixture() {
    // Done while the temporary folder still exists, because it is deleted right after this body
    // ends.
    for (const QString& workbook : receivedWorkbooks()) {
        keepWorkbook(workbook);
    }
    MessageBox::setHook({});
    CommonDialog::resetTestHooks();
    clearFaults();
    setProgramFolder(QString());
    VERIFY_DATABASES_UNCHANGED(m_databases);  // last: a failure returns from here
}

QString PageFixture::settingsFile() const {
    return path(QStringLiteral("config/Quintrel.conf"));
}

// Makes missing parent folders, as "x/o.cjs" needs. A failed check returns from this method only,
// and the calling test goes on with the failure recorded.
void PageFixture::writeProgramFile(const QString& relative, const QByteArray& bytes) {
    const QString target = programFolder() + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that the build lacks gives a warning and empty bytes, not a failure at this point.
static QByteArray builtFile(const QString& relative) {
    QFile file(QString::fromUtf8(kBinDir) + QLatin1Char('/') + relative);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("The build holds no %s", qPrintable(relative));
        return {};
    }
    return file.readAll();
}

void PageFixture::installHandCursor() {
    writeProgramFile(QStringLiteral("HAND-M.CUR"), builtFile(QStringLiteral("HAND-M.CUR")));
}

void PageFixture::installSkin() {
    writeProgramFile(QStringLiteral("x/o.cjs"), builtFile(QStringLiteral("x/o.cjs")));
}

void PageFixture::installSample() {
    writeProgramFile(QStringLiteral("Samples/sample1.db3"),
                     builtFile(QStringLiteral("Samples/sample1.db3")));
    // Watching starts after the copy, so that writing the sample does not itself count as a
    // change.
    m_databases.watch(programFolder() + QStringLiteral("/Samples/sample1.db3"));
}

// Returns the full path, or an empty string if the database could not be created.
QString PageFixture::makeDatabase(const QString& name, const QString& sql) {
    const QString file = path(name);
    if (!m_databases.create(file, sql)) {
        return {};
    }
    return file;
}

void PageFixture::storePath(const QString& value) {
    Settings::write(QString::fromLatin1(Settings::kDatabasePathKey), value);
}

QString PageFixture::storedPath() const {
    return Settings::read(QString::fromLatin1(Settings::kDatabasePathKey));
}

// Reads the file directly instead of through Settings, which tells a key that was never written
// from one stored with an empty value.
bool PageFixture::hasStoredPath() const {
    QSettings file(settingsFile(), QSettings::IniFormat);
    return file.contains(QStringLiteral("Vantrope/SQLiteDatabase"));
}

// The callbacks point back at this fixture, so a wizard that uses them must not outlive it.
// homePageDraw and spreadsheetAvailable are read when the wizard asks, so a test may change them
// later, whereas homePage is copied here and has to be set before this call.
Wizard::Options PageFixture::options() {
    Wizard::Options options;
    options.openUrl = [this](const QString& address) {
        ++homePageOpens;
        openedAddresses << address;
    };
    options.homePageDraw = {[] { return 4711; }, [this](int) { return homePageDraw; }};
    options.homePage = homePage;
    options.endAfterAdvice = [this] { ++adviceEnds; };
    options.spreadsheetCheck = [this] { return spreadsheetAvailable; };
    options.endProgram = [this] { ++programEnds; };
    return options;
}

static QString summary(const QString& report) {
    static const QRegularExpression shape(
        QStringLiteral("^(.*)\\nin Corvessa2021/08/31\\.(\\S+) at line (\\d+)\\n\\n"
                       "Please email screenshot of this message to "),
        QRegularExpression::DotMatchesEverythingOption);
    const auto match = shape.match(report);
    return match.hasMatch() ? match.captured(2) + QLatin1Char('@') + match.captured(3) +
                                  QStringLiteral(": ") + match.captured(1)
                            : QStringLiteral("MALFORMED: ") + report;
}

QStringList PageFixture::messages() const {
    QStringList out;
    for (const auto& box : boxes) {
        if (box.kind == MessageBox::Kind::Plain) {
            out << box.text;
        }
    }
    return out;
}

QStringList PageFixture::reports() const {
    QStringList out;
    for (const auto& box : boxes) {
        if (box.kind == MessageBox::Kind::ErrorReport) {
            out << summary(box.text);
        }
    }
    return out;
}

QStringList PageFixture::all() const {
    QStringList out;
    for (const auto& box : boxes) {
        out << (box.kind == MessageBox::Kind::Plain
                    ? box.text
                    : QStringLiteral("REPORT ") + summary(box.text));
    }
    return out;
}

// Sorted by name, not by arrival: a name ending in Book10 comes before one ending in Book2.
QStringList PageFixture::receivedWorkbooks() const {
    QStringList out;
    for (const QFileInfo& file :
         QDir(receivedFolder())
             .entryInfoList({QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name)) {
        out << file.absoluteFilePath();
    }
    return out;
}

ChildResult runChild(const QString& scenario, const QStringList& environment, int timeoutMs) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& pair : environment) {
        const qsizetype equals = pair.indexOf(QLatin1Char('='));
        // "NAME=" removes the variable and "NAME=value" sets it. Only the first equals sign
        // counts, so "A=b=" sets A to "b=".
        if (pair.endsWith(QLatin1Char('=')) && equals == pair.size() - 1) {
            env.remove(pair.left(equals));
        } else {
            env.insert(pair.left(equals), pair.mid(equals + 1));
        }
    }
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), scenario});
    ChildResult result;
    // A child that could not be started ends up here as well. After the kill, the second wait lets
    // it end so that its remaining output can be read. The exit code stays -1 and crashed stays
    // false, so only the added note tells of the timeout.
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        result.output = QString::fromLocal8Bit(child.readAllStandardOutput());
        result.errors =
            QString::fromLocal8Bit(child.readAllStandardError()) + QStringLiteral("\n[timed out]");
        return result;
    }
    // The exit code means something only after a normal exit, so check crashed first.
    result.crashed = child.exitStatus() != QProcess::NormalExit;
    result.exitCode = child.exitCode();
    result.output = QString::fromLocal8Bit(child.readAllStandardOutput());
    result.errors = QString::fromLocal8Bit(child.readAllStandardError());
    return result;
}

}  // namespace vantrope::test
