/*
 * Checks command-line handling at two levels: WizardArguments::databasePath is called directly,
 * while help, version and refusals are tested by starting the built program as a child process.
 * Each test method takes its rows from the _data method of the same name. The process tests go
 * through runWizard, which sets the child's environment, waits for it and hands back a Run with
 * the exit code and both output streams.
 */
#include <QDir>
#include <QProcess>
#include <QtTest>

#include "TestPaths.h"
#include "core/BuildSettings.h"
#include "pages/WizardArguments.h"

using namespace vantrope;

namespace {

// An exitCode of -1 means that the program did not start or did not finish in time, and -2 that it
// crashed. Neither can pass for the 0 or 1 the tests expect.
struct Run {
    int exitCode = -1;
    QString output;
    QString errors;
};

// The real program; without a display unless the platform is given.
Run runWizard(const QStringList& arguments, const QString& platform = {}) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child starts from a copy of the test's own environment, so a display or platform set
    // there would be inherited and hide a dependence on it.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    program.setProcessEnvironment(environment);
    program.start(QString::fromUtf8(test::kBinDir) + QStringLiteral("/vantrope"), arguments);
    Run run;
    // This is also false when the program could not be started. The early return then leaves the
    // Run at its defaults, with exitCode -1 and no text.
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
        return run;
    }
    // QProcess gives a meaningful exit code only after a normal exit, so a crash is mapped to -2
    // first.
    run.exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -2;
    run.output = QString::fromLocal8Bit(program.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(program.readAllStandardError());
    return run;
}

}  // namespace

// `vantrope [DATABASE]`: the database named, --help and --version, and a wrong command line.
class TestWizardArguments : public QObject {
    Q_OBJECT

private slots:
    void theNamedDatabaseBecomesAnAbsolutePath_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("path");
        const QString here = QDir::currentPath();
        QTest::addRow("absolute") << "/srv/data/shop.db"
                                  << "/srv/data/shop.db";
        // A relative name is put under the current folder; the file need not exist.
        QTest::addRow("relative") << "data/shop.db" << here + "/data/shop.db";
        // Resolving ".." is the kernel's (see the shell's tests); here it has nothing to resolve.
        QTest::addRow("dots") << "/no such folder/data/../other/./shop.db"
                              << "/no such folder/data/../other/shop.db";
        QTest::addRow("spaces") << "/srv/my data/a b.db"
                                << "/srv/my data/a b.db";
        // A file address loses its scheme and is percent-decoded, so %20 becomes a space.
        QTest::addRow("file address") << "file:///srv/my%20data/shop.db"
                                      << "/srv/my data/shop.db";
        // No argument stays empty and does not turn into the current folder.
        QTest::addRow("none") << ""
                              << "";
    }
    void theNamedDatabaseBecomesAnAbsolutePath() {
        QFETCH(QString, argument);
        QFETCH(QString, path);
        QCOMPARE(WizardArguments::databasePath(argument), path);
    }

    void helpAndVersionNeedNoDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("printed");
        QTest::addRow("--help") << QStringList{"--help"} << "[DATABASE]";
        QTest::addRow("-h") << QStringList{"-h"} << "[DATABASE]";
        QTest::addRow("--version")
            << QStringList{"--version"} << QStringLiteral("vantrope %1\n").arg(build::kVersion);
        // An option still counts when it follows a database name.
        QTest::addRow("-v after a name") << QStringList{"/srv/shop.db", "-v"}
                                         << QStringLiteral("vantrope %1\n").arg(build::kVersion);
    }
    void helpAndVersionNeedNoDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, printed);
        // No platform is passed, so exit code 0 shows that the answer was printed without a
        // display.
        const Run run = runWizard(arguments);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.output.contains(printed), qPrintable(run.output + run.errors));
        if (arguments.contains(QStringLiteral("--help"))) {
            QVERIFY(run.output.contains(QLatin1String("--version")));
        }
    }

    void aWrongCommandLineIsRefused_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("complaint");
        QTest::addRow("unknown option")
            << QStringList{"--bogus"} << "vantrope: Unknown option 'bogus'.";
        QTest::addRow("two databases")
            << QStringList{"/srv/a.db", "/srv/b.db"} << "vantrope: Only one database can be named.";
    }
    void aWrongCommandLineIsRefused() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, complaint);
        // The offscreen platform needs no display, so a refusal cannot be confused with a failure
        // to find one.
        const Run run = runWizard(arguments, QStringLiteral("offscreen"));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(complaint), qPrintable(run.errors));
        // The complaint belongs on the error stream alone; standard output must stay empty.
        QCOMPARE(run.output, QString());
    }
};

QTEST_GUILESS_MAIN(TestWizardArguments)
#include "TestWizardArguments.moc"
