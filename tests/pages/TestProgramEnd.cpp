/*
 * Checks that the program really ends, and with what effects, by running it as a separate process.
 * The test side prepares a temporary folder with settings and a database, then starts a child with
 * the name of a scenario and an environment pointing into that folder. In the child, main() hands
 * over to child::run(), which starts a Wizard, plays the scenario and prints a line for each
 * event. The parent then compares the output, the exit code and the files left behind. Exit code 0
 * means that the program ended by itself, 3 that the scenario ran out with the program still
 * alive.
 */
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>

#include "PageFixture.h"
#include "SqliteFixture.h"
#include "TestPaths.h"
#include "WorkbookReader.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Wizard.h"
#include "shell/ProgramFolder.h"
#include "widgets/MessageBox.h"

using namespace vantrope;

// The ways the program ends (the spreadsheet advice, closing a page, also during an export),
// watched from outside: each runs in a child copy of this program, with the real ends.
namespace child {

// Output to a pipe is buffered, so each line is flushed at once to reach the parent in order,
// however the process ends afterwards.
void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

// Keeps a box of several lines on one line of output, so that each event can be compared as a
// single line.
QString escaped(QString text) {
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

int run(const QString& scenario) {
    // The folder comes from the environment that the parent's environment() has put together.
    setProgramFolder(qEnvironmentVariable("TEST_PROGRAM_FOLDER"));
    Wizard::Options options = Wizard::Options::forDesktop();
    options.openUrl = [](const QString&) { say(QStringLiteral("HOME PAGE")); };
    // Both functions return constants, so the runs do not differ from each other here.
    options.homePageDraw = {[] { return 0; }, [](int) { return 0.5; }};
    Wizard wizard(options);
    // Set after the wizard is built, because the hook refers to it, and before start(), which can
    // already show a box. form2() is asked for only once hasForm2() has said yes.
    MessageBox::setHook([&](const MessageBox::Shown& shown) {
        say(QStringLiteral("BOX %1 [%2] %3%4 (table page %5)")
                .arg(shown.kind == MessageBox::Kind::Plain ? QStringLiteral("plain")
                                                           : QStringLiteral("report"),
                     shown.title, escaped(shown.text),
                     shown.details.isEmpty() ? QString()
                                             : QStringLiteral(" DETAILS ") + escaped(shown.details),
                     wizard.hasForm2() && wizard.form2().isVisible() ? QStringLiteral("up")
                                                                     : QStringLiteral("down")));
    });
    wizard.start();
    // Reached only if start() returns. When the program ends during the start, this line is absent
    // from the output, and the tests use that to tell the two apart.
    say(QStringLiteral("STARTED"));

    if (scenario == QLatin1String("start")) {
        // Only the spreadsheet check can end this.
    } else if (scenario == QLatin1String("type-and-close")) {
        // The page is closed straight after the text is set, without leaving the field or pressing
        // a button, so closing alone must see to it that the text is stored.
        auto* field = wizard.form1().findChild<QLineEdit*>(QStringLiteral("Text1"));
        field->setText(QStringLiteral("/half/typed"));
        wizard.form1().close();
    } else if (scenario == QLatin1String("close-table-page")) {
        wizard.form2().close();
    } else if (scenario == QLatin1String("close-during-export")) {
        Form2& page = wizard.form2();
        page.PushButton8_Click();
        // Later than the first yield: one inside SQLite's work on a table that never ends.
        QTimer::singleShot(qEnvironmentVariableIntValue("TEST_CLOSE_AFTER_MS"), &page, [&] {
            // This can run only while the export lets events through, because the click below does
            // not return before its handler has finished. Printing isExporting() proves that the
            // closing fell into the export.
            say(QStringLiteral("CLOSING while exporting: %1").arg(page.isExporting()));
            page.close();
        });
        page.findChild<QPushButton*>(QStringLiteral("PushButton5"))->click();
        // Seen only if the close did not end the process, so the expected output of this scenario
        // lacks it.
        say(QStringLiteral("FINISH RETURNED"));
    }
    say(QStringLiteral("STILL RUNNING"));
    // A code of its own, to tell a program that is still running from one that ended normally with
    // 0.
    return 3;
}

}  // namespace child

class TestProgramEnd : public QObject {
    Q_OBJECT

private slots:
    // The folders are made anew for each row because cleanup() empties the temporary folder.
    void init() {
        QVERIFY(m_folder.isValid());
        QDir(m_folder.path()).mkpath(QStringLiteral("config"));
        QDir(m_folder.path()).mkpath(QStringLiteral("program"));
        QDir(m_folder.path()).mkpath(QStringLiteral("received"));
    }
    void cleanup() {
        // The changes are collected while the databases are still on disk but reported in the last
        // line, since a failed check returns at once and would skip the tidying.
        const QString changes = m_databases.changes();
        m_databases.forget();
        const QDir received(m_folder.filePath(QStringLiteral("received")));
        for (const QString& name : received.entryList({QStringLiteral("*.xlsx")}, QDir::Files)) {
            // Workbooks are handed on before the folder holding them is deleted.
            test::keepWorkbook(received.filePath(name));
        }
        // This removes the folder itself as well, so it is created again for the next row, which
        // uses the same path.
        QDir(m_folder.path()).removeRecursively();
        QDir().mkpath(m_folder.path());
        QVERIFY2(changes.isEmpty(), qPrintable(changes));
    }

