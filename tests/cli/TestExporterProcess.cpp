#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "AccessList.h"
#include "DatabaseGuard.h"
#include "ReadOnlyDatabase.h"
#include "SqliteFixture.h"
#include "TestPaths.h"
#include "WorkbookReader.h"

using namespace vantrope::test;

namespace {

// The code stays -1 and both texts stay empty when the program did not start, did not finish in
// time or was ended by a signal. The tests expect 0, 2 or 3, so such a run cannot pass for one of
// those.
struct Outcome {
    int code = -1;
    QString out;
    QString err;
};

// The shell and Python scripts below get this path as an argument too, so the tests of this class
// all run the same binary.
QString exporterPath() {
    return QString::fromUtf8(kBinDir) + QStringLiteral("/vantrope-export");
}

// Blocks until the program has ended. A caller that needs its own environment or child modifier
// passes a process prepared with them but not yet started; it can still ask that process for
// error() afterwards. A run ended by a signal comes back as code -1, so the signal tests use this
// function only for their undisturbed runs.
Outcome runExporter(const QStringList& args, QProcess* preparedProcess = nullptr) {
    QProcess local;
    QProcess& process = preparedProcess ? *preparedProcess : local;
    process.start(exporterPath(), args);
    Outcome outcome;
    // The limit is five minutes. The exit status is checked before the exit code is read, because
    // after a crash exitCode() is not a code that the program chose.
    if (!process.waitForFinished(300'000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning("vantrope-export did not finish: %s", qPrintable(process.errorString()));
        return outcome;
    }
    outcome.code = process.exitCode();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// Whether bytes end as a whole zip container ends: with its end record, right after the
// central directory that the record points to.
bool isCompleteZip(const QByteArray& bytes) {
    // 22 bytes is the size of an end record without an archive comment, so the record must start
    // exactly there. Shorter contents are refused before anything is read: "the older workbook"
    // has 18 bytes, which makes end -4.
    const qsizetype end = bytes.size() - 22;
    if (end < 0 || !bytes.mid(end).startsWith(QByteArray("PK\x05\x06", 4))) {
        return false;
    }
    // Reads through qFromLittleEndian, since the zip fields are little-endian and may lie at an
    // odd address.
    const auto u32 = [&](qsizetype at) {
        return qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    // The field at 16 is the offset of the central directory and the one at 12 its size. A
    // directory of 300 bytes at offset 5000 needs its end record at 5300, in a file of 5322 bytes.
    // Bytes in front of the zip that its offsets do not count make the sum too small, so the
    // caller must cut such a prefix off first. The sum is taken in 64 bits so that it cannot wrap.
    return qint64(u32(end + 16)) + qint64(u32(end + 12)) == end;
}

// What a cell must hold for a real of the database: a number cell holding exactly that double
// for zero and the magnitudes the spreadsheet keeps, else the text of its shortest digits.
QString checkRealCell(double value, const QJsonValue& cell) {
    // Like checkTextCell, it returns an empty string when the cell is right and otherwise a phrase
    // for what was expected, which compareSheet puts into its message.
    const double magnitude = std::fabs(value);
    // The lower bound is the smallest normal double. A subnormal such as 1e-310 and a value such
    // as 1e308 both fall outside the range and must come as text.
    if (magnitude == 0.0 ||
        (magnitude >= 2.2250738585072014E-308 && magnitude <= 9.99999999999999E+307)) {
        const double read = cell.toDouble();
        const bool same = value == 0.0 ? read == 0.0 : std::memcmp(&read, &value, sizeof read) == 0;
        return cell.isDouble() && same ? QString()
                                       : QStringLiteral("the number %1").arg(value, 0, 'g', 17);
    }
    if (!cell.isString()) {
        return QStringLiteral("a text cell");
    }
    // Only the value read back counts, not the spelling: "1e308" and "1e+308" are equally good for
    // the same double. Text that does not parse leaves ok false and fails.
    bool ok = false;
    const double read = cell.toString().toDouble(&ok);
    return ok && read == value ? QString() : QStringLiteral("a text that reads back exactly");
}

// The moment of an ISO date or date-time text that a cell shows as a date, or an invalid one.
QDateTime dateTextMoment(const QString& text) {
    // The time is optional, and so are its seconds; a fraction of one to three digits may only
    // follow seconds. Groups that did not take part are captured as empty strings, which toInt()
    // turns into 0, so "2018-03-14" means midnight of that day. A text with a zone or with four
    // fraction digits does not match and counts as plain text.
    static const QRegularExpression shape(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?$"));
    const QRegularExpressionMatch match = shape.match(text);
    if (!match.hasMatch()) {
        return {};
    }
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(),
                     match.captured(3).toInt());
    // Pads on the right, because the digits are a fraction of a second: "5" becomes "500" ms and
    // "05" becomes "050", which is 50 ms. Without a fraction it gives "000".
    const QString fraction = match.captured(7).leftJustified(3, QLatin1Char('0'));
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt(), fraction.toInt());
    // The shape alone lets through 2019-02-30 or 25:00, which QDate and QTime reject. Dates before
    // 1 March 1900 are turned away as well, so the caller then expects the cell to hold the text
    // itself.
    if (!date.isValid() || !time.isValid() || date < QDate(1900, 3, 1)) {
        return {};
    }
    // UTC has no clock changes, so an hour that local time skips in spring still gives a valid
    // moment.
    return QDateTime(date, time, Qt::UTC);
}

// A text of the database: a number cell when it is the plain decimal form of a number of at
// most 15 significant digits, a date cell at its moment when it is an ISO date or date-time,
// else exactly that text.
QString checkTextCell(const QString& text, const QJsonValue& cell) {
    // An empty text is expected to look just like NULL in the sheet. Integers come through here
    // too, as their decimal digits, so one set of rules decides for both when a number cell is
    // right. The number rule is tried before the date rule.
    if (text.isEmpty()) {
        return cell.isNull() ? QString() : QStringLiteral("an empty cell");
    }
    // Matches only the form that a number would be written back in: "1.5" and "-12" match, while
    // "007", "1.50", "+3" and "1e5" do not and stay text.
    static const QRegularExpression plainDecimal(
        QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]*[1-9])?$"));
    // Counts significant digits by dropping the sign, the point and the leading zeros: "-0.0012"
    // becomes "00012" and then "12", two digits. The size test keeps the last zero of "0".
    // Trailing zeros of an integer do count, so 1000000000000000 has 16 digits and is expected as
    // text.
    QString digits = text;
    digits.remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    while (digits.startsWith(QLatin1Char('0')) && digits.size() > 1) {
        digits.remove(0, 1);
    }
    // "-0" fits the pattern but must stay text, since as a number it would be shown without its
    // sign. The limit of 15 digits is what a double holds exactly in decimal; "9007199254740993"
    // with 16 is past it.
    if (plainDecimal.match(text).hasMatch() && text != QLatin1String("-0") && digits.size() <= 15) {
        return cell.isDouble() && cell.toDouble() == text.toDouble()
                   ? QString()
                   : QStringLiteral("the number %1").arg(text);
    }
    if (const QDateTime moment = dateTextMoment(text); moment.isValid()) {
        // The reader's text carries no zone and is parsed as local time. Only its date and time
        // are taken over and set as UTC, so both sides of the comparison are on the same scale.
        const QDateTime read = QDateTime::fromString(
            cell.toObject().value(QStringLiteral("datetime")).toString(), Qt::ISODateWithMs);
        return QDateTime(read.date(), read.time(), Qt::UTC) == moment
                   ? QString()
                   : QStringLiteral("the date %1").arg(text);
    }
    return cell.isString() && cell.toString() == text ? QString()
                                                      : QStringLiteral("the text \"%1\"").arg(text);
}

// Builds a date cell in the form that the reader gives it. Comparing a row with it checks the
// number format as well as the moment, while checkTextCell looks at the moment only.
QJsonObject dateCell(const char* moment, const char* format) {
    return {{QStringLiteral("datetime"), QString::fromUtf8(moment)},
            {QStringLiteral("format"), QString::fromUtf8(format)}};
}

// Looks for the words anywhere in the declared type, in either case, so "longblob" counts and
// plain "VARBINARY" does not. SQLite gives a null pointer for a column that is an expression, as
// in a view; it is treated as an empty declaration and so is not long binary.
bool isLongBinaryDeclaration(const char* declared) {
    const QString type = QString::fromUtf8(declared ? declared : "").toUpper();
    return type.contains(QLatin1String("BLOB")) || type.contains(QLatin1String("LONGVARBINARY")) ||
           type.contains(QLatin1String("IMAGE"));
}

// For failure messages only. Strings are put in quotes so that the text "7" can be told from the
// number 7.
QString cellText(const QJsonValue& cell) {
    if (cell.isObject()) {
        return cell.toObject().value(QStringLiteral("datetime")).toString();
    }
    return cell.isString() ? QLatin1Char('"') + cell.toString() + QLatin1Char('"')
                           : cell.toVariant().toString();
}

// The tables in listing order: tables in schema order, then views, without names whose fourth
// character is "$".
QStringList listedTables(sqlite3* db) {
    // A statement that could not be prepared stays null. Stepping it then returns an error, the
    // loop does not run and the list is empty, which compareWorkbook reports.
    QStringList names;
    sqlite3_stmt* statement = nullptr;
    // The comparison type = 'view' is 0 for a table and 1 for a view, so tables come first, each
    // group in the order of its schema rows. SQLite's own tables, such as sqlite_sequence, are not
    // filtered out and would need a sheet too.
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                       "ORDER BY type = 'view', rowid",
                       -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        // The size is tested first because at(3) needs four characters. "abc$x" is left out; "ab$"
        // is too short to be and is kept.
        if (name.size() < 4 || name.at(3) != QLatin1Char('$')) {
            names << name;
        }
    }
    sqlite3_finalize(statement);
    return names;
}

// Compares one sheet with its table, cell by cell; returns the first difference.
QString compareSheet(sqlite3* db, const QString& table, const QJsonArray& rows) {
    // Inside a quoted SQL name a quote is written twice. The table say "hi" is queried as "say
    // ""hi""".
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QByteArray query = "SELECT * FROM \"" + quoted.toUtf8() + '"';
    sqlite3_stmt* statement = nullptr;
    // SQLite leaves the statement null on failure, so this early return has nothing to finalize.
    // The error takes the place of a difference and fails the comparison.
    if (sqlite3_prepare_v2(db, query.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        return QStringLiteral("%1: %2").arg(table, QString::fromUtf8(sqlite3_errmsg(db)));
    }
    const int columns = sqlite3_column_count(statement);
    const auto cellAt = [&](int row, int column) {
        return rows.at(row).toArray().at(column);  // beyond the read cells: empty
    };
    QString difference;
    // The headers come first, so a table without rows is still checked. The loops of this function
    // stop as soon as difference is filled, and it therefore holds the first mismatch.
    for (int k = 0; k < columns && difference.isEmpty(); ++k) {
        const QJsonValue header = cellAt(0, k);
        if (header.toString() != QString::fromUtf8(sqlite3_column_name(statement, k))) {
            difference = QStringLiteral("header %1 is %2").arg(k + 1).arg(cellText(header));
        }
    }
    // Index 0 of the sheet is the header, so the count goes up before the first record is
    // compared. Messages add one more to give the row as a spreadsheet numbers it: the first
    // record is reported as row 2.
    int row = 0;
    while (difference.isEmpty() && sqlite3_step(statement) == SQLITE_ROW) {
        ++row;
        for (int k = 0; k < columns && difference.isEmpty(); ++k) {
            const QJsonValue cell = cellAt(row, k);
            QString problem;
            // Goes by the storage class of this one value, not by the column's type, because
            // SQLite lets one column hold integers, texts and blobs side by side.
            switch (sqlite3_column_type(statement, k)) {
                case SQLITE_NULL:
                    problem = cell.isNull() ? QString() : QStringLiteral("an empty cell");
                    break;
                case SQLITE_INTEGER: {
                    // 9007199254740993 is 2^53 + 1, which a double would round to ...992. Through
                    // the text rule its 16 digits make it a text cell, while -17 becomes a number
                    // cell.
                    const qint64 integer = sqlite3_column_int64(statement, k);
                    problem = checkTextCell(QString::number(integer), cell);
                    break;
                }
                case SQLITE_FLOAT:
                    problem = checkRealCell(sqlite3_column_double(statement, k), cell);
                    break;
                case SQLITE_TEXT:
                    // The length is passed along so that a text with a zero byte inside is
                    // compared whole and not cut at that byte.
                    problem = checkTextCell(
                        QString::fromUtf8(
                            reinterpret_cast<const char*>(sqlite3_column_text(statement, k)),
                            sqlite3_column_bytes(statement, k)),
                        cell);
                    break;
                case SQLITE_BLOB: {
                    // SQLite may give a null pointer for an empty blob; with length 0 that makes
                    // an empty array, whose expected text is X''. The text takes 3 characters and
                    // 2 for each byte, so 16382 bytes give 32767 and still fit, while 16383 give
                    // 32769 and call for the placeholder.
                    const QByteArray bytes(
                        static_cast<const char*>(sqlite3_column_blob(statement, k)),
                        sqlite3_column_bytes(statement, k));
                    // The placeholder in a long-binary column and where the text would
                    // not fit in a cell.
                    const QString expected =
                        isLongBinaryDeclaration(sqlite3_column_decltype(statement, k)) ||
                                3 + 2 * bytes.size() > 32767
                            ? QStringLiteral("{BINARY DATA}")
                            : QStringLiteral("X'") + QString::fromLatin1(bytes.toHex().toUpper()) +
                                  QLatin1Char('\'');
                    problem = cell.toString() == expected ? QString() : expected;
                    break;
                }
            }
            if (!problem.isEmpty()) {
                difference = QStringLiteral("row %1, column %2 (%3) holds %4, expected %5")
                                 .arg(row + 1)
                                 .arg(k + 1)
                                 .arg(QString::fromUtf8(sqlite3_column_name(statement, k)),
                                      cellText(cell), problem);
            }
        }
    }
    // A mismatch only ends the loops and does not return, so this line is reached after every
    // successful prepare. A statement left open would keep sqlite3_close from closing the
    // database.
    sqlite3_finalize(statement);
    // A sheet ends at its last filled row; rows past it must be empty ones.
    for (int extra = row + 1; extra < rows.size() && difference.isEmpty(); ++extra) {
        for (const QJsonValue& cell : rows.at(extra).toArray()) {
            if (!cell.isNull()) {
                difference = QStringLiteral("row %1 has no record but holds %2")
                                 .arg(extra + 1)
                                 .arg(cellText(cell));
                break;
            }
        }
    }
    return difference.isEmpty() ? QString() : table + QStringLiteral(": ") + difference;
}

// Checks the whole workbook against the database: tabs from the last listed table back to the
// first, every header, every cell. sheetNames: the expected names in listing order (derived
// from the table names when empty).
void compareWorkbook(const QString& databasePath, const QJsonObject& book,
                     QStringList sheetNames = {}) {
    // The check macros return from this function, not from the test that called it. A failure here
    // still fails the test, but the lines after the call run.
    sqlite3* db = nullptr;
    // Opened read-only and without the flag to create, so the comparison cannot write to the
    // database, and a missing file is an error instead of a new empty database.
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READONLY,
                             nullptr),
             SQLITE_OK);
    const QStringList tables = listedTables(db);
    QVERIFY(!tables.isEmpty());
    // Derived names only have their square brackets removed. How longer names are shortened or
    // made distinct is not worked out here, so a name above 31 characters fails at once; a test
    // with such tables must hand in sheetNames.
    if (sheetNames.isEmpty()) {
        for (QString name : tables) {
            name.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
            QVERIFY2(name.size() <= 31, qPrintable(name));
            sheetNames << name;
        }
    }
    QStringList tabs = sheetNames;
    // For tables listed as A, B, C the tabs must be C, B, A.
    std::reverse(tabs.begin(), tabs.end());
    QCOMPARE(sheetNamesOf(book), tabs);
    // Index 0 is the leftmost tab, which holds the table listed last.
    QCOMPARE(book.value(QStringLiteral("active")).toInt(), 0);
    for (qsizetype i = 0; i < tables.size(); ++i) {
        // Turns a listing position into a tab position: with three tables, the first (i = 0) lies
        // on sheet 2 and the last (i = 2) on sheet 0.
        const QString difference =
            compareSheet(db, tables.at(i), sheetRowsOf(book, int(tables.size() - 1 - i)));
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
    sqlite3_close(db);
}

// small.db3 in dir: table t with the one value 1; "" when it could not be made.
QString makeOneCellDatabase(const QTemporaryDir& dir) {
    // The file lives as long as the caller's dir. Its name matters beyond this function:
    // pipeWithoutReaderEndsOnSignal expects "small.db3" in its listing of the folder.
    const QString database = dir.filePath(QStringLiteral("small.db3"));
    return createDatabase(database, QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES (1);"))
               ? database
               : QString();
}

// A child started from here ignores none of the signals that end a program, whatever this
// process was started with: they reach it as from a terminal. It dumps no core.
void endsByItsSignalsAsFromATerminal(QProcess& process) {
    // The modifier runs in the child after the fork and before the program is loaded, so it must
    // be set before start() and does not touch the test's own signals.
    process.setChildProcessModifier([] {
        // An ignored signal stays ignored across exec. A test run started in the background or
        // under nohup would otherwise pass that on, and the program might never be ended by the
        // signal sent to it.
        for (const int s : {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGXFSZ}) {
            ::signal(s, SIG_DFL);
        }
        // SIGQUIT and SIGXFSZ dump core by default. A limit of zero keeps a core file from being
        // written where a test lists what was left over.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
}

// A thread of a running process: its name and whether it holds back signal (blocks it).
struct ThreadSignalMask {
    qint64 id = 0;
    QString name;
    bool holds = false;
};

// The threads of pid as they are now; those gone while they were read are left out.
QList<ThreadSignalMask> threadsOf(qint64 pid, int signal) {
    QList<ThreadSignalMask> threads;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& id : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks + QLatin1Char('/') + id + QStringLiteral("/comm"));
        QFile status(tasks + QLatin1Char('/') + id + QStringLiteral("/status"));
        if (!name.open(QIODevice::ReadOnly) || !status.open(QIODevice::ReadOnly)) {
            continue;
        }
        ThreadSignalMask thread{id.toLongLong(), QString::fromUtf8(name.readAll()).trimmed()};
        const QString blocked = QString::fromLatin1(status.readAll())
                                    .section(QStringLiteral("SigBlk:"), 1)
                                    .section(QLatin1Char('\n'), 0, 0)
                                    .trimmed();
        if (blocked.isEmpty()) {
            continue;
        }
        thread.holds = (blocked.toULongLong(nullptr, 16) >> (signal - 1) & 1) != 0;
        threads << thread;
    }
    return threads;
}

// What became of a signal meant for a run once one of its threads had a given name.
struct SignalAtThread {
    bool sent = false;  // the thread was seen before the run ended, and the signal went
    QString takenBy;    // the name of a thread, other than the main one, that did not hold it
};

// Sends the running process the signal as soon as one of its threads is named threadName,
// noting whether every thread but the main one then held the signal back.
SignalAtThread signalOnceThreadRuns(QProcess& process, const QString& threadName, int signal) {
    const qint64 pid = process.processId();
    const auto isNamed = [&threadName](const ThreadSignalMask& thread) {
        return thread.name == threadName;
    };
    QList<ThreadSignalMask> threads;
    while (process.state() == QProcess::Running &&
           std::none_of(threads.cbegin(), threads.cend(), isNamed)) {
        threads = threadsOf(pid, signal);
        if (std::none_of(threads.cbegin(), threads.cend(), isNamed)) {
            process.waitForFinished(1);
        }
    }
    SignalAtThread result;
    result.sent = std::any_of(threads.cbegin(), threads.cend(), isNamed);
    if (!result.sent) {
        return result;
    }
    ::kill(pid_t(pid), signal);
    for (const ThreadSignalMask& thread : threads) {
        if (thread.id != pid && !thread.holds) {
            result.takenBy = thread.name;
        }
    }
    return result;
}

// What a test's output file holds before the run.
bool putOlderWorkbook(const QString& path) {
    QFile old(path);
    return old.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           old.write("the older workbook") == 18;
}

// Starts the exporter with args and sends it the signal the first time an event of mask in
// folder names a file that `named` takes; false when no such event came within a minute.
bool signalAtFirstEvent(QProcess& process, const QStringList& args, const QString& folder,
                        std::uint32_t mask, const std::function<bool(const QByteArray&)>& named,
                        int signal) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0) {
        return false;
    }
    const auto closeWatch = qScopeGuard([watch] { ::close(watch); });
    if (::inotify_add_watch(watch, QFile::encodeName(folder).constData(), mask) < 0) {
        return false;
    }
    endsByItsSignalsAsFromATerminal(process);
    process.start(exporterPath(), args);
    if (!process.waitForStarted()) {
        return false;
    }
    alignas(inotify_event) char buffer[4096];
    pollfd ready{watch, POLLIN, 0};
    while (::poll(&ready, 1, 60'000) == 1) {
        const ssize_t size = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && named(QByteArray(event->name))) {
                ::kill(pid_t(process.processId()), signal);
                return true;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return false;
}

}  // namespace

// The built program, run as a user runs it, its workbook read back by an independent reader.
class TestExporterProcess : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the other tests and skips them all if it fails, so a missing build
    // shows up once, with the path, and not as a failure in each test.
    void initTestCase() {
        QVERIFY2(QFileInfo(exporterPath()).isExecutable(), qPrintable(exporterPath()));
    }

