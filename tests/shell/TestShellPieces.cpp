/*
 * Tests small free functions and the settings store one by one, with their outside world replaced:
 * settings go to a temporary folder, the home-page draw and the spreadsheet check are passed in as
 * lambdas, and messages go to a recording or throwing sink. Some of these pieces keep process-wide
 * state, namely the settings path, program folder, application title, current folder and an
 * environment variable. init and cleanup run around each test and reset the first two kinds of
 * state, while the tests that touch the others put them back themselves.
 */
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "RecordingMessageSink.h"
#include "core/BuildSettings.h"
#include "export/IsInstalled.h"
#include "shell/AppTitle.h"
#include "shell/FileExists.h"
#include "shell/HomePage.h"
#include "shell/KernelPath.h"
#include "shell/ProgramFolder.h"
#include "shell/Settings.h"

using namespace vantrope;

namespace {

// Stands for a display that cannot be used: both ways of showing advice throw, so a caller must
// cope with the exception to get any further.
class ThrowingSink final : public MessageSink {
public:
    void showMessage(const QString&) override { throw std::runtime_error("no display"); }
    void showDetailedMessage(const QString&, const QString&) override {
        throw std::runtime_error("no display");
    }
    void showErrorReport(const QString&) override {}
};

}  // namespace

// The shell's small pieces the wizard stands on: application title, home-page draw, file
// test, paths as the kernel resolves them, settings store, program folder and the spreadsheet
// check.
class TestShellPieces : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // An invalid temporary folder has no usable path, so this is checked before the settings
        // are pointed at it.
        QVERIFY(m_config.isValid());
        // Moves the user's settings into the temporary folder, so the tests neither read nor
        // change the real ones. It must come before a QSettings object is created, because
        // existing objects keep their old path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_config.path());
    }
    void cleanup() {
        // Without this, a value written by one test would still be there when a later one expects
        // the fallback.
        QFile::remove(m_config.filePath(QStringLiteral("Quintrel.conf")));
        // An empty folder drops the override, and ProgramFolder() is the program's own folder
        // again.
        setProgramFolder(QString());
    }

    void appTitleKeepsWholeWords_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        // The limit is 40 characters. A longer name is cut at the last space among its first 41
        // characters, so a word that ends exactly at 40 is kept whole.
        const QString forty = QStringLiteral("Vantrope SQLite Export Wizard for Office");  // 40
        QTest::addRow("short") << QStringLiteral("Vantrope") << QStringLiteral("Vantrope");
        QTest::addRow("exactly 40") << forty << forty;
        QTest::addRow("41st is the last space") << forty + QStringLiteral(" Edition") << forty;
        // The 40th character falls inside "Office", so the cut goes back to the space before it
        // and leaves 37 characters.
        QTest::addRow("several words go")
            << QStringLiteral("Vantrope SQLite Export Wizard for the Office of Tomorrow")
            << QStringLiteral("Vantrope SQLite Export Wizard for the");
        QTest::addRow("trailing spaces") << forty + QStringLiteral("   ") << forty;
        // With no space to cut at, the name is cut hard: 45 letters become 40.
        QTest::addRow("no space at all")
            << QString(45, QLatin1Char('x')) << QString(40, QLatin1Char('x'));
        // The only space is the second character, so the whole long word goes and "A" is left.
        QTest::addRow("one long word after a short one")
            << QStringLiteral("A ") + QString(45, QLatin1Char('y')) << QStringLiteral("A");
        // The 39 letters and the emoji are 40 characters but 41 UTF-16 units. Counting units would
        // put the limit in the middle of the surrogate pair and break the emoji.
        QTest::addRow("characters, not code units")
            << QString(39, QLatin1Char('a')) + QStringLiteral("\U0001F600") + QStringLiteral(" x")
            << QString(39, QLatin1Char('a')) + QStringLiteral("\U0001F600");
    }
    void appTitleKeepsWholeWords() {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QCOMPARE(shortenedAppTitle(name), title);
        // The title is shortened when it is set, so AppTitle() gives back the short form. Calling
        // SetAppTitle() without a name returns to the build's display name, which also clears this
        // row's title for later tests.
        SetAppTitle(name);
        QCOMPARE(AppTitle(), title);
        SetAppTitle();
        QCOMPARE(AppTitle(), QString::fromUtf8(build::kDisplayName));
    }

    void homePageNumberRunsFromOneToHundred_data() {
        QTest::addColumn<double>("r");
        QTest::addColumn<int>("n");
        // The rows agree with one plus the whole part of 100 times r. For r = 0.06 that is 6 + 1 =
        // 7, and for 0.0699999 it is still 7.
        QTest::addRow("zero") << 0.0 << 1;
        QTest::addRow("start of seven") << 0.06 << 7;
        QTest::addRow("end of seven") << 0.0699999 << 7;
        QTest::addRow("eight") << 0.07 << 8;
        QTest::addRow("top") << 0.9999999 << 100;
        // The same sum would give 101 here, so the result is held at 100.
        QTest::addRow("a draw rounded up to one") << 1.0 << 100;
    }
    void homePageNumberRunsFromOneToHundred() {
        QFETCH(double, r);
        QFETCH(int, n);
        QCOMPARE(homePageNumber(r), n);
    }

    void homePageOpensOnlyOnSeven_data() {
        QTest::addColumn<double>("r");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("opens");
        const QString home = QStringLiteral("file:///maker/home.html");
        // 0.065 gives number 7, the one number that opens the page; 0.055 gives 6 and 0.075 gives
        // 8, its neighbours on both sides.
        QTest::addRow("seven") << 0.065 << home << 1;
        QTest::addRow("six") << 0.055 << home << 0;
        QTest::addRow("eight") << 0.075 << home << 0;
        QTest::addRow("seven, but no home page") << 0.065 << QString() << 0;
    }
    void homePageOpensOnlyOnSeven() {
        QFETCH(double, r);
        QFETCH(QString, address);
        QFETCH(int, opens);
        QStringList opened;
        // No real seed is negative, so -1 would show that the draw was never made.
        int seedSeen = -1;
        // A draw has two parts: one supplies the seconds since midnight, the other turns that seed
        // into r. Fixed lambdas make the outcome independent of the clock.
        const HomePageDraw draw{[] { return 3600; },
                                [&](int seed) {
                                    seedSeen = seed;
                                    return r;
                                }};
        RollHomePage([&](const QString& opening) { opened << opening; }, draw, address);
        // The seconds must arrive as the seed unchanged. This holds for the row without an address
        // too, so the draw is made even when there is nothing to open.
        QCOMPARE(seedSeen, 3600);
        QCOMPARE(opened, opens > 0 ? QStringList{address} : QStringList());
    }

    void theBuildNamesNoHomePageUnlessAsked() {
        // The default build: nothing to open, whatever the draw.
        if (!homePageAddress().isEmpty()) {
            QSKIP("this build names a home page");
        }
        int opens = 0;
        // No address is passed, so the build's own is used. The draw of 0.065 would give seven,
        // which leaves the empty address as the reason that nothing opens.
        RollHomePage([&](const QString&) { ++opens; },
                     {[] { return 0; }, [](int) { return 0.065; }});
        QCOMPARE(opens, 0);
    }

    void clockDrawOpensAboutOnceInAHundred() {
        // Every seed of a day, as the clock gives them: about one start in a hundred.
        const HomePageDraw draw = HomePageDraw::fromClock();
        int sevens = 0;
        for (int seconds = 0; seconds < 86400; ++seconds) {
            const double r = draw.draw(seconds);
            // Here 1.0 itself is not allowed, although homePageNumber would accept it.
            QVERIFY(r >= 0.0 && r < 1.0);
            sevens += homePageNumber(r) == kHomePageNumber ? 1 : 0;
        }
        // A hundredth of the 86400 seeds is 864; the bounds leave room for an uneven spread but
        // would catch a draw that hits far too rarely or too often.
        QVERIFY2(sevens > 600 && sevens < 1150, qPrintable(QString::number(sevens)));
        QCOMPARE(draw.draw(42), draw.draw(42));  // one seed, one draw
        const int now = draw.secondsSinceMidnight();
        QVERIFY(now >= 0 && now < 86400);
    }

    void fileExistsOnlyForFiles() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("HAND-M.CUR"));
        // The file stays empty, so existence must not depend on its size.
        QFile(file).open(QIODevice::WriteOnly);
        QVERIFY(FileExists(file));
        QVERIFY(!FileExists(dir.filePath(QStringLiteral("missing.cur"))));
        // A folder exists as a path but is not a file, so it must not count.
        QVERIFY(!FileExists(dir.path()));
        QVERIFY(!FileExists(QString()));
        // A path that goes on below a regular file cannot exist, and asking about it must simply
        // give false.
        QVERIFY(!FileExists(file + QStringLiteral("/below")));
    }

    void pathsResolveAsTheKernelResolvesThem_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("path");  // under the test's folder, which is the current one
        // dir/link points to real/sub, so ".." leads to real. Tidying the text alone would drop
        // "link/.." and give dir/shop.db, the decoy.
        QTest::addRow("up from a link") << "dir/link/../shop.db"
                                        << "real/shop.db";
        QTest::addRow("two up from a link") << "dir/link/../../dir/shop.db"
                                            << "dir/shop.db";
        // Links on the way are followed, but a link in last place keeps its own name: the result
        // is named.db and not real/shop.db, to which it points.
        QTest::addRow("up, then a link named last") << "dir/link/../../named.db"
                                                    << "named.db";
        QTest::addRow("dots and double slashes") << ".//dir/./shop.db"
                                                 << "dir/shop.db";
        // The kernel cannot go through a missing folder. Shortening this to shop.db would name a
        // file that the path as given does not reach, so it stays as it is.
        QTest::addRow("up from a folder that is not there") << "gone/../shop.db"
                                                            << "gone/../shop.db";
        // The slash is kept because dropping it would turn a path that fails for a regular file
        // into one that opens.
        QTest::addRow("a trailing slash asks for a folder") << "dir/shop.db/"
                                                            << "dir/shop.db/";
        QTest::addRow("empty") << ""
                               << "";
    }
    void pathsResolveAsTheKernelResolvesThem() {
        QFETCH(QString, argument);
        QFETCH(QString, path);
        QTemporaryDir scratch;
        // The temporary folder may itself lie behind a link. The expected paths are built on its
        // canonical form, so that they match what the resolver returns.
        const QString root = QDir(scratch.path()).canonicalPath();
        QDir(root).mkpath(QStringLiteral("real/sub"));
        QDir(root).mkpath(QStringLiteral("dir"));
        for (const char* name : {"real/shop.db", "dir/shop.db"}) {
            QFile file(root + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name);  // the real one and the decoy differ
        }
        QVERIFY(
            QFile::link(root + QStringLiteral("/real/sub"), root + QStringLiteral("/dir/link")));
        QVERIFY(QFile::link(root + QStringLiteral("/real/shop.db"),
                            root + QStringLiteral("/named.db")));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root));
        const QString resolved = kernelAbsolutePath(argument);
        // The old folder is restored before the comparisons, since a failed one returns at once
        // and would leave the process in a folder about to be deleted.
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(resolved, path.isEmpty() ? QString() : root + QLatin1Char('/') + path);
        // An absolute path must give the same result from any current folder. The empty row
        // differs here: it becomes the root with a trailing slash, and that slash is kept.
        QCOMPARE(kernelAbsolutePath(root + QLatin1Char('/') + argument),
                 path.isEmpty() ? root + QLatin1Char('/') : resolved);
    }

    void settingsAreWrittenThroughToTheUsersFile() {
        const QString key = QString::fromLatin1(Settings::kDatabasePathKey);
        // A key that was never written gives the caller's fallback, or an empty text when there is
        // none.
        QCOMPARE(Settings::read(key, QStringLiteral("fallback")), QStringLiteral("fallback"));
        QCOMPARE(Settings::read(key), QString());

        const QString spaced = QStringLiteral("/home/a user/My Databases/shop 2.db");
        Settings::write(key, spaced);
        // On disk at once, in the section of the product, without any sync by the caller.
        QSettings onDisk(m_config.filePath(QStringLiteral("Quintrel.conf")), QSettings::IniFormat);
        QCOMPARE(onDisk.value(QStringLiteral("Vantrope/SQLiteDatabase")).toString(), spaced);
        QCOMPARE(Settings::read(key), spaced);

        // An empty value is still a stored value, so the fallback must not replace it.
        Settings::write(key, QString());
        QCOMPARE(Settings::read(key, QStringLiteral("fallback")), QString());
    }

    void programFolderIsTheProgramsUnlessOverridden() {
        QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath());
        setProgramFolder(QStringLiteral("/opt/elsewhere"));
        // programFile joins the name to the overridden folder with a slash.
        QCOMPARE(programFile(QStringLiteral("x/o.cjs")), QStringLiteral("/opt/elsewhere/x/o.cjs"));
    }

    void spreadsheetCheckPassesQuietly() {
        test::RecordingMessageSink sink;
        int exits = 0;
        // When the check finds a program, RequireExcel shows nothing and does not call the ending
        // callback.
        RequireExcel(
            sink, [&] { ++exits; }, [] { return true; });
        QCOMPARE(sink.all, QStringList());
        QCOMPARE(exits, 0);
    }

    void spreadsheetCheckAdvisesAndEnds_data() {
        QTest::addColumn<bool>("checkThrows");
        QTest::addColumn<QByteArray>("setting");  // VANTROPE_SPREADSHEET_APP; empty: unset
        QTest::addColumn<QString>("details");
        const QString install = QStringLiteral(
            "No spreadsheet program was found. Install LibreOffice Calc or Gnumeric (the Debian "
            "packages libreoffice-calc and gnumeric), or name a program in "
            "VANTROPE_SPREADSHEET_APP.");
        QTest::addRow("no program") << false << QByteArray() << install;
        // An exception from the check counts as finding no program and leads to the same advice.
        QTest::addRow("the check itself fails") << true << QByteArray() << install;
        // The setting may carry arguments. The advice names just the program, so "--calc" does not
        // appear in it.
        QTest::addRow("the program named is missing")
            << false << QByteArray("/nonexistent/spreadsheet --calc")
            << QStringLiteral(
                   "VANTROPE_SPREADSHEET_APP names the program "
                   "\"/nonexistent/spreadsheet\", which was not found or cannot be "
                   "run.");
    }
    void spreadsheetCheckAdvisesAndEnds() {
        QFETCH(bool, checkThrows);
        QFETCH(QByteArray, setting);
        QFETCH(QString, details);
        const QByteArray before = qgetenv("VANTROPE_SPREADSHEET_APP");
        // qgetenv gives an empty value both for an unset variable and for one set to nothing, so
        // this flag is needed to restore the right state.
        const bool wasSet = qEnvironmentVariableIsSet("VANTROPE_SPREADSHEET_APP");
        // A failed QCOMPARE leaves the function at once; the guard restores the variable on that
        // path too.
        const auto restore = qScopeGuard([&] {
            if (wasSet) {
                qputenv("VANTROPE_SPREADSHEET_APP", before);
            } else {
                qunsetenv("VANTROPE_SPREADSHEET_APP");
            }
        });
        if (setting.isEmpty()) {
            qunsetenv("VANTROPE_SPREADSHEET_APP");
        } else {
            qputenv("VANTROPE_SPREADSHEET_APP", setting);
        }
        test::RecordingMessageSink sink;
        QStringList order;
        RequireExcel(
            sink, [&] { order << QStringLiteral("end after %1 messages").arg(sink.all.size()); },
            [&]() -> bool {
                if (checkThrows) {
                    throw std::runtime_error("broken");
                }
                return false;
            });
        // The text is compared whole, including its CR LF line ends, so any change of wording has
        // to be made here too.
        QCOMPARE(sink.messages,
                 QStringList{QStringLiteral(
                     "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
                     "1. Please make sure Excel is installed on this computer.\r\n\r\n"
                     "2. Please open Excel normally and make sure a blank spreadsheet opens "
                     "immediately without any interrupting window (such as an Excel file "
                     "recovery window).\r\n\r\n"
                     "3. Please make sure that when you double-click on a XLS or XLSX file that "
                     "Excel opens normally without any interrupting messages.\r\n\r\n"
                     "4. All versions of Excel are supported by this software except for the "
                     "rare Excel Starter and Student editions.")});
        QCOMPARE(sink.details, QStringList{details});
        QCOMPARE(order, QStringList{QStringLiteral("end after 1 messages")});
    }

    void spreadsheetAdviceThatCannotShowStillEnds() {
        ThrowingSink sink;
        int exits = 0;
        // The exception from the sink must neither escape nor keep the ending callback from
        // running, exactly once.
        RequireExcel(
            sink, [&] { ++exits; }, [] { return false; });
        QCOMPARE(exits, 1);
    }

private:
    // One folder serves all tests of the run; cleanup empties it of settings in between.
    QTemporaryDir m_config;
};

// A QCoreApplication is enough here: applicationDirPath needs one, but no test needs a display.
QTEST_GUILESS_MAIN(TestShellPieces)
#include "TestShellPieces.moc"
