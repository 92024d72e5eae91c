/*
 * Writes a table of awkward texts into one workbook, one text to a row, and checks what comes back
 * from it. initTestCase builds the file and reads it once into m_shown, and textComesBack then
 * compares one row at a time. A last test lets LibreOffice read the same file, to show that the
 * escaping works outside this project's own reader. The position in cases() ties everything
 * together: it gives the sheet row, the entry in m_shown and the line of the CSV.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>

#include "TestPaths.h"
#include "WorkbookReadBack.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// The bytes are a QByteArray and not a C string because some cases contain NUL, which would end a
// C string early; those cases give their length explicitly.
struct Case {
    const char* name;
    QByteArray bytes;  // what setCell is given
    QString shown;     // what a spreadsheet program shows
};

// Builds a text from single UTF-16 units, so that NUL, controls and non-characters can be written
// as numbers, as in units({'a', 0, 'b'}).
QString units(std::initializer_list<char16_t> list) {
    QString text;
    for (const char16_t unit : list) {
        text += QChar(unit);
    }
    return text;
}

// LibreOffice takes a text with a line feed as lines, each CR LF or lone CR one line break
// (a line feed); a text without a line feed keeps its CRs.
QString shownByLibreOffice(QString text) {
    // The control-character case shows the rule: it contains a line feed, so its lone CR becomes a
    // line feed as well. "\ra\r" has none and stays unchanged.
    if (text.contains(QLatin1Char('\n'))) {
        // The pairs must go first; otherwise "a\r\nb" would end up with two line feeds in place of
        // one.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

// The list is built on first use and stays fixed, so an index means the same case in every test.
// New cases can go anywhere, as nothing refers to a fixed position. The two longest texts each
// come to 32767 UTF-16 units: 32766 + 1, and 16383 pairs + 1.
const QList<Case>& cases() {
    static const QList<Case> all = [] {
        QByteArray controls;
        QString controlsShown;
        // Covers 1 to 31; NUL has cases of its own. The bar after each control keeps CR and LF
        // from standing side by side and being taken for one line break.
        for (char c = 1; c < 0x20; ++c) {
            controls += c;
            controls += '|';
            controlsShown += QChar(c);
            controlsShown += QLatin1Char('|');
        }
        // Bad UTF-8 gives one U+FFFD for each part that cannot be decoded. A sequence cut short is
        // one part, so E2 82 gives one mark. In E0 80 AF the second byte can never follow the
        // first, so each of the three bytes gets its own.
        const QString fffd(QChar(0xFFFD));
        // Text followed by an escaped character is the subtle case. In "_x0041" before a CR, the
        // escape "_x000D_" begins with an underscore, which would complete "_x0041_" and be read
        // back as "A". The writer has to escape the first underscore although the text itself
        // holds no complete escape.
        return QList<Case>{
            {"C0 controls", controls, controlsShown},
            {"NUL inside", QByteArray("a\0b", 3), units({'a', 0, 'b'})},
            {"NUL alone", QByteArray("\0", 1), units({0})},
            {"escape-like text", "_x0041_", "_x0041_"},
            {"escaped underscore", "_x005F_", "_x005F_"},
            {"lower-case hex", "_x00e9_", "_x00e9_"},
            {"CR LF", "a\r\nb", "a\r\nb"},
            {"CR at both ends", "\ra\r", "\ra\r"},
            {"escape-like before a CR", "_x0041\r", "_x0041\r"},
            {"escape-like before a control", "_xABCD\x01",
             units({'_', 'x', 'A', 'B', 'C', 'D', 1})},
            {"escape-like before a NUL", QByteArray("_x0041\0", 7),
             units({'_', 'x', '0', '0', '4', '1', 0})},
            {"escape-like before a non-character", "_x0041\xEF\xBF\xBE",
             units({'_', 'x', '0', '0', '4', '1', 0xFFFE})},
            {"five hex digits", "_x12345_", "_x12345_"},
            {"capital X", "_X0041_", "_X0041_"},
            {"doubled underscores", "__x0041__", "__x0041__"},
            {"escapes in a row", "_x0041__x0042_", "_x0041__x0042_"},
            {"non-characters", "\xEF\xBF\xBE\xEF\xBF\xBF", units({0xFFFE, 0xFFFF})},
            {"replacement character", "\xEF\xBF\xBD", fffd},
            {"DEL and a C1 control", "\x7F\xC2\x85", units({0x7F, 0x85})},
            {"letters of other scripts", "Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
             QStringLiteral("Zoë 日本 \U0001F600")},
            {"spaces at both ends", "  both ends  ", "  both ends  "},
            {"XML specials", "<&>\"'", "<&>\"'"},
            {"formula text", "=1+1", "=1+1"},
            {"bad byte", "bad\xFF", "bad" + fffd},
            {"stray continuation byte", "\x80x", fffd + "x"},
            {"overlong two bytes", "\xC0\xAF", fffd + fffd},
            {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
            {"surrogate in UTF-8", "\xED\xA0\x80", fffd + fffd + fffd},
            {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
            {"lead byte F5", "\xF5\x80", fffd + fffd},
            {"five-byte form", "\xF8\x88\x80\x80\x80", fffd + fffd + fffd + fffd + fffd},
            {"cut short at the end", "\xE2\x82", fffd},
            {"cut short before a letter", "\xE2\x82z", fffd + "z"},
            {"cut short four-byte form", "\xF0\x9F\x98!", fffd + "!"},
            {"longest text with a control", QByteArray(32766, 'x') + '\x01',
             QString(32766, 'x') + QChar(1)},
            {"longest text of pairs", QByteArray("\xF0\x9F\x98\x80").repeated(16383) + "x",
             QStringLiteral("\U0001F600").repeated(16383) + "x"},
        };
    }();
    return all;
}

}  // namespace

// Texts reach the file exactly: characters XML cannot hold, and text that looks like the
// file's own escapes, come back as they were given; bad UTF-8 comes back with U+FFFD.
class TestCellEscaping : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        const QString path = workbookPath();
        {
            Application application(makeFileHandOff(path));
            Worksheet& sheet = application.workbooks().add().activeSheet();
            for (int row = 0; row < cases().size(); ++row) {
                const QByteArray& bytes = cases()[row].bytes;
                // The view carries its length, so bytes after a NUL still reach the cell. Sheet
                // rows count from 1, the list from 0.
                sheet.setCell(row + 1, 1, std::string_view(bytes.constData(), bytes.size()));
            }
            // This comes after the last cell is set, and the Application is gone at the end of the
            // block before the file is read.
            application.setVisible(true);
        }
        for (const QJsonValue row : readWorkbook(path)
                                        .value("sheets")
                                        .toArray()
                                        .at(0)
                                        .toObject()
                                        .value("rows")
                                        .toArray()) {
            m_shown << decodeEscapes(row.toArray().at(0).toString());
        }
        // A lost or extra row would shift all later comparisons, so the count is checked first. If
        // this fails, Qt Test runs none of the other tests.
        QCOMPARE(m_shown.size(), cases().size());
    }

    void textComesBack_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("shown");
        for (int row = 0; row < cases().size(); ++row) {
            // The name is passed as an argument because addRow takes a printf format, in which a
            // percent sign would have a meaning.
            QTest::addRow("%s", cases()[row].name) << row << cases()[row].shown;
        }
    }

    void textComesBack() {
        QFETCH(int, row);
        QFETCH(QString, shown);
        // value() gives an empty text for an index out of range, where at() would stop the
        // program.
        QCOMPARE(m_shown.value(row), shown);
    }

    // The same texts through a real spreadsheet program, where one is installed: LibreOffice
    // converts the workbook to UTF-8 CSV, which python3's csv module reads.
    void spreadsheetProgramShowsTheSameText() {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty()) {
            QSKIP("LibreOffice is not installed");
        }
        QProcess convert;
        // The separate profile keeps the conversion away from the user's settings and from a
        // LibreOffice that is already running. In the filter options, 44 and 34 are the character
        // codes of comma and double quote, and 76 selects UTF-8.
        convert.start(
            soffice, {QStringLiteral("--headless"),
                      QStringLiteral("-env:UserInstallation=") +
                          QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("profile"))).toString(),
                      QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76"),
                      QStringLiteral("--outdir"), m_dir.path(), workbookPath()});
        QVERIFY(convert.waitForFinished(300000));
        QProcess python;
        // LibreOffice names its output after the workbook, hence escaping.csv. Opening with
        // newline='' stops Python from changing the line breaks inside a field. json.dump writes
        // plain ASCII, so the encoding of the output stream does not matter.
        python.start(QString::fromUtf8(kSystemPython),
                     {QStringLiteral("-c"),
                      QStringLiteral("import csv, json, sys\n"
                                     "rows = csv.reader(open(sys.argv[1], encoding='utf-8', "
                                     "newline=''))\n"
                                     "json.dump([r[0] if r else '' for r in rows], sys.stdout)"),
                      m_dir.filePath(QStringLiteral("escaping.csv"))});
        QVERIFY(python.waitForFinished(60000));
        const QJsonArray shown = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        // A conversion or script that produced nothing shows up here, as a count of 0.
        QCOMPARE(shown.size(), cases().size());
        // Differences are collected so that one slow conversion reports all failing cases
        // together.
        QStringList differences;
        for (int row = 0; row < cases().size(); ++row) {
            const QString expected = shownByLibreOffice(cases()[row].shown);
            if (shown.at(row).toString() != expected) {
                // As JSON, control characters appear as visible escapes in the failure message.
                differences << QString::fromLatin1(cases()[row].name) + QStringLiteral(": ") +
                                   QString::fromLatin1(QJsonDocument(QJsonArray{shown.at(row)})
                                                           .toJson(QJsonDocument::Compact));
            }
        }
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QStringLiteral("; "))));
    }

private:
    QString workbookPath() const { return m_dir.filePath(QStringLiteral("escaping.xlsx")); }

    QTemporaryDir m_dir;
    // Filled by initTestCase with the decoded texts, in the order of cases().
    QStringList m_shown;
};

QTEST_GUILESS_MAIN(TestCellEscaping)
#include "TestCellEscaping.moc"