    void exportsEveryValueOfAMixedDatabase() {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("mixed.db3"));
        QVERIFY(createDatabase(database,
                               QString::fromUtf8(fileBytes(QString::fromUtf8(kTestDataDir) +
                                                           QStringLiteral("/cli/mixed.sql")))));
        const DatabaseGuard guard(database);
        const QByteArray before = fileBytes(database);
        const QString output = dir.filePath(QStringLiteral("mixed.xlsx"));

        const Outcome outcome = runExporter({QStringLiteral("-o"), output, database});
        QCOMPARE(outcome.err,
                 QStringLiteral("Done.\nThe workbook was written to \"%1\".\n").arg(output));
        QCOMPARE(outcome.code, 0);
        QCOMPARE(fileBytes(database), before);
        VERIFY_DATABASE_UNCHANGED(guard);

        const QJsonObject book = readWorkbook(output);
        compareWorkbook(database, book,
                        {"people", "empty_table", "customer_loyalty_programme_mem",
                         "customer_loyalty_programme_mem1", "Archived Orders 2019", "say \"hi\"",
                         "pictures", "people_with_balance"});

        // A few cells spelled out, so that the comparison itself is checked. Rows come in
        // rowid order.
        const QJsonArray people = sheetRowsOf(book, 7);
        QCOMPARE(people.at(0).toArray(),
                 QJsonArray({"id", "name", "code", "balance", "joined", "note", "photo"}));
        QCOMPARE(
            people.at(1).toArray(),
            QJsonArray({-6, QJsonValue(), 0, 1e21,
                        dateCell("2020-12-31T00:00:00.000", "yyyy-mm-dd"), -17, "{BINARY DATA}"}));
        QCOMPARE(people.at(2).toArray().at(5), QJsonValue("9007199254740993"));
        QCOMPARE(people.at(3).toArray(),
                 QJsonArray({1, "Zoë Müller", "007", 12.5,
                             dateCell("2018-03-14T00:00:00.000", "yyyy-mm-dd"), QJsonValue(),
                             "{BINARY DATA}"}));
        QCOMPARE(people.at(5).toArray().at(5), QJsonValue("X'00FF10'"));
        QCOMPARE(people.at(6).toArray().at(3), QJsonValue(0.30000000000000004));
        QCOMPARE(people.at(7).toArray().at(1), QJsonValue());
        QCOMPARE(people.at(7).toArray().at(2), QJsonValue("-0"));
        QCOMPARE(people.at(7).toArray().at(3), QJsonValue(1e-7));
        QCOMPARE(sheetRowsOf(book, 6), QJsonArray({QJsonValue(QJsonArray({"a", "b", "c"}))}));
    }

    void exportsSharedDatabases_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sqlFile");  // empty: the file is one of the shared databases
        QTest::addRow("chinook") << QStringLiteral("chinook.sqlite") << QString();
        QTest::addRow("northwind") << QStringLiteral("northwind.db") << QString();
        QTest::addRow("generated trading database")
            << QStringLiteral("trading.db") << QStringLiteral("trading.sql");
    }

    // Real databases written by others, and one of ours laid out as they are, read in place
    // from a read-only folder: they must stay exactly as they were.
    void exportsSharedDatabases() {
        QFETCH(QString, file);
        QFETCH(QString, sqlFile);
        // Lives to the end of the test, so that the generated database is still there for both
        // runs and for the comparison. It stays empty for the databases that are read in place.
        std::optional<ReadOnlyDatabase> generated;
        QString database = QString::fromUtf8(kSharedDataDir) + QLatin1Char('/') + file;
        if (!sqlFile.isEmpty()) {
            database = generated.emplace(sqlFile, file).path();
            QVERIFY(!database.isEmpty());
        } else if (!QFileInfo::exists(database)) {
            QSKIP(qPrintable(QStringLiteral("%1 is not there (no shared data beside the "
                                            "checkout); the generated database stands in for it")
                                 .arg(database)));
        }
        // Bytes, guard and time are taken before the listing run, so the checks below cover --list
        // as well as the export.
        const QByteArray before = fileBytes(database);
        const DatabaseGuard guard(database);
        const QDateTime modified = QFileInfo(database).lastModified();
        QTemporaryDir dir;
        const QString output = dir.filePath(QStringLiteral("shared.xlsx"));

        const Outcome listing = runExporter({QStringLiteral("--list"), database});
        QCOMPARE(listing.code, 0);
        const Outcome outcome =
            runExporter({QStringLiteral("-q"), QStringLiteral("-o"), output, database});
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);

        QCOMPARE(fileBytes(database), before);
        QCOMPARE(QFileInfo(database).lastModified(), modified);
        VERIFY_DATABASE_UNCHANGED(guard);
        // These are the side files that SQLite puts next to a database for its journal and its
        // write-ahead log. Even a reader can create the last two when the database is in WAL mode.
        for (const char* suffix : {"-journal", "-wal", "-shm"}) {
            QVERIFY2(!QFileInfo::exists(database + QLatin1String(suffix)), suffix);
        }

        const QJsonObject book = readWorkbook(output);
        QStringList listed = listing.out.split(QLatin1Char('\n'));
        // Splitting text that ends in a newline leaves an empty last piece. Taking it off both
        // proves that the last line was finished and leaves one entry for each table.
        QCOMPARE(listed.takeLast(), QString());
        QStringList tabs = listed;
        std::reverse(tabs.begin(), tabs.end());
        QCOMPARE(sheetNamesOf(book).size(), tabs.size());
        compareWorkbook(database, book);
    }

    void replacesAnExistingFileWhole() {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("small.db3"));
        QVERIFY(createDatabase(
            database, QStringLiteral("CREATE TABLE t (a); INSERT INTO t VALUES ('new');")));
        const DatabaseGuard guard(database);
        // The output gets a folder of its own, so the listing at the end can demand exactly one
        // file without the database getting in the way.
        QDir(dir.path()).mkdir(QStringLiteral("out"));
        const QString output = dir.filePath(QStringLiteral("out/book.xlsx"));
        QFile old(output);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file that is not a workbook at all");
        old.close();

        const Outcome outcome = runExporter({QStringLiteral("-o"), output, database});
        QCOMPARE(outcome.err,
                 QStringLiteral("Done.\nThe workbook was written to \"%1\".\n").arg(output));
        QCOMPARE(outcome.code, 0);
        QCOMPARE(sheetRowsOf(readWorkbook(output), 0),
                 QJsonArray({QJsonArray({"a"}), QJsonArray({"new"})}));
        // Hidden files are listed too, so a temporary file left beside the workbook would be seen.
        QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("book.xlsx")});
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // /dev/stdout leads through a link of /proc that only the kernel can follow: the workbook
    // goes down the pipe the program was given.
    void writesToStandardOutput() {
        QTemporaryDir dir;
        const QString database = makeOneCellDatabase(dir);
        QVERIFY(!database.isEmpty());
        const DatabaseGuard guard(database);
        // The process is run directly because runExporter decodes standard output as UTF-8, which
        // would spoil the bytes of a zip file. Standard output is a pipe, so the exporter has to
        // write the workbook without seeking back.
        QProcess process;
        process.start(exporterPath(), {QStringLiteral("-q"), QStringLiteral("-o"),
                                       QStringLiteral("/dev/stdout"), database});
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.readAllStandardError(), QByteArray());
        QCOMPARE(process.exitCode(), 0);
        const QString copy = dir.filePath(QStringLiteral("piped.xlsx"));
        QFile file(copy);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(process.readAllStandardOutput());
        file.close();
        QCOMPARE(sheetRowsOf(readWorkbook(copy), 0),
                 QJsonArray({QJsonArray({"a"}), QJsonArray({1})}));
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // A folder the exporter may not write in, or a file it may not write: said before anything
    // is read (exit 2, no export), and the old file stays.
    void unwritableTargetKeepsTheOldFile_data() {
        QTest::addColumn<QString>("name");  // in the locked folder
        QTest::addColumn<int>("mode");      // of the older file there; 0: none
        QTest::addRow("a file it may not write") << "book.xlsx" << 0644;
        // Being allowed to write the file itself does not help: the folder is closed to new files,
        // and the run is expected to be refused just as in the other rows.
        QTest::addRow("a file it may write") << "book.xlsx" << 0666;
        QTest::addRow("a new file") << "new.xlsx" << 0;
    }

    void unwritableTargetKeepsTheOldFile() {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString database = makeOneCellDatabase(dir);
        QVERIFY(!database.isEmpty());
        const DatabaseGuard guard(database);
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QDir(dir.path()).mkdir(QStringLiteral("locked"));
        const QString old = folder + QStringLiteral("/book.xlsx");
        QFile oldFile(old);
        QVERIFY(oldFile.open(QIODevice::WriteOnly));
        oldFile.write("the older file");
        oldFile.close();
        // chmod sets the mode whatever the umask is. For the row without an older target,
        // book.xlsx is still made, with 0644, and serves as the neighbour that must not change.
        QCOMPARE(::chmod(QFile::encodeName(old).constData(), mode_t(mode == 0 ? 0644 : mode)), 0);
        const auto readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                              QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(folder, readOnly));
        // QTemporaryDir makes its folder for its owner only. It is opened for reading and passing
        // through, as is the database, so that the program run as nobody fails at the locked
        // folder and not on its way there.
        QVERIFY(QFile::setPermissions(dir.path(), readOnly | QFile::WriteOwner));
        QVERIFY(QFile::setPermissions(database,
                                      QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QString output = folder + QLatin1Char('/') + name;

        QProcess process;
        if (geteuid() == 0) {
            // Permissions do not bind root: run as nobody.
            process.setChildProcessModifier([] {
                // The order matters: once the user id is given up, the process may no longer
                // change its groups. _exit is used because this is a forked copy of the test,
                // whose exit handlers must not run twice. 120 is none of the codes expected of the
                // exporter and is recognised below.
                if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
                    _exit(120);
                }
            });
        }
        const Outcome outcome = runExporter({QStringLiteral("-o"), output, database}, &process);
        // Given back before any check that could leave the function, since QTemporaryDir cannot
        // delete files in a folder it may not write to.
        QFile::setPermissions(folder, readOnly | QFile::WriteOwner);
        // The user nobody may have no access to the build folder. runExporter then returns code
        // -1, which would look like a failure of the exporter, so this is asked first.
        if (process.error() == QProcess::FailedToStart) {
            QSKIP("the program cannot be run without root's rights from this folder");
        }
        QVERIFY2(outcome.code != 120, "could not drop privileges");
        QCOMPARE(outcome.err, QStringLiteral("vantrope-export: Could not write to \"%1\": "
                                             "Permission denied\n")
                                  .arg(output));
        QCOMPARE(outcome.code, 2);
        QCOMPARE(fileBytes(old), QByteArray("the older file"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("book.xlsx")});
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // Another user (nobody) writes into a folder open to all: what that user may not write to
    // is refused as writing into it would be, a link does not lend root's rights, and a file
    // replaced keeps its mode but for a group it cannot keep; a file whose access list could
    // then not be kept is refused rather than widened.
    void secondUserInASharedFolder_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("mode");  // of the target afterwards; 0: unchanged

        QTest::addRow("root's file") << "theirs.xlsx" << 2 << "Permission denied" << 0;
        QTest::addRow("a link to root's private file")
            << "link.xlsx" << 2 << "Permission denied" << 0;
        // The file was 0666 and of root's group. The new file belongs to nobody, who cannot give
        // it that group, so the group's rights are dropped and 0606 is left.
        QTest::addRow("root's file open to all") << "open.xlsx" << 0 << "" << 0606;
        // The umask of 022 set in the child takes the write bits of group and others from 0666.
        QTest::addRow("a new file") << "new.xlsx" << 0 << "" << 0644;
        // Code 3, not 2: the export had begun when the access list turned out to be impossible to
        // keep.
        QTest::addRow("its own file of root's group, with an access list")
            << "listed.xlsx" << 3 << "could not keep its access list" << 0;
    }

    void secondUserInASharedFolder() {
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(int, mode);
        if (geteuid() != 0) {
            QSKIP("only root can make the files of another user");
        }
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString database = makeOneCellDatabase(dir);
        QVERIFY(!database.isEmpty());
        const DatabaseGuard guard(database);
        const QString shared = dir.filePath(QStringLiteral("shared"));
        const QString secret = dir.filePath(QStringLiteral("private/secret"));
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("private"))));
        // Open to all and without the sticky bit, so the system itself would let nobody replace
        // root's files here. The refusal of theirs.xlsx therefore has to come from the exporter.
        QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
        QCOMPARE(
            ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("private"))).constData(), 0755),
            0);
        const QByteArray old = "root's own bytes";
        for (const auto& [name, fileMode] :
             {std::pair{secret, 0600}, std::pair{shared + QStringLiteral("/theirs.xlsx"), 0644},
              std::pair{shared + QStringLiteral("/open.xlsx"), 0666}}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
            file.close();
            QCOMPARE(::chmod(QFile::encodeName(name).constData(), mode_t(fileMode)), 0);
        }
        QVERIFY(QFile::link(secret, shared + QStringLiteral("/link.xlsx")));
        const QString listed = shared + QStringLiteral("/listed.xlsx");
        QFile listedFile(listed);
        QVERIFY(listedFile.open(QIODevice::WriteOnly));
        listedFile.write(old);
        listedFile.close();
        // Owned by nobody but of root's group. The exporter, without any of root's groups, cannot
        // give a replacement file that group.
        QCOMPARE(::chown(QFile::encodeName(listed).constData(), 65534, 0), 0);
        using E = AccessEntry;
        // The list gives read and write to the owner, read to user 0 and to the owning group, and
        // nothing to others; entries that name no one carry kNoId. It is set in every row, but a
        // file system without such lists only matters to the row whose target is this file.
        if (!setAccessList(listed, {{E::Owner, 6, kNoId},
                                    {E::User, 4, 0},
                                    {E::OwningGroup, 4, kNoId},
                                    {E::Mask, 4, kNoId},
                                    {E::Other, 0, kNoId}}) &&
            target == QLatin1String("listed.xlsx")) {
            QSKIP("this file system keeps no access lists");
        }
        const QByteArray listBefore = extendedAttribute(listed, "system.posix_acl_access");
        const QString output = shared + QLatin1Char('/') + target;

        QProcess process;
        process.setChildProcessModifier([] {
            ::umask(022);
            // Dropped in the same order as in unwritableTargetKeepsTheOldFile, with 120 again for
            // a failure.
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(120);
            }
        });
        const Outcome outcome =
            runExporter({QStringLiteral("-q"), QStringLiteral("-o"), output, database}, &process);
        if (process.error() == QProcess::FailedToStart) {
            QSKIP("the program cannot be run without root's rights from this folder");
        }
        QVERIFY2(outcome.code != 120, "could not drop privileges");
        // An empty message is contained in any text, so the successful rows are decided by the
        // code and by the file's contents.
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        QCOMPARE(outcome.code, code);
        QCOMPARE(fileBytes(secret), old);
        struct stat info {};
        // lstat does not follow links. In the successful rows the output must therefore be a
        // regular file itself and not a link to one.
        QCOMPARE(::lstat(QFile::encodeName(output).constData(), &info), 0);
        if (mode == 0) {
            QVERIFY(fileBytes(output) == old);
        } else {
            QVERIFY(S_ISREG(info.st_mode));
            QCOMPARE(int(info.st_mode & 07777), mode);
            // The older open.xlsx was root's. That its owner is now nobody shows it was replaced
            // by a new file, not written over.
            QCOMPARE(info.st_uid, uid_t(65534));
            QCOMPARE(sheetRowsOf(readWorkbook(output), 0),
                     QJsonArray({QJsonArray({"a"}), QJsonArray({1})}));
        }
        QCOMPARE(extendedAttribute(listed, "system.posix_acl_access"), listBefore);
        // Other files stay in this folder on purpose, so only names with the partial file's suffix
        // are looked for.
        QStringList left =
            QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left.filter(QStringLiteral(".part")), QStringList());
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // However the run fails, an existing output file keeps its bytes and nothing is left
    // beside it: no partial workbook, no temporary file.
    void failedRunLeavesTheOutputFileAsItWas_data() {
        QTest::addColumn<QString>("database");   // "missing", "text", "no tables" or "big"
        QTest::addColumn<int>("fileSizeLimit");  // bytes a file of the run may reach; 0: none
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        QTest::addRow("database missing") << "missing" << 0 << 2 << "Could not connect.";
        QTest::addRow("not a database") << "text" << 0 << 2 << "Could not connect.";
        QTest::addRow("no tables") << "no tables" << 0 << 3 << "nothing was exported";
        QTest::addRow("write fails midway") << "big" << 64 * 1024 << 3 << "at line 210";
    }

    void failedRunLeavesTheOutputFileAsItWas() {
        QFETCH(QString, database);
        QFETCH(int, fileSizeLimit);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("data"));
        const QString out = dir.filePath(QStringLiteral("out"));
        const QString scratch = dir.filePath(QStringLiteral("tmp"));
        for (const QString& folder : {data, out, scratch}) {
            QVERIFY(QDir().mkpath(folder));
        }
        const QString path = data + QStringLiteral("/db.sqlite");
        if (database == QLatin1String("text")) {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            // The file is closed, and so written out, at the end of this block, before the
            // exporter is started.
            text.write("not a database\n");
        } else if (database == QLatin1String("no tables")) {
            // Setting the version makes SQLite write its header page, so the file is a real
            // database that has no tables, and not an empty file.
            QVERIFY(createDatabase(path, QStringLiteral("PRAGMA user_version = 1;")));
        } else if (database == QLatin1String("big")) {
            // Texts that do not compress, so that the workbook is well beyond the limit.
            QVERIFY(createDatabase(
                path, QStringLiteral("CREATE TABLE t (a TEXT);"
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                     "FROM n WHERE i < 4000)"
                                     " INSERT INTO t SELECT hex(randomblob(40)) FROM n;")));
        }
        const DatabaseGuard guard(path);
        const QString output = out + QStringLiteral("/book.xlsx");
        const QByteArray old = "the older workbook, which must stay as it is";
        QFile oldFile(output);
        QVERIFY(oldFile.open(QIODevice::WriteOnly));
        oldFile.write(old);
        oldFile.close();

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Temporary files of the run go to a folder that the test can list afterwards. The
        // program's output folder and this one must both be free of leftovers.
        environment.insert(QStringLiteral("TMPDIR"), scratch);
        process.setProcessEnvironment(environment);
        if (fileSizeLimit > 0) {
            // A full disk, as far as the program can tell: writes beyond the limit fail.
            process.setChildProcessModifier([fileSizeLimit] {
                // With SIGXFSZ ignored, a write past the limit returns an error and does not end
                // the program; both the limit and the ignoring survive exec. The 4000 texts hold
                // 160,000 random bytes, which no compression brings under the limit of 65,536.
                const rlimit limit{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
                ::signal(SIGXFSZ, SIG_IGN);
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                    _exit(120);
                }
            });
        }
        const Outcome outcome =
            runExporter({QStringLiteral("-q"), QStringLiteral("-o"), output, path}, &process);
        QVERIFY2(outcome.err.contains(message), qPrintable(outcome.err));
        QCOMPARE(outcome.code, code);
        QCOMPARE(fileBytes(output), old);
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("book.xlsx")});
        QCOMPARE(QDir(scratch).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // The output folder fills up while the workbook is written: a small file system of its
    // own, mounted in a private namespace, so that the program's other files are not limited.
    void fullOutputFolderLeavesTheOutputFileAsItWas() {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty()) {
            QSKIP("unshare (util-linux) is needed to mount a small file system");
        }
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("big.db3"));
        QVERIFY(createDatabase(
            database, QStringLiteral("CREATE TABLE t (a TEXT);"
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                     "FROM n WHERE i < 4000)"
                                     " INSERT INTO t SELECT hex(randomblob(40)) FROM n;")));
        const DatabaseGuard guard(database);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("tmp"))));
        // The mounted file system disappears with the namespace when the script ends, so the
        // listing and the workbook are copied out to $work, which the test can see. The exporter's
        // exit code is taken right after it ran, before another command replaces it. Its temporary
        // files and its error output lie outside the small mount and do not use up its 96 KiB.
        const char script[] = R"SH(
