#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;

namespace {

struct Case {
    const char* name;
    const char* text;  // what setCell is given; a number's text is read as one
    ValueKind kind;
    double real;  // set as a double where this is not 0
    const char* shown;
};

const Case kCases[] = {
    {"13-digit time stamp", "1630000000000", ValueKind::Integer, 0, "1630000000000"},
    {"12-digit phone number", "491701234567", ValueKind::Integer, 0, "491701234567"},
    {"15-digit id", "123456789012345", ValueKind::Integer, 0, "123456789012345"},
    {"negative 15 digits", "-123456789012345", ValueKind::Integer, 0, "-123456789012345"},
    {"decimal text", "-1234567.8901234", ValueKind::Text, 0, "-1234567.8901234"},
    {"real of 17 digits", "", ValueKind::Unknown, 0.30000000000000004, "0.3"},
    {"real of 15 digits", "", ValueKind::Unknown, 1234567.89012345, "1234567.89012345"},
    {"large real", "", ValueKind::Unknown, 1e21, "1E+21"},
    // Gnumeric shows a minus as the minus sign, wider than a hyphen, in the exponent too.
    {"negative real, negative exponent", "", ValueKind::Unknown, -8.5131377e-244,
     "-8.5131377E-244"},
    {"negative real, one digit past the first", "", ValueKind::Unknown, -1.5e-300, "-1.5E-300"},
    {"negative real below 1E-4", "", ValueKind::Unknown, -3.588663142896331e-05,
     "-3.58866314289633E-05"},
    {"date and time", "2021-08-31 13:45:07", ValueKind::Text, 0, "2021-08-31 13:45:07"},
};

}  // namespace

// Fitted columns are wide enough for what they hold as a spreadsheet program shows it: Gnumeric
// lays every cell out in its column's width (ssconvert's text export "as shown"), where a number
// too wide for its column would show in exponent form or as #####.
class TestColumnWidths : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
        if (ssconvert.isEmpty()) {
            QSKIP(
                "Gnumeric (ssconvert) is not installed; scripts/install-deps.sh test installs it");
        }
        // The widths are measured with the workbook font's metrics, which Carlito has.
        QProcess match;
        match.start(QStringLiteral("fc-match"), {QStringLiteral("Calibri")});
        if (!match.waitForFinished(30000) || !match.readAllStandardOutput().contains("Carlito")) {
            QSKIP(
                "no font with Calibri's metrics (Carlito) is installed; scripts/install-deps.sh "
                "test installs fonts-crosextra-carlito");
        }
        const QString workbook = m_dir.filePath(QStringLiteral("widths.xlsx"));
        {
            Application application(makeFileHandOff(workbook));
            Worksheet& sheet = application.workbooks().add().activeSheet();
            for (int k = 0; k < int(std::size(kCases)); ++k) {
                const Case& c = kCases[k];
                if (c.real != 0) {
                    sheet.setCell(1, k + 1, c.real);
                } else {
                    sheet.setCell(1, k + 1, std::string_view(c.text), c.kind);
                }
            }
            sheet.autoFitColumns();
            application.setVisible(true);
        }
        const QString shownPath = m_dir.filePath(QStringLiteral("shown.txt"));
        QProcess convert;
        convert.start(ssconvert, {QStringLiteral("--export-type=Gnumeric_stf:stf_assistant"),
                                  QStringLiteral("-O"), QStringLiteral("format=preserve"), workbook,
                                  shownPath});
        QVERIFY(convert.waitForFinished(120000));
        QCOMPARE(convert.exitCode(), 0);
        QFile shown(shownPath);
        QVERIFY(shown.open(QIODevice::ReadOnly));
        // Gnumeric shows a minus as the minus sign.
        m_shown = QString::fromUtf8(shown.readAll())
                      .trimmed()
                      .replace(QChar(0x2212), QLatin1Char('-'))
                      .split(QLatin1Char(','));
    }

    void shownWhole_data() {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("shown");
        for (int k = 0; k < int(std::size(kCases)); ++k) {
            QTest::addRow("%s", kCases[k].name) << k << QString::fromUtf8(kCases[k].shown);
        }
    }

    void shownWhole() {
        QFETCH(int, column);
        QFETCH(QString, shown);
        QString cell = m_shown.value(column);
        if (cell.size() > 1 && cell.startsWith(QLatin1Char('"')) &&
            cell.endsWith(QLatin1Char('"'))) {
            cell = cell.mid(1, cell.size() - 2);  // quoted for its space
        }
        QCOMPARE(cell, shown);
    }

private:
    QTemporaryDir m_dir;
    QStringList m_shown;
};

QTEST_GUILESS_MAIN(TestColumnWidths)
#include "TestColumnWidths.moc"
