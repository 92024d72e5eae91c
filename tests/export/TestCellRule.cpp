/*
 * Runs one export of a table that holds a row per sample value, then checks what became of each
 * value in two places: the raw sheet XML and the workbook as openpyxl read it. The run happens
 * once, in initTestCase, which leaves the parsed book and the sheet's text in members that the
 * tests afterwards only read. A case's place in the array decides its database row and its sheet
 * row, so storedValues can find the cell from the case's index alone.
 */
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>
#include <charconv>
#include <cstring>

#include "ExportFakes.h"
#include "WorkbookReadBack.h"
#include "WorkbookReader.h"

using namespace vantrope::test;

namespace {

// One stored value and the cell it must give. stored: what the file holds (a number's digits,
// a date's serial day number, a text); format: a date cell's number format; moment: the date
// openpyxl must read. What LibreOffice shows of each (a date its stored text, a number the same
// double) the LibreOffice check of the suite compares with what openpyxl read.
struct Case {
    const char* name;
    // Goes into the INSERT statement as it stands, so a text needs its own SQL quotes and a blob
    // its X prefix.
    const char* sql;
    const char* kind;  // "number", "text", "date" or "empty"
    const char* stored;
    // Compared for date cases only, as is the moment; the other kinds return from storedValues
    // before reaching them and leave both empty.
    const char* format;
    const char* moment;
};

// Many neighbouring cases mark the two sides of a limit: an integer of 15 digits stays a number
// and one of 16 becomes a text. The date limit follows the spreadsheet calendar, which counts a 29
// February 1900: 31 + 29 days put 1 March 1900 at 61, and earlier dates stay texts.
constexpr Case kCases[] = {
    {"real of 16 digits", "0.2550690257394217", "number", "0.2550690257394217", "", ""},
    {"real of 15 digits", "0.629352904800649", "number", "0.629352904800649", "", ""},
    {"real of 17 digits", "0.30000000000000004", "number", "0.30000000000000004", "", ""},
    {"small real", "1e-7", "number", "1e-7", "", ""},
    {"large real", "1e300", "number", "1e+300", "", ""},
    {"whole real", "-3.0", "number", "-3", "", ""},
    {"smallest normal real", "2.2250738585072014e-308", "number", "2.2250738585072014e-308", "",
     ""},
    {"largest spreadsheet real", "-9.99999999999999e307", "number", "-9.99999999999999e+307", "",
     ""},
    {"negative zero", "-0.0", "number", "0", "", ""},
    {"real above the spreadsheet", "1e308", "text", "1e+308", "", ""},
    {"denormal real", "5e-324", "text", "5e-324", "", ""},
    {"infinity", "9e999", "text", "Infinity", "", ""},
    {"minus infinity", "-9e999", "text", "-Infinity", "", ""},
    {"integer of 15 digits", "-123456789012345", "number", "-123456789012345", "", ""},
    {"integer of 16 digits", "1234567890123456", "text", "1234567890123456", "", ""},
    {"largest integer", "9223372036854775807", "text", "9223372036854775807", "", ""},
    {"decimal text", "'12.5'", "number", "12.5", "", ""},
    {"text with a leading zero", "'007'", "text", "007", "", ""},
    {"date", "'2021-08-31'", "date", "44439", "yyyy-mm-dd", "2021-08-31T00:00:00.000"},
    {"date and minutes", "'2021-08-31 13:45'", "date", "44439.572916666664", "yyyy-mm-dd hh:mm",
     "2021-08-31T13:45:00.000"},
    {"T and milliseconds", "'2021-08-31T13:45:07.250'", "date", "44439.573000578705",
     "yyyy-mm-dd\"T\"hh:mm:ss.000", "2021-08-31T13:45:07.250"},
    {"noon, a short serial number", "'2021-08-31 12:00'", "date", "44439.5", "yyyy-mm-dd hh:mm",
     "2021-08-31T12:00:00.000"},
    {"leap day and seconds", "'2024-02-29 23:59:59'", "date", "45351.99998842592",
     "yyyy-mm-dd hh:mm:ss", "2024-02-29T23:59:59.000"},
    {"last day, tenths", "'9999-12-31T23:59:59.9'", "date", "2958465.9999988424",
     "yyyy-mm-dd\"T\"hh:mm:ss.0", "9999-12-31T23:59:59.900"},
    {"first day", "'1900-03-01'", "date", "61", "yyyy-mm-dd", "1900-03-01T00:00:00.000"},
    {"before the first day", "'1900-02-28'", "text", "1900-02-28", "", ""},
    {"the spreadsheet's own leap day", "'1900-02-29'", "text", "1900-02-29", "", ""},
    {"no such day", "'2021-02-30'", "text", "2021-02-30", "", ""},
    {"no leap year", "'2023-02-29'", "text", "2023-02-29", "", ""},
    {"single-digit month", "'2021-8-31'", "text", "2021-8-31", "", ""},
    {"zone Z", "'2021-08-31T13:45Z'", "text", "2021-08-31T13:45Z", "", ""},
    {"zone offset", "'2021-08-31T13:45:07+02:00'", "text", "2021-08-31T13:45:07+02:00", "", ""},
    {"trailing space", "'2021-08-31 '", "text", "2021-08-31 ", "", ""},
    {"time alone", "'13:45'", "text", "13:45", "", ""},
    {"hour 24", "'2021-08-31 24:00'", "text", "2021-08-31 24:00", "", ""},
    {"minute 60", "'2021-08-31 13:60'", "text", "2021-08-31 13:60", "", ""},
    {"four fraction digits", "'2021-08-31 13:45:07.1234'", "text", "2021-08-31 13:45:07.1234", "",
     ""},
    {"point without digits", "'2021-08-31 13:45:07.'", "text", "2021-08-31 13:45:07.", "", ""},
    {"bytes", "X'01FF'", "text", "X'01FF'", "", ""},
    {"null", "NULL", "empty", "", "", ""},
};

// std::from_chars ignores the locale and gives the nearest double, which lets storedValues compare
// bit for bit. Digits it cannot parse leave the result at 0.
double parsed(const char* digits) {
    double value = 0;
    std::from_chars(digits, digits + std::strlen(digits), value);
    return value;
}

}  // namespace