    void withoutASpreadsheetProgramTheAdviceEndsTheProgram_data() {
        QTest::addColumn<bool>("goodPath");
        QTest::addRow("on the connection page") << false;
        QTest::addRow("after going on to the tables") << true;
    }
    void withoutASpreadsheetProgramTheAdviceEndsTheProgram() {
        QFETCH(bool, goodPath);
        if (goodPath) {
            storePath(database(QStringLiteral("CREATE TABLE t(a);")));
        }
        // The given setting replaces the working stub that environment() names by default.
        const auto result = test::runChild(
            QStringLiteral("start"),
            environment({QStringLiteral("VANTROPE_SPREADSHEET_APP=/nonexistent/spreadsheet")}));
        QVERIFY2(!result.crashed && result.exitCode == 0,
                 qPrintable(result.output + result.errors));
        const QString advice =
            QStringLiteral(
                "BOX plain [Vantrope] Error 842001. A normal instance of Excel could not be "
                "created.\\n\\n1. Please make sure Excel is installed on this computer.\\n\\n2. "
                "Please open Excel normally and make sure a blank spreadsheet opens immediately "
                "without any interrupting window (such as an Excel file recovery window).\\n\\n3. "
                "Please make sure that when you double-click on a XLS or XLSX file that Excel "
                "opens "
                "normally without any interrupting messages.\\n\\n4. All versions of Excel are "
                "supported by this software except for the rare Excel Starter and Student "
                "editions. DETAILS VANTROPE_SPREADSHEET_APP names the program "
                "\"/nonexistent/spreadsheet\", which was not found or cannot be run. (table page "
                "%1)")
                .arg(goodPath ? QStringLiteral("up") : QStringLiteral("down"));
        // The whole output is compared, so this also shows that STARTED was never printed: the
        // program ended within start().
        QCOMPARE(result.output.trimmed(), advice);
    }

    void withASpreadsheetProgramTheStartUpGoesOn() {
        const auto result = test::runChild(QStringLiteral("start"), environment());
        // Here 3 is the good result, because nothing in the "start" scenario should end the
        // program.
        QVERIFY2(result.exitCode == 3, qPrintable(result.output + result.errors));
        QCOMPARE(result.output, QStringLiteral("STARTED\nSTILL RUNNING\n"));
    }

    void closingTheConnectionPageEndsTheProgramWithTheSettingWritten() {
        const auto result = test::runChild(QStringLiteral("type-and-close"), environment());
        QVERIFY2(!result.crashed && result.exitCode == 0,
                 qPrintable(result.output + result.errors));
        QCOMPARE(result.output, QStringLiteral("STARTED\n"));
        // Reads the very file the child wrote, as XDG_CONFIG_HOME points the child's settings to
        // this config folder. The path does not have to exist to be stored.
        QSettings stored(m_folder.filePath(QStringLiteral("config/Quintrel.conf")),
                         QSettings::NativeFormat);
        QCOMPARE(stored.value(QStringLiteral("Vantrope/SQLiteDatabase")).toString(),
                 QStringLiteral("/half/typed"));
    }

    void closingTheTablePageEndsTheProgram() {
        // With a usable database stored, the start goes on to the table page, so there is one to
        // close.
        storePath(database(QStringLiteral("CREATE TABLE t(a);")));
        const auto result = test::runChild(QStringLiteral("close-table-page"), environment());
        QVERIFY2(!result.crashed && result.exitCode == 0,
                 qPrintable(result.output + result.errors));
        QCOMPARE(result.output, QStringLiteral("STARTED\n"));
    }