set -u
work="$1"; exporter="$2"; database="$3"
mount -t tmpfs -o size=96k tmpfs "$work/out" || exit 77
printf 'the older workbook' > "$work/out/book.xlsx"
TMPDIR="$work/tmp" "$exporter" -q -o "$work/out/book.xlsx" "$database" 2> "$work/err"
echo $? > "$work/code"
ls -A "$work/out" > "$work/listing"
cp "$work/out/book.xlsx" "$work/after"
)SH";
        QProcess process;
        // -U and -r give a user namespace in which the caller counts as root, and -m a private
        // mount table, so no real root rights are needed. The argument "sh" becomes $0; the
        // folder, the exporter and the database follow as $1 to $3.
        process.start(unshare,
                      {QStringLiteral("-U"), QStringLiteral("-r"), QStringLiteral("-m"),
                       QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(script),
                       QStringLiteral("sh"), dir.path(), exporterPath(), database});
        QVERIFY(process.waitForFinished(120'000));
        // Kernels and containers may forbid user namespaces or mounts in them. The script ends
        // with 77 when its mount fails. The exporter's own failure does not show here, as it is
        // kept in the file named code.
        if (process.exitCode() != 0) {
            QSKIP(qPrintable(QStringLiteral("no private mount here: ") +
                             QString::fromLocal8Bit(process.readAllStandardError())));
        }
        const QString err = QString::fromUtf8(fileBytes(dir.filePath(QStringLiteral("err"))));
        // The failure names the file the user asked for, not a hidden temporary one.
        QVERIFY2(err.contains(QStringLiteral("/out/book.xlsx\": No space left on device\nin ")) &&
                     !err.contains(QStringLiteral(".part")) &&
                     err.contains(QStringLiteral("at line 210")),
                 qPrintable(err));
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("code"))), QByteArray("3\n"));
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("listing"))), QByteArray("book.xlsx\n"));
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("after"))),
                 QByteArray("the older workbook"));
        QCOMPARE(QDir(dir.filePath(QStringLiteral("tmp")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // Ended by a signal while the workbook is written, the program takes its partial file
    // with it; the older file stays.
    void endingSignalLeavesTheOutputFileAsItWas_data() {
        QTest::addColumn<int>("signal");
        QTest::addRow("terminate") << int(SIGTERM);
        QTest::addRow("interrupt") << int(SIGINT);
        QTest::addRow("hang up") << int(SIGHUP);
        QTest::addRow("quit") << int(SIGQUIT);
        QTest::addRow("file too large") << int(SIGXFSZ);
    }

    void endingSignalLeavesTheOutputFileAsItWas() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("big.db3"));
        QVERIFY(createDatabase(
            database, QStringLiteral("CREATE TABLE t (a, b);"
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                     "FROM n WHERE i < 100000)"
                                     " INSERT INTO t SELECT i, hex(randomblob(8)) FROM n;")));
        const DatabaseGuard guard(database);
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const QString output = out + QStringLiteral("/book.xlsx");
        // Told the moment the partial file is first written to, so the signal comes while it is
        // written. The writing is short: on a loaded machine a run may be past its rename before
        // its signal arrives, which is not the case under test, so such a run (whose workbook
        // must then be complete) is followed by another.
        constexpr int kMostRuns = 20;
        int run = 0;
        bool endedBySignal = false;
        for (; run < kMostRuns && !endedBySignal; ++run) {
            QVERIFY(putOlderWorkbook(output));
            QProcess process;
            const bool signalled = signalAtFirstEvent(
                process, {QStringLiteral("-q"), QStringLiteral("-o"), output, database}, out,
                IN_MODIFY, [](const QByteArray& name) { return name.endsWith(".part"); }, signal);
            QVERIFY(process.waitForFinished(60'000));
            QVERIFY(signalled);
            // Either ended by the signal with the older file as it was, or (for a run past its
            // rename before the signal came) done, with the complete new one; never anything in
            // between.
            const bool killed = process.exitStatus() == QProcess::CrashExit;
            QVERIFY(killed || process.exitCode() == 0);
            QVERIFY(!killed || fileBytes(output) == QByteArray("the older workbook"));
            endedBySignal = killed;
            if (!endedBySignal) {
                QCOMPARE(sheetRowsOf(readWorkbook(output), 0).size(), 100001);
            }
            QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("book.xlsx")});
        }
        QVERIFY2(endedBySignal, qPrintable(QStringLiteral("%1 runs, each past its rename before "
                                                          "its signal came")
                                               .arg(run)));
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // Once the workbook is renamed into place the export has done its work: a signal that comes
    // after ends nothing, and the status says what happened (the file was replaced). Each run's
    // signal is sent the moment the rename shows, while the program still closes and syncs; a
    // run that ends before its signal comes proves nothing, so there are ten.
    void signalAfterTheRenameEndsNothing() {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("big.db3"));
        QVERIFY(createDatabase(
            database, QStringLiteral("CREATE TABLE t (a, b);"
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                     "FROM n WHERE i < 20000)"
                                     " INSERT INTO t SELECT i, hex(randomblob(8)) FROM n;")));
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const QString output = out + QStringLiteral("/book.xlsx");
        constexpr int kRuns = 10;
        for (int run = 0; run < kRuns; ++run) {
            QVERIFY(putOlderWorkbook(output));
            QProcess process;
            const bool signalled = signalAtFirstEvent(
                process, {QStringLiteral("-o"), output, database}, out, IN_MOVED_TO,
                [](const QByteArray& name) { return name == "book.xlsx"; }, SIGINT);
            QVERIFY(process.waitForFinished(60'000));
            QVERIFY(signalled);
            QCOMPARE(process.exitStatus(), QProcess::NormalExit);
            QCOMPARE(process.exitCode(), 0);
            QVERIFY(process.readAllStandardError().contains("Done."));
            QVERIFY(fileBytes(output) != QByteArray("the older workbook"));
        }
        QCOMPARE(sheetRowsOf(readWorkbook(output), 0).size(), 20001);
    }

    // An ending signal while the workbook writer writes: the writer, like every thread the
    // program starts, holds the process's signals, so that the main thread, whose handler
    // removes the partial file, takes it; the run ends as at any other moment, by that signal,
    // the older file as it was and no partial file beside it.
    void endingSignalWhileTheWorkbookIsWritten_data() {
        QTest::addColumn<int>("signal");
        QTest::addRow("interrupt") << int(SIGINT);
        QTest::addRow("terminate") << int(SIGTERM);
        QTest::addRow("hang up") << int(SIGHUP);
    }

    void endingSignalWhileTheWorkbookIsWritten() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("big.db3"));
        QVERIFY(createDatabase(
            database,
            QStringLiteral("CREATE TABLE t (a, b, c);"
                           "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                           "FROM n WHERE i < 400000)"
                           " INSERT INTO t SELECT i, hex(randomblob(8)), i * 0.5 FROM n;")));
        const DatabaseGuard guard(database);
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const QString output = out + QStringLiteral("/book.xlsx");
        const QByteArray old = "the older workbook";
        // The signal goes as soon as the writer's thread is seen. A run that a loaded machine
        // took past its rename first (its workbook then complete) is followed by another.
        bool endedWhileWriting = false;
        int run = 0;
        for (; run < 20 && !endedWhileWriting; ++run) {
            QFile oldFile(output);
            QVERIFY(oldFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            oldFile.write(old);
            oldFile.close();
            QProcess process;
            endsByItsSignalsAsFromATerminal(process);
            process.start(exporterPath(),
                          {QStringLiteral("-q"), QStringLiteral("-o"), output, database});
            QVERIFY(process.waitForStarted());
            const SignalAtThread signalled =
                signalOnceThreadRuns(process, QStringLiteral("workbook writer"), signal);
            QVERIFY2(signalled.takenBy.isEmpty(),
                     qPrintable(
                         QStringLiteral("thread \"%1\" takes the signal").arg(signalled.takenBy)));
            const bool writing = signalled.sent;
            // A run that ended while its threads were read has been waited for already.
            QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(60'000));
            endedWhileWriting = writing && process.exitStatus() == QProcess::CrashExit;
            if (endedWhileWriting) {
                QCOMPARE(process.exitCode(), signal);
                QCOMPARE(fileBytes(output), old);
            } else {
                QCOMPARE(process.exitStatus(), QProcess::NormalExit);
                QCOMPARE(process.exitCode(), 0);
                QVERIFY(isCompleteZip(fileBytes(output)));
            }
            QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList{QStringLiteral("book.xlsx")});
        }
        QVERIFY2(endedWhileWriting,
                 qPrintable(QStringLiteral("%1 runs, none ended while writing").arg(run)));
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // A view that never ends keeps SQLite counting; an ending signal ends the program all the
    // same, at once, and leaves no file.
    void endingSignalEndsAnEndlessRead_data() {
        QTest::addColumn<int>("signal");
        QTest::addRow("interrupt (Ctrl-C)") << int(SIGINT);
        QTest::addRow("terminate") << int(SIGTERM);
    }

    void endingSignalEndsAnEndlessRead() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("endless.db3"));
        // The recursion has no end condition, so no run can finish by itself and only the signal
        // can end it.
        QVERIFY(createDatabase(database, QStringLiteral("CREATE VIEW forever AS WITH RECURSIVE "
                                                        "c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                                        "FROM c) SELECT x FROM c;")));
        const DatabaseGuard guard(database);
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        QProcess process;
        endsByItsSignalsAsFromATerminal(process);
        process.start(exporterPath(), {QStringLiteral("-q"), QStringLiteral("-o"),
                                       out + QStringLiteral("/book.xlsx"), database});
        QVERIFY(process.waitForStarted());
        // A full second without an end shows that the program is reading and did not stop with an
        // error. The signal then has five seconds to take effect.
        QVERIFY(!process.waitForFinished(1'000));  // still counting
        ::kill(pid_t(process.processId()), signal);
        QVERIFY(process.waitForFinished(5'000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);  // ended by the signal
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // Tables big enough to be read in ranges, one after another: each table's first steps are
    // taken while the ranges of the one before still read. An ending signal in the middle,
    // while the reader pool's threads hold it back for the main thread to take, ends the
    // program at once, as the signal ends it, and leaves no file.
    void endingSignalEndsTablesReadInRanges() {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("tables.db3"));
        QString sql = QStringLiteral(
            "CREATE TABLE t1 (a, b, c);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000)"
            " INSERT INTO t1 SELECT i, hex(randomblob(8)), i * 0.5 FROM n;");
        for (int table = 2; table <= 8; ++table) {
            sql += QStringLiteral("CREATE TABLE t%1 AS SELECT * FROM t1;").arg(table);
        }
        QVERIFY(createDatabase(database, sql));
        const DatabaseGuard guard(database);
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const QString output = out + QStringLiteral("/book.xlsx");
        const QStringList arguments{QStringLiteral("-q"), QStringLiteral("-o"), output, database};
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(runExporter(arguments).code, 0);
        const qint64 runTime = timer.elapsed();
        QVERIFY(QFile::remove(output));

        // A run that a loaded machine got through before its signal is followed by another.
        bool endedBySignal = false;
        for (int run = 0; run < 5 && !endedBySignal; ++run) {
            QProcess process;
            endsByItsSignalsAsFromATerminal(process);
            process.start(exporterPath(), arguments);
            QVERIFY(process.waitForStarted());
            if (!process.waitForFinished(int(std::max<qint64>(runTime / 2, 1)))) {
                const SignalAtThread signalled =
                    signalOnceThreadRuns(process, QStringLiteral("reader pool"), SIGTERM);
                QVERIFY2(
                    signalled.takenBy.isEmpty(),
                    qPrintable(
                        QStringLiteral("thread \"%1\" takes the signal").arg(signalled.takenBy)));
            }
            QVERIFY(process.state() == QProcess::NotRunning || process.waitForFinished(5'000));
            endedBySignal = process.exitStatus() == QProcess::CrashExit;
            if (endedBySignal) {
                QCOMPARE(
                    QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                    QStringList());
            } else {
                QCOMPARE(process.exitCode(), 0);
                QVERIFY(QFile::remove(output));
            }
        }
        QVERIFY(endedBySignal);
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // However many signals come, and at whatever moment of a run (before the partial file is
    // made, while the compression threads fill it, around the rename), the output is the older
    // file or the complete new one, and no partial file stays.
    void signalsAtAnyMomentLeaveNoPartialFile() {
        QTemporaryDir dir;
        const QString database = dir.filePath(QStringLiteral("two.db3"));
        QVERIFY(createDatabase(
            database, QStringLiteral("CREATE TABLE t (a, b, c); CREATE TABLE u (a, b);"
                                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                     "FROM n WHERE i < 20000)"
                                     " INSERT INTO t SELECT i, hex(randomblob(8)), i * 0.5 FROM n;"
                                     "INSERT INTO u SELECT a, b FROM t;")));
        const DatabaseGuard guard(database);
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        const QString output = out + QStringLiteral("/book.xlsx");
        const QStringList arguments{QStringLiteral("-q"), QStringLiteral("-o"), output, database};

        // One run undisturbed: how long a run takes.
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(runExporter(arguments).code, 0);
        // Sets the range for the first signal below. For a run of 1000 ms the bound is 1201, so
        // the wait is between 0 and 1200 ms and some signals fall just after the end of a run.
        const qint64 runTime = timer.elapsed();
        // The check is tried on a workbook known to be whole before the loop relies on it.
        QVERIFY(isCompleteZip(fileBytes(output)));

        const QByteArray old = "the older workbook";
        // The seed is part of each failure message, so the same sequence of moments can be used
        // again.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        int ended = 0;
        // 40 runs, and more while fewer than 10 were ended by a signal: later runs, with the
        // database in the page cache, may be quicker than the one that set the moments.
        for (int run = 0; run < 40 || (ended < 10 && run < 200); ++run) {
            QFile file(output);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(old);
            file.close();
            QProcess process;
            endsByItsSignalsAsFromATerminal(process);
            process.start(exporterPath(), arguments);
            QVERIFY(process.waitForStarted());
            // Kept from the start, since QProcess reports 0 once it has seen the child end, and
            // kill with 0 would signal the test's own process group.
            const auto pid = pid_t(process.processId());
            // The first signal anywhere in a run or just after it; then more, 1 to 3 ms apart,
            // until the program has gone.
            if (!process.waitForFinished(int(random.bounded(runTime * 6 / 5 + 1)))) {
                // At least one signal is sent once the wait has run out. bounded(1, 4) leaves out
                // its upper end, so the pauses are 1, 2 or 3 ms and later signals can arrive while
                // the first is still being dealt with.
                do {
                    ::kill(pid, random.bounded(2) == 0 ? SIGINT : SIGTERM);
                } while (!process.waitForFinished(int(random.bounded(1, 4))));
            }
            const QByteArray after = fileBytes(output);
            const QString what = QStringLiteral("run %1 (seed %2)").arg(run).arg(seed);
            QVERIFY2(after == old || isCompleteZip(after), qPrintable(what));
            QVERIFY2(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                         QStringList{QStringLiteral("book.xlsx")},
                     qPrintable(what));
            if (process.exitStatus() == QProcess::CrashExit) {
                ++ended;
            } else {
                // A run that did not die by a signal must have ended with 0. An error code would
                // mean that a signal was taken for an ordinary failure.
                QVERIFY2(process.exitCode() == 0, qPrintable(what));
            }
        }
        // Without this lower bound the test could pass on runs that were all over before their
        // signal.
        QVERIFY2(ended >= 10, qPrintable(QStringLiteral("%1 runs ended by a signal").arg(ended)));
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // The workbook handed to the spreadsheet program lies in a folder of the user's own,
    // readable by the user only, whatever the umask and whatever was there before.
    void handOffFolderIsPrivate_data() {
        QTest::addColumn<QString>("before");  // what cache/vantrope is before the run
        QTest::addColumn<bool>("used");       // the workbook goes there (else to the fallback)

        QTest::addRow("missing") << "missing" << true;
        // The folder is used although it is open, and the mode check at the end demands 0700, so
        // the exporter has to tighten it first.
        QTest::addRow("open to all") << "mode 0777" << true;
        QTest::addRow("readable by others") << "mode 0755" << true;
        QTest::addRow("owned by another user") << "owned by 65534" << false;
        QTest::addRow("a link to another folder") << "link" << false;
        QTest::addRow("a file") << "file" << false;
        // The spreadsheet program opens the workbook by name: a folder above that another user
        // may change could give it their file instead.
        QTest::addRow("above it a folder open to all") << "parent 0777" << false;
        QTest::addRow("above it a folder its group may change") << "parent 0775" << false;
        // In a sticky folder only an entry's owner, the folder's owner or root may rename or
        // remove it, so being open to all is accepted here.
        QTest::addRow("above it a sticky folder open to all") << "parent 1777" << true;
        QTest::addRow("above it a folder of another user") << "parent owned by 65534" << false;
    }

    void handOffFolderIsPrivate() {
        QFETCH(QString, before);
        QFETCH(bool, used);
        QTemporaryDir dir;
        const QString database = makeOneCellDatabase(dir);
        QVERIFY(!database.isEmpty());
        const DatabaseGuard guard(database);
        const QString cache = dir.filePath(QStringLiteral("cache"));
        const QString folder = cache + QStringLiteral("/vantrope");
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        const QString temp = dir.filePath(QStringLiteral("tmp"));
        for (const QString& path : {cache, elsewhere, temp}) {
            QVERIFY(QDir().mkpath(path));
        }
        const QByteArray name = QFile::encodeName(folder);
        const QByteArray parent = QFile::encodeName(cache);
        if (before == QLatin1String("parent owned by 65534")) {
            if (geteuid() != 0) {
                QSKIP("only root can give a folder to another user");
            }
            QCOMPARE(::chown(parent.constData(), 65534, 65534), 0);
        } else if (before.startsWith(QLatin1String("parent"))) {
            // Reads the mode as octal from what follows "parent ": "parent 1777" gives 01777. The
            // row "parent owned by 65534" must be handled before this, as it starts with the same
            // word.
            QCOMPARE(::chmod(parent.constData(), mode_t(before.mid(7).toUInt(nullptr, 8))), 0);
        }
        if (before.startsWith(QLatin1String("mode")) || before.startsWith(QLatin1String("owned"))) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(name.constData(), before == QLatin1String("mode 0755") ? 0755 : 0777),
                     0);
        }
        if (before.startsWith(QLatin1String("owned"))) {
            if (geteuid() != 0) {
                QSKIP("only root can give a folder to another user");
            }
            QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        } else if (before == QLatin1String("link")) {
            // The folder behind the link is checked at the end: it must still be empty, so nothing
            // may be written through the link.
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (before == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const QString record = dir.filePath(QStringLiteral("handed-over.txt"));
        const QString stub = dir.filePath(QStringLiteral("stub.sh"));
        QFile script(stub);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The loop runs through the arguments and leaves the last one, the workbook's path, in
        // $last. It is written without a newline, so the test can use the file's contents as a
        // path.
        script.write("#!/bin/sh\nfor last; do :; done\nprintf '%s' \"$last\" > \"$RECORD\"\n");
        script.close();

        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
        environment.insert(QStringLiteral("TMPDIR"), temp);
        environment.insert(QStringLiteral("RECORD"), record);
        // The stub is run through /bin/sh and so needs no execute permission. The quotes keep its
        // path together if it contains spaces.
        environment.insert(QStringLiteral("VANTROPE_SPREADSHEET_APP"),
                           QStringLiteral("/bin/sh '%1'").arg(stub));
        process.setProcessEnvironment(environment);
        // With an umask of zero nothing is masked, so the modes found below are those the exporter
        // asks for itself.
        process.setChildProcessModifier([] { ::umask(0); });
        const Outcome outcome = runExporter({QStringLiteral("-q"), database}, &process);
        QCOMPARE(outcome.err, QString());
        QCOMPARE(outcome.code, 0);
        // The stub may still be running when the exporter has ended, so its record is waited for.
        // Asking for a size above zero avoids reading the file between its creation and its
        // writing.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 10000);

        const QString handed = QString::fromUtf8(fileBytes(record));
        const QString handedFolder = QFileInfo(handed).absolutePath();
        QCOMPARE(handedFolder == folder, used);
        struct stat info {};
        // lstat is used so that a link in place of the folder, or of the workbook below, does not
        // pass.
        QCOMPARE(::lstat(QFile::encodeName(handedFolder).constData(), &info), 0);
        QVERIFY(S_ISDIR(info.st_mode));
        QCOMPARE(info.st_uid, geteuid());
        QCOMPARE(int(info.st_mode & 07777), 0700);
        QCOMPARE(::lstat(QFile::encodeName(handed).constData(), &info), 0);
        QVERIFY(S_ISREG(info.st_mode));
        // Read-only even for its owner, inside a folder that only the owner can enter.
        QCOMPARE(int(info.st_mode & 07777), 0400);
        QCOMPARE(sheetRowsOf(readWorkbook(handed), 0),
                 QJsonArray({QJsonArray({"a"}), QJsonArray({1})}));
        if (!used) {
            // What was there is left as it was.
            QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList());
            // The other user's folder must keep its mode of 0777 and stay empty: it is neither
            // tightened nor used.
            if (before.startsWith(QLatin1String("owned"))) {
                QCOMPARE(::stat(name.constData(), &info), 0);
                QCOMPARE(int(info.st_mode & 07777), 0777);
                QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                         QStringList());
            }
        }
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // A target that is one of the program's own descriptors is written through the descriptor
    // it was given, at its offset, as cat writes; one that the shell did not give is refused.
    void ownDescriptorIsWrittenAsGiven_data() {
        QTest::addColumn<QString>("shell");   // runs "$exporter" -q -o TARGET "$database"
        QTest::addColumn<QString>("before");  // what out.bin holds first
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        QTest::addRow("appended to a log")
            << "\"$exporter\" -q -o /dev/stdout \"$database\" >> out.bin"
            << "a log line\n"
            << 0 << "";
        QTest::addRow("over a longer file, read and write")
            << "\"$exporter\" -q -o /dev/stdout \"$database\" 1<> out.bin"
            << QString(200000, QLatin1Char('x')) << 3 << "older bytes after it";
        QTest::addRow("the database as standard output")
            << "\"$exporter\" -q -o /dev/stdout \"$database\" 1<> \"$database\""
            << "" << 2 << "is the database being exported";
        QTest::addRow("another descriptor given")
            << "\"$exporter\" -q -o /dev/fd/3 \"$database\" 3>> out.bin"
            << "a log line\n"
            << 0 << "";
        QTest::addRow("a descriptor given for reading only")
            << "\"$exporter\" -q -o /dev/fd/3 \"$database\" 3< out.bin"
            << "a log line\n"
            << 2 << "given no descriptor 3 to write to";
        QTest::addRow("a descriptor not given")
            << "exec 5>&-; \"$exporter\" -q -o /dev/fd/5 \"$database\""
            << "" << 2 << "given no descriptor 5";
        QTest::addRow("a link to a descriptor not given")
            << "exec 4>&-; ln -s /dev/fd/4 x4 && \"$exporter\" -q -o x4 \"$database\""
            << "" << 2 << "given no descriptor 4";
    }

    void ownDescriptorIsWrittenAsGiven() {
        QFETCH(QString, shell);
        QFETCH(QString, before);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString database = makeOneCellDatabase(dir);
        QVERIFY(!database.isEmpty());
        const DatabaseGuard guard(database);
        const QString out = dir.filePath(QStringLiteral("out.bin"));
        QFile file(out);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before.toUtf8());
        file.close();

        QProcess process;
        process.setWorkingDirectory(dir.path());
        // The two names are plain shell variables set in front of each row's command. The row's
        // relative names, out.bin and x4, lie in the working directory set above.
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QStringLiteral("exporter=$1 database=$2; ") + shell,
                       QStringLiteral("sh"), exporterPath(), database});
        QVERIFY(process.waitForFinished(60'000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(message.isEmpty() ? err.isEmpty() : err.contains(message), qPrintable(err));
        QCOMPARE(process.exitCode(), code);
        VERIFY_DATABASE_UNCHANGED(guard);
        const QByteArray after = fileBytes(out);
        if (code == 0) {
            QVERIFY(after.startsWith(before.toUtf8()));
            // The zip is judged from where it begins, so its inner offsets must count from there
            // and not from the start of the log. The earlier text is ASCII, so its length in
            // characters is also its length in bytes.
            QVERIFY(isCompleteZip(after.mid(before.size())));
        } else if (code == 3) {
            // The beginning may have been written over by the time of the failure, so only the
            // size and the last 1000 bytes are held to be as before.
            QCOMPARE(after.size(), before.size());  // nothing cut off
            QVERIFY(after.endsWith(before.right(1000).toUtf8()));
        } else {
            QCOMPARE(after, before.toUtf8());
        }
    }

    // Waiting for a named pipe's reader, the program still ends on a signal, as any
    // interrupted run does, and leaves the pipe as it was.
    void pipeWithoutReaderEndsOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::addRow("interrupt") << int(SIGINT);
        QTest::addRow("terminate") << int(SIGTERM);
        QTest::addRow("hang up") << int(SIGHUP);
    }

    void pipeWithoutReaderEndsOnSignal() {
        QFETCH(int, signal);
        QTemporaryDir dir;
        const QString database = makeOneCellDatabase(dir);
        QVERIFY(!database.isEmpty());
        const DatabaseGuard guard(database);
        const QString pipe = dir.filePath(QStringLiteral("pipe"));
        // Opening a named pipe for writing waits in the kernel until somebody opens it for
        // reading, which nobody does here.
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        QProcess process;
        endsByItsSignalsAsFromATerminal(process);
        process.start(exporterPath(), {QStringLiteral("-q"), QStringLiteral("-o"), pipe, database});
        QVERIFY(process.waitForStarted());
        // Until it waits in the kernel for the pipe's other end (or a while, where the kernel
        // does not say).
        const QString waitChannel = QStringLiteral("/proc/%1/wchan").arg(process.processId());
        QElapsedTimer waited;
        waited.start();
        // Asks every 20 ms what the process is waiting in. After three seconds the signal is sent
        // anyway, so a kernel that hides this does not stop the test.
        while (!fileBytes(waitChannel).contains("partner") && waited.elapsed() < 3000) {
            QTest::qWait(20);
        }
        ::kill(pid_t(process.processId()), signal);
        QVERIFY2(process.waitForFinished(10'000), "the signal did not end the program");
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        // For a process ended by a signal, QProcess on Unix gives the signal's number here, so
        // this proves that it was the signal sent.
        QCOMPARE(process.exitCode(), signal);
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(pipe).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
        // Without QDir::System the pipe would be missing from the list, since it is neither a file
        // nor a folder.
        QCOMPARE(
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"pipe", "small.db3"}));
        VERIFY_DATABASE_UNCHANGED(guard);
    }

    // On a terminal the run shows its progress on one line, which is cleared before "Done.".
    void showsProgressOnlyOnATerminal_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("terminal");
        // The pattern asks for the progress text, then a return to the line's start and the
        // sequence that clears it, then "Done.". A terminal turns each newline into a return and a
        // newline, hence the optional \r.
        QTest::addRow("terminal")
            << QStringList{}
            << "^\rProcessing: .*\r\x1b\\[KDone.\r?\nThe workbook was written to \".*\"\\.\r?\n$";
        QTest::addRow("quiet") << QStringList{"-q"} << "^$";
    }

    void showsProgressOnlyOnATerminal() {
        QFETCH(QStringList, options);
        QFETCH(QString, terminal);
        QTemporaryDir dir;
        const QString database = makeOneCellDatabase(dir);
        QVERIFY(!database.isEmpty());
        const DatabaseGuard guard(database);
        // The exporter's stderr is a pseudo-terminal that Python reads out and prints.
        const char script[] = R"PY(
import os, pty, subprocess, sys
master, slave = pty.openpty()
child = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=slave)
os.close(slave)
seen = b""
while True:
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
sys.stdout.buffer.write(seen)
sys.exit(child.wait())
)PY";
        // The script closes its own copy of the terminal's far end. When the exporter has gone, no
        // one holds that end open, the read fails with an OSError and the loop stops; otherwise it
        // would wait for ever. The exporter's exit code is passed on as Python's.
        QProcess python;
        python.start(
            QString::fromUtf8(kSystemPython),
            QStringList{QStringLiteral("-c"), QString::fromLatin1(script), exporterPath()} +
                options +
                QStringList{QStringLiteral("-o"), dir.filePath(QStringLiteral("t.xlsx")),
                            database});
        QVERIFY(python.waitForFinished(60'000));
        QCOMPARE(python.exitCode(), 0);
        const QString seen = QString::fromUtf8(python.readAllStandardOutput());
        // The option lets .* run across line breaks. ^ and $ still stand for the whole output, so
        // the pattern "^$" of the quiet row accepts no output at all.
        QVERIFY2(QRegularExpression(terminal, QRegularExpression::DotMatchesEverythingOption)
                     .match(seen)
                     .hasMatch(),
                 qPrintable(seen.toUtf8().toPercentEncoding(" ")));
        VERIFY_DATABASE_UNCHANGED(guard);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The class is declared in this
// source file, so its generated meta-object code has to be included after it.
QTEST_GUILESS_MAIN(TestExporterProcess)
#include "TestExporterProcess.moc"