// What a cell holds for each kind of stored value, through a whole run: kind, the file's
// stored digits or text, the number format, and what openpyxl reads.
class TestCellRule : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before the test functions and skips them if a check here fails, so they
    // can rely on the members being filled.
    void initTestCase() {
        // The columns have no declared type, so SQLite converts nothing on insert: '12.5' stays a
        // text and 1e-7 a real. Two of the names look like a number and a date for the sake of
        // headerCellsAreNames.
        QString sql = QStringLiteral("CREATE TABLE \"values\" (\"2021\", \"2021-08-31\", v);");
        for (const Case& c : kCases) {
            sql += QStringLiteral("INSERT INTO \"values\" VALUES (1, 2, %1);").arg(c.sql);
        }
        QVERIFY(m_fixture.makeDatabase(sql));
        m_fixture.tick({QStringLiteral("values")});
        m_fixture.run();
        // "Done." as the sole message also means that none of the sample values caused a report.
        QCOMPARE(m_fixture.sink.all, QStringList{QStringLiteral("Done.")});
        m_book = m_fixture.readBack();
        m_sheetXml = QString::fromUtf8(zipMember(m_fixture.spreadsheets.written.last(),
                                                 QStringLiteral("xl/worksheets/sheet1.xml")));
        // With an empty text the pattern would match nowhere, and the null case expects exactly
        // that.
        QVERIFY(!m_sheetXml.isEmpty());
    }

    void headerCellsAreNames() {
        // A field's name stays a text, even when it looks like a number or a date.
        QCOMPARE(sheetRowsOf(m_book, 0).at(0).toArray(), QJsonArray({"2021", "2021-08-31", "v"}));
    }

    // Hands over the index instead of the case's fields, because the test needs it to work out the
    // sheet row as well.
    void storedValues_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCases)); ++i) {
            QTest::addRow("%s", kCases[i].name) << i;
        }
    }

    void storedValues() {
        QFETCH(int, index);
        const Case& c = kCases[index];
        // Sheet rows count from 1 and the header takes the first, so case 0 is in row 2. The JSON
        // array counts from 0, hence row - 1 below, and its element 2 is column C.
        const int row = index + 2;
        const QJsonValue cell = sheetRowsOf(m_book, 0).at(row - 1).toArray().at(2);
        const QString kind = QString::fromUtf8(c.kind);

        // The cell element of column C as the file has it: style, type and value.
        const QRegularExpression element(
            QStringLiteral("<c r=\"C%1\"( s=\"\\d+\")?( t=\"inlineStr\")?>(?:<v>([^<]*)</v>|"
                           "<is><t[^>]*>([^<]*)</t></is>)</c>")
                .arg(row));
        // Group 1 is the style, 2 the inline text type, 3 a number's digits and 4 a text. Groups 3
        // and 4 are compared as the XML spells them, with no entities undone.
        const QRegularExpressionMatch match = element.match(m_sheetXml);
        if (kind == QLatin1String("empty")) {
            QVERIFY(!match.hasMatch());
            QVERIFY(cell.isNull());
            return;
        }
        QVERIFY2(match.hasMatch(), c.name);
        if (kind == QLatin1String("text")) {
            // The pattern leaves the type attribute optional whichever value form follows, so its
            // presence has to be checked separately.
            QVERIFY(!match.captured(2).isEmpty());
            QCOMPARE(match.captured(4), QString::fromUtf8(c.stored));
            QCOMPARE(cell.toString(), QString::fromUtf8(c.stored));
            return;
        }
        // Numbers and dates both get here. Comparing the digits as text also fixes their spelling:
        // -3.0 must be written as -3.
        QCOMPARE(match.captured(3), QString::fromUtf8(c.stored));
        if (kind == QLatin1String("number")) {
            QVERIFY(match.captured(1).isEmpty());  // General
            QVERIFY(cell.isDouble());
            const double read = cell.toDouble();
            const double expected = parsed(c.stored);
            // Comparing bytes is stricter than ==, which takes 0 and -0 as equal, and than
            // QCOMPARE, which allows doubles a small difference.
            QVERIFY2(std::memcmp(&read, &expected, sizeof read) == 0,
                     qPrintable(QString::number(read, 'g', 17)));
            return;
        }
        // A date comes back as an object with its number format and its moment, not as a plain
        // JSON value.
        const QJsonObject date = cell.toObject();
        QCOMPARE(date.value(QStringLiteral("format")).toString(), QString::fromUtf8(c.format));
        QCOMPARE(date.value(QStringLiteral("datetime")).toString(), QString::fromUtf8(c.moment));
    }

private:
    // Lives as long as the test object, since the workbook read in initTestCase lies in its
    // temporary folder.
    ExportFixture m_fixture;
    QJsonObject m_book;
    QString m_sheetXml;
};

QTEST_GUILESS_MAIN(TestCellRule)
#include "TestCellRule.moc"