    // The second column is the delay in milliseconds before the page is closed. With 0 the closing
    // comes as soon as the export first lets events through, while 60 and 300 let it get further
    // into its work.
    void closingDuringAnExportAbandonsIt_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("closeAfterMs");
        QTest::addRow("long table")
            << "CREATE TABLE big(a, b, c);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
               "INSERT INTO big SELECT i, i, i FROM n;"
            << 0;
        // Each table's first steps are taken while the ranges of the one before still read.
        QTest::addRow("tables read in ranges, one after another")
            << "CREATE TABLE t1(a, b, c);"
               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 240000) "
               "INSERT INTO t1 SELECT i, hex(randomblob(8)), i * 0.5 FROM n;"
               "CREATE TABLE t2 AS SELECT * FROM t1; CREATE TABLE t3 AS SELECT * FROM t1;"
               "CREATE TABLE t4 AS SELECT * FROM t1; CREATE TABLE t5 AS SELECT * FROM t1;"
               "CREATE TABLE t6 AS SELECT * FROM t1; CREATE TABLE t7 AS SELECT * FROM t1;"
               "CREATE TABLE t8 AS SELECT * FROM t1;"
            << 60;
        // Counting its rows never ends: the page must stay live within SQLite's work.
        QTest::addRow("view that never ends")
            << "CREATE VIEW forever AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
               "SELECT x + 1 FROM c) SELECT x FROM c;"
            << 300;
    }

    void closingDuringAnExportAbandonsIt() {
        QFETCH(QString, sql);
        QFETCH(int, closeAfterMs);
        // The path must be in the settings before the child starts, since that is where the child
        // takes it from.
        storePath(database(sql));
        const auto result = test::runChild(
            QStringLiteral("close-during-export"),
            environment({QStringLiteral("TEST_CLOSE_AFTER_MS=%1").arg(closeAfterMs)}));
        QVERIFY2(!result.crashed && result.exitCode == 0,
                 qPrintable(result.output + result.errors));
        // No "Done.", no later step, and the workbook is never handed over.
        QCOMPARE(result.output, QStringLiteral("STARTED\nCLOSING while exporting: 1\n"));
        // The stub that receives workbooks is a process of its own and could still be copying
        // after the child has gone, so it is given half a second before the folder is found empty.
        QTest::qWait(500);
        QCOMPARE(QDir(m_folder.filePath(QStringLiteral("received"))).entryList(QDir::Files),
                 QStringList());
    }

private:
    // Creates the database through m_databases, so that cleanup() can ask whether the program has
    // changed it. If that fails the path is empty, and the test then fails on the child's output.
    QString database(const QString& sql) {
        const QString path = m_folder.filePath(QStringLiteral("shop.db"));
        if (!m_databases.create(path, sql)) {
            return {};
        }
        return path;
    }
    void storePath(const QString& path) {
        QSettings stored(m_folder.filePath(QStringLiteral("config/Quintrel.conf")),
                         QSettings::NativeFormat);
        stored.setValue(QStringLiteral("Vantrope/SQLiteDatabase"), path);
        // Writes the file out now, as another process is about to read it.
        stored.sync();
    }
    // Builds the child's variables as NAME=value texts. An entry in extra takes the place of a
    // default with the same name, so no name appears twice.
    QStringList environment(const QStringList& extra = {}) {
        QStringList env{
            QStringLiteral("XDG_CONFIG_HOME=") + m_folder.filePath(QStringLiteral("config")),
            QStringLiteral("XDG_CACHE_HOME=") + m_folder.filePath(QStringLiteral("cache")),
            QStringLiteral("TEST_PROGRAM_FOLDER=") + m_folder.filePath(QStringLiteral("program")),
            QStringLiteral("VANTROPE_SPREADSHEET_APP=/bin/sh ") +
                QString::fromUtf8(test::kSourceDir) +
                QStringLiteral("/tests/pages/spreadsheet_stub.sh ") +
                m_folder.filePath(QStringLiteral("received"))};
        for (const QString& pair : extra) {
            // The key keeps its equals sign, so only the exact name matches and not a longer one
            // that begins alike. "VANTROPE_SPREADSHEET_APP=/nonexistent/spreadsheet" removes the
            // default stub, while "TEST_CLOSE_AFTER_MS=60" matches nothing and is just added.
            const QString key = pair.left(pair.indexOf(QLatin1Char('=')) + 1);
            env.erase(std::remove_if(env.begin(), env.end(),
                                     [&](const QString& p) { return p.startsWith(key); }),
                      env.end());
            env << pair;
        }
        return env;
    }

    QTemporaryDir m_folder;
    test::DatabaseGuards m_databases;
};

// Stands in for QTEST_MAIN because the same executable serves as test and as child. The arguments
// are examined before QApplication is created, as that removes the ones it knows from argv.
int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        QApplication application(argc, argv);
        // No event loop is started here, so events are handled only within the calls that run()
        // makes. Its result becomes the exit code that the parent checks.
        return child::run(QString::fromLocal8Bit(argv[2]));
    }
    QApplication application(argc, argv);
    TestProgramEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestProgramEnd.moc"
