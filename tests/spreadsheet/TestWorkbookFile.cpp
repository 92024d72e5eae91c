#include <fcntl.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <QtTest>
#include <clocale>

#include "SqliteFixture.h"
#include "TestPaths.h"
#include "WorkbookReadBack.h"
#include "core/Error.h"
#include "core/Yielder.h"
#include "handoff/FileDescriptor.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;
using namespace vantrope::test;

namespace {

// Given in UTC so that the creation time written to the golden core properties depends neither on
// the clock nor on the machine's time zone.
const QDateTime kFixedTime(QDate(2021, 8, 31), QTime(12, 0), Qt::UTC);

// Counts what the application asks of its hand-off; can spoil the write by sending the file
// to a device that is always full.
class RecordingHandOff final : public HandOff {
public:
    RecordingHandOff(std::unique_ptr<HandOff> inner, QStringList& log)
        : m_inner(std::move(inner)), m_log(log) {}

    // The inner hand-off prepares its target even when the write is to be spoiled, so a later
    // abandon has real work to undo. Only the descriptor is swapped; the rest of the target stays
    // as the inner one gave it.
    HandOffTarget prepareTarget() override {
        HandOffTarget target = m_inner->prepareTarget();
        if (spoil) {
            // m_full owns this descriptor and the target merely borrows its number, so it has to
            // stay open until the write has failed and abandon() closes it.
            m_full.reset(::open("/dev/full", O_WRONLY | O_CLOEXEC));
            target.fd = m_full.get();
        }
        m_log << QStringLiteral("prepare");
        return target;
    }
    void complete() override {
        m_log << QStringLiteral("complete");
        m_inner->complete();
    }
    // Closes the full device, if it was opened, and passes the call on, so that the inner hand-off
    // can clean up what it prepared.
    void abandon() override {
        m_log << QStringLiteral("abandon");
        m_full.reset();
        m_inner->abandon();
    }

    // Read at each prepareTarget(), so a test can fail one attempt and let the next one through on
    // the same object.
    bool spoil = false;

private:
    std::unique_ptr<HandOff> m_inner;
    // The log belongs to the test, which must declare it before the Application that ends up
    // owning this object, so that the reference outlives its user.
    QStringList& m_log;
    FileDescriptor m_full;
};

// Stands in for the window: counts its turns and tries to change the workbook meanwhile.
class MeddlingYielder final : public Yielder {
public:
    // Each turn makes one attempt to change A1. A refused attempt raises both counters and one
    // that gets in raises turns alone, so equal counts mean that no change was accepted.
    void yield() override {
        ++turns;
        // Once set it stays set: a single turn away from the application's thread is enough to
        // fail the test, whatever the later turns do.
        onOtherThread = onOtherThread || QThread::currentThread() != qApp->thread();
        try {
            sheet->setCell(1, 1, std::string_view("changed"));
        } catch (const Error&) {
            ++refusals;
        }
    }

    // Must be set before the first write starts, since yield() uses it without a check.
    Worksheet* sheet = nullptr;
    int turns = 0;
    int refusals = 0;
    bool onOtherThread = false;
};

// The workbook of the golden files: an added sheet in front (active), a fitted one behind it.
void fillSampleWorkbook(Workbook& book) {
    // Positions shift down when a sheet goes, so the highest is removed first: taking out 2 first
    // would turn the third sheet into number 2 and leave no 3.
    book.worksheets().remove(3);
    book.worksheets().remove(2);
    Worksheet& data = book.activeSheet();
    data.setName(QStringLiteral("Data"));
    // Comes before the cells because a bold row styles the cells that are set in it afterwards.
    data.setRowBold(1);
    data.freezePanes(1);
    data.autoFilter();
    // Values chosen for what could get lost: "1" and "12.5" come back as numbers, while "007" and
    // "-0" must stay text to keep their zero and sign. The padded name needs its outer spaces, and
    // the last one mixes a control character, text that merely looks like an escape, and XML
    // markup.
    const QList<QStringList> rows{
        {"id", "name", "amount"},
        {"1", QStringLiteral("Zoë Müller"), "12.5"},
        {"2", "  padded  ", "007"},
        {"3", QStringLiteral("a\u0001b _x0041_ <&>"), "-0"},
    };
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            data.setCell(r + 1, c + 1, rows[r][c]);
        }
    }
    // Row 5 starts at column D, so A5 to C5 stay empty and the used area grows to five columns;
    // the shorter rows read back with two nulls at their end.
    data.setCell(5, 4, std::string_view("2021-08-31T13:45"), ValueKind::Text);
    // Needs 17 significant digits. Cut to 15 it would become 0.3, which is a different double and
    // would fail the comparison after reading back.
    data.setCell(5, 5, 0.30000000000000004);
    data.autoFitColumns();
    // The new sheet goes in front of the active one and becomes active itself, so "Data" moves
    // from the first position to the second.
    Worksheet& front = book.worksheets().add();
    front.setName(QStringLiteral("Übersicht"));
    front.setCell(3, 2, std::string_view("=HYPERLINK(\"x\")"));  // out of order on purpose
    front.setCell(1, 1, std::string_view("first"));
    // Replaces the text set in B3 two lines above; the file must hold the later value alone.
    front.setCell(3, 2, std::string_view("=SUM(A1:A2)"));
}

QString golden(const QString& name) {
    return QString::fromUtf8(kTestDataDir) + QStringLiteral("/spreadsheet/") + name;
}

}  // namespace

// Workbooks as they reach the file: read back by openpyxl, compared with golden XML, and
// written off the calling thread.
class TestWorkbookFile : public QObject {
    Q_OBJECT

private slots:
    void readBackByAnIndependentReader() {
        const QString path = m_dir.filePath(QStringLiteral("sample.xlsx"));
        {
            Application application(makeFileHandOff(path));
            fillSampleWorkbook(application.workbooks().add());
            application.setVisible(true);
            QVERIFY(application.isVisible());
        }
        const QJsonObject book = readWorkbook(path);
        // Counted from 0, so this is the sheet that was added last.
        QCOMPARE(book.value("active").toInt(), 0);
        const QJsonArray sheets = book.value("sheets").toArray();
        QCOMPARE(sheets.size(), 2);
        QCOMPARE(sheets.at(0).toObject().value("name").toString(), QStringLiteral("Übersicht"));
        QCOMPARE(sheets.at(1).toObject().value("name").toString(), QStringLiteral("Data"));

        // The reader gives a full rectangle from A1 to the last used cell, B3 here, so the
        // untouched row 2 shows up as a row of nulls.
        QCOMPARE(sheetRowsOf(book, 0), QJsonArray({QJsonArray{"first", QJsonValue()},
                                                   QJsonArray{QJsonValue(), QJsonValue()},
                                                   QJsonArray{QJsonValue(), "=SUM(A1:A2)"}}));
        const QJsonArray data = sheetRowsOf(book, 1);
        const QJsonValue none;
        QCOMPARE(data.at(0).toArray(), QJsonArray({"id", "name", "amount", none, none}));
        QCOMPARE(data.at(1).toArray(),
                 QJsonArray({1, QStringLiteral("Zoë Müller"), 12.5, none, none}));
        QCOMPARE(data.at(2).toArray(), QJsonArray({2, "  padded  ", "007", none, none}));
        // The control character is stored in escaped form, so the text is decoded before
        // comparing. The literal _x0041_ must come out unchanged and not as the letter A.
        QCOMPARE(decodeEscapes(data.at(3).toArray().at(1).toString()),
                 QStringLiteral("a\u0001b _x0041_ <&>"));
        QCOMPARE(data.at(3).toArray().at(2).toString(), QStringLiteral("-0"));
        // The "T" of the text is kept as a quoted literal in the number format, and the format
        // stops at minutes because the text had no seconds.
        const QJsonObject date{{"datetime", "2021-08-31T13:45:00.000"},
                               {"format", "yyyy-mm-dd\"T\"hh:mm"}};
        QCOMPARE(data.at(4).toArray(), QJsonArray({none, none, none, date, 0.30000000000000004}));

        // Widths as Excel stores them: the text's width in digits of the font (the bold header
        // "amount" takes 7, and 3 more for its filter button) and 5 pixels of padding.
        const QJsonObject widths = sheets.at(1).toObject().value("widths").toObject();
        // Column A follows the same sum as C: 2 digits for "id" and 3 for the filter button make
        // 5.
        const QList<std::pair<const char*, int>> expected{{"A", 5}, {"B", 14}, {"C", 10}};
        for (const auto& [column, characters] : expected) {
            const double width = widths.value(column).toDouble();
            // A digit is 7 pixels wide, so 5 pixels of padding add 5/7. Column C should be 10 +
            // 0.714 = 10.714, and the tolerance of 0.1 is far too small to hide an error of one
            // digit.
            QVERIFY2(qAbs(width - (characters + 5.0 / 7)) < 0.1,
                     qPrintable(QStringLiteral("%1: %2").arg(column).arg(width)));
        }
        // The front sheet was never fitted, so it must carry no widths of its own.
        QVERIFY(sheets.at(0).toObject().value("widths").toObject().isEmpty());
    }

    void goldenXml_data() {
        QTest::addColumn<QString>("member");
        QTest::addColumn<QString>("file");
        QTest::addRow("workbook") << "xl/workbook.xml"
                                  << "workbook.xml";
        // Sheet parts are numbered by position and not by age: the sheet added last stands in
        // front and is therefore sheet1.xml, while "Data" becomes sheet2.xml.
        QTest::addRow("active sheet") << "xl/worksheets/sheet1.xml"
                                      << "sheet-active.xml";
        QTest::addRow("fitted sheet") << "xl/worksheets/sheet2.xml"
                                      << "sheet-fitted.xml";
        QTest::addRow("core properties") << "docProps/core.xml"
                                         << "core.xml";
        QTest::addRow("content types") << "[Content_Types].xml"
                                       << "content-types.xml";
        QTest::addRow("workbook relationships") << "xl/_rels/workbook.xml.rels"
                                                << "workbook.xml.rels";
        QTest::addRow("application properties") << "docProps/app.xml"
                                                << "app.xml";
        QTest::addRow("styles") << "xl/styles.xml"
                                << "styles.xml";
    }

    // Runs once for each data row, comparing one zip member with its golden file.
    void goldenXml() {
        QFETCH(QString, member);
        QFETCH(QString, file);
        const QString path = m_dir.filePath(QStringLiteral("golden.xlsx"));
        // The first row to run writes the workbook and the others reuse it, since the directory
        // lives as long as the test object.
        if (!QFile::exists(path)) {
            ApplicationOptions options;
            options.creationTime = kFixedTime;
            Application application(makeFileHandOff(path), nullptr, options);
            fillSampleWorkbook(application.workbooks().add());
            application.setVisible(true);
        }
        const QByteArray xml = zipMember(path, member);
        QVERIFY(!xml.isEmpty());
        // With the variable set, the golden file is first replaced by the present output, so the
        // comparison below then passes by construction. The changed golden files have to be read
        // through by hand. The block closes the file, which flushes it before it is read again.
        if (qEnvironmentVariableIsSet("VANTROPE_UPDATE_GOLDEN")) {
            QFile out(golden(file));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(xml);
        }
        QCOMPARE(QString::fromUtf8(xml), QString::fromUtf8(fileBytes(golden(file))));
    }

    // A decimal comma in the process locale must not reach the file's numbers or widths.
    void numbersIgnoreTheLocale() {
        QTemporaryDir locales;
        QProcess localedef;
        // Builds the locale in a private directory, so the test needs no German locale installed
        // on the system and changes none.
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
        if (!localedef.waitForFinished(60000) || localedef.exitCode() != 0) {
            QSKIP("no German locale can be made here");
        }
        // Tells the C library where setlocale should look for the locale just built.
        qputenv("LOCPATH", locales.path().toLocal8Bit());
        const bool loaded = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        qunsetenv("LOCPATH");  // the locale stays loaded
        if (!loaded) {
            QSKIP("the German locale does not load");
        }
        const QString path = m_dir.filePath(QStringLiteral("german.xlsx"));
        {
            Application application(makeFileHandOff(path));
            Worksheet& sheet = application.workbooks().add().activeSheet();
            sheet.setCell(1, 1, std::string_view("0.5"));
            sheet.setCell(1, 2, std::string_view("-1234.75"));
            sheet.autoFitColumns();
            application.setVisible(true);
        }
        // The locale belongs to the whole process, so it is put back before the checks and the
        // tests that follow. The workbook was already written under the German one.
        std::setlocale(LC_ALL, "C.UTF-8");
        const QByteArray xml = zipMember(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(xml.contains("<v>0.5</v>") && xml.contains("<v>-1234.75</v>"), xml.constData());
        // "0.5" takes three characters, so its column is 3 and a fraction wide; a decimal comma
        // would show up as 3, followed by the fraction.
        QVERIFY2(!xml.contains("width=\"3,"), xml.constData());
        QCOMPARE(sheetRowsOf(readWorkbook(path), 0).at(0).toArray(), QJsonArray({0.5, -1234.75}));
    }

    // Streaming readers meet the workbook, then the styles (so that a date cell's format is
    // known when the cell is read), then the sheets, and the document properties last.
    void partsComeInTheOrderStreamingReadersNeed() {
        const QString path = m_dir.filePath(QStringLiteral("order.xlsx"));
        {
            Application application(makeFileHandOff(path));
            fillSampleWorkbook(application.workbooks().add());
            application.setVisible(true);
        }
        // The whole list is compared, so an extra member fails the test as much as a misplaced
        // one. The sample keeps two sheets, hence two sheet parts.
        QCOMPARE(
            zipMemberNames(path),
            (QStringList{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                         "xl/_rels/workbook.xml.rels", "xl/styles.xml", "xl/worksheets/sheet1.xml",
                         "xl/worksheets/sheet2.xml", "docProps/core.xml", "docProps/app.xml"}));
    }

    // Covers the cap at 255 and the widths just below it, whose fraction is the padding: 5/7 of a
    // digit cut down to whole 256ths is 182/256 = 0.7109375.
    void fittedWidthsStayWithinTheMaximum() {
        const QString path = m_dir.filePath(QStringLiteral("wide.xlsx"));
        {
            Application application(makeFileHandOff(path));
            Worksheet& sheet = application.workbooks().add().activeSheet();
            // 300 wide letters go far beyond the limit, so the stored width must be exactly 255,
            // with no padding on top.
            sheet.setCell(1, 1, QString(300, QLatin1Char('w')));
            sheet.setCell(1, 2, QString(254, QLatin1Char('0')));        // a text of 254 digits
            sheet.setCell(1, 3, std::string_view("-1234567.8901234"));  // 14 digits, sign, point
            sheet.autoFitColumns();
            application.setVisible(true);
        }
        const QByteArray xml = zipMember(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(xml.contains("<col min=\"1\" max=\"1\" width=\"255\" customWidth=\"1\"/>"),
                 xml.constData());
        // 254 digits and the padding come to 254.7109375, still under 255, so the cap must not
        // touch this column.
        QVERIFY2(xml.contains("<col min=\"2\" max=\"2\" width=\"254.7109375\""), xml.constData());
        // 14 digits, the sign and the point count as 16 characters, which with the padding gives
        // 16.7109375.
        QVERIFY2(xml.contains("<col min=\"3\" max=\"3\" width=\"16.7109375\""), xml.constData());
        const QJsonObject widths = readWorkbook(path)
                                       .value("sheets")
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value("widths")
                                       .toObject();
        QCOMPARE(widths.value("A").toDouble(), 255.0);
    }

    // A filtered header's column holds its text beside the button as LibreOffice draws them at
    // 96 dots per inch: 2 pixels before the text, the 18-pixel button and the grid line after
    // it, in columns of about 7.1 pixels a unit beyond the 0.71 of padding. The pixels are the
    // texts' as LibreOffice drew them in bold; wide letters take more than their share.
    void filteredHeadersKeepClearOfTheirButton_data() {
        QTest::addColumn<QString>("header");
        QTest::addColumn<int>("drawnPixels");
        QTest::addRow("30 W") << QString(30, 'W') << 420;
        QTest::addRow("60 W") << QString(60, 'W') << 840;
        QTest::addRow("20 m") << QString(20, 'm') << 239;
        QTest::addRow("digits and a letter") << QStringLiteral("0000000000x") << 88;
        QTest::addRow("W and a") << QStringLiteral("Wa").repeated(15) << 315;
        QTest::addRow("short") << QStringLiteral("id") << 12;
    }

    void filteredHeadersKeepClearOfTheirButton() {
        QFETCH(QString, header);
        QFETCH(int, drawnPixels);
        const QString path = m_dir.filePath(QStringLiteral("filtered-header.xlsx"));
        {
            Application application(makeFileHandOff(path));
            Worksheet& sheet = application.workbooks().add().activeSheet();
            sheet.setRowBold(1);
            sheet.autoFilter();
            sheet.setCell(1, 1, header, ValueKind::Name);
            sheet.autoFitColumns();
            application.setVisible(true);
        }
        const double width = readWorkbook(path)
                                 .value("sheets")
                                 .toArray()
                                 .at(0)
                                 .toObject()
                                 .value("widths")
                                 .toObject()
                                 .value("A")
                                 .toDouble();
        QVERIFY2(7.1 * width >= 2 + drawnPixels + 1 + 18 + 1, qPrintable(QString::number(width)));
        QFile::remove(path);
    }

    // A bold row styles the cells set in it afterwards, whatever they hold; the pane keeps the
    // top rows in view. A bold text is wider than the same text in the regular font, and its
    // column is fitted to the bold width.
    void boldRowsAndFrozenPanes() {
        const std::string wide(30, 'W');
        const QString path = m_dir.filePath(QStringLiteral("header.xlsx"));
        {
            Application application(makeFileHandOff(path));
            Worksheet& sheet = application.workbooks().add().activeSheet();
            sheet.setRowBold(2);
            sheet.freezePanes(2);
            sheet.setCell(1, 1, std::string_view("plain"));
            sheet.setCell(2, 1, std::string_view("bold"));
            sheet.setCell(2, 2, 2.5);
            sheet.setCell(2, 3, std::string_view("2021-08-31"), ValueKind::Text);
            sheet.setCell(3, 1, std::string_view("2021-08-31"), ValueKind::Text);
            sheet.setCell(2, 4, std::string_view(wide));
            sheet.setCell(3, 5, std::string_view(wide));
            QVERIFY_THROWS_EXCEPTION(Error, sheet.freezePanes(-1));
            QVERIFY_THROWS_EXCEPTION(Error, sheet.setRowBold(0));
            sheet.autoFitColumns();
            application.setVisible(true);
        }
        const QJsonObject sheet = readWorkbook(path).value("sheets").toArray().at(0).toObject();
        QCOMPARE(sheet.value("freeze").toString(), QStringLiteral("A3"));
        QCOMPARE(sheet.value("boldRows").toArray(), QJsonArray({2}));
        const QJsonObject date{{"datetime", "2021-08-31T00:00:00.000"}, {"format", "yyyy-mm-dd"}};
        QCOMPARE(sheet.value("rows").toArray().at(1).toArray(),
                 QJsonArray({"bold", 2.5, date, QString::fromStdString(wide), QJsonValue()}));
        QCOMPARE(sheet.value("rows").toArray().at(2).toArray().at(0), QJsonValue(date));
        // Digits of the regular font and 5 pixels of padding, in 256ths as Excel keeps them.
        const QJsonObject widths = sheet.value("widths").toObject();
        QCOMPARE(widths.value("D").toDouble(), 56 + 182 / 256.0);  // bold
        QCOMPARE(widths.value("E").toDouble(), 55 + 182 / 256.0);
    }

    // The filter goes over the cells as they are at the end; the workbook names its range as
    // Excel does, for the sheet at its position, where every reader can take the name.
    void filtersAndTheirNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cells");        // "in order", "out of order" or "none"
        QTest::addColumn<QString>("filter");       // as openpyxl reads it; empty: none
        QTest::addColumn<QString>("definedName");  // in the workbook part; empty: none
        // localSheetId counts from 0, and the filtered sheet ends up second because another is
        // added in front of it, hence 1.
        QTest::addRow("plain name") << "Data"
                                    << "in order"
                                    << "A1:C2"
                                    << "<definedName name=\"_xlnm._FilterDatabase\" "
                                       "localSheetId=\"1\" hidden=\"1\">'Data'!$A$1:$C$2"
                                       "</definedName>";
        // Sorted when the workbook is written, which finds the range another way.
        QTest::addRow("cells out of order")
            << "Data"
            << "out of order"
            << "A1:C2"
            << "localSheetId=\"1\" hidden=\"1\">'Data'!$A$1:$C$2</definedName>";
        // The sheet name goes through XML escaping, which turns the ampersand into an entity.
        QTest::addRow("name that needs quoting")
            << "Q&A 2021-08"
            << "in order"
            << "A1:C2"
            << "localSheetId=\"1\" hidden=\"1\">'Q&amp;A 2021-08'!$A$1:$C$2</definedName>";
        // Without the name LibreOffice shows no filter.
        QTest::addRow("apostrophe")
            << "Bob's"
            << "in order"
            << "A1:C2"
            << "localSheetId=\"1\" hidden=\"1\">'Bob''s'!$A$1:$C$2</definedName>";
        // Without cells there is no range to cover, so neither the filter nor its name may appear
        // in the file.
        QTest::addRow("no cells") << "Empty"
                                  << "none"
                                  << ""
                                  << "";
    }

    void filtersAndTheirNames() {
        QFETCH(QString, name);
        QFETCH(QString, cells);
        QFETCH(QString, filter);
        QFETCH(QString, definedName);
        const QString path = m_dir.filePath(QStringLiteral("filtered.xlsx"));
        {
            Application application(makeFileHandOff(path));
            Workbook& book = application.workbooks().add();
            Worksheet& filtered = book.activeSheet();
            filtered.setName(name);
            filtered.autoFilter();
            if (cells == QLatin1String("out of order")) {
                // Row 2 is touched before row 1, which breaks the row order. The same value is set
                // again below, so the final cells match those of the ordered case.
                filtered.setCell(2, 1, 1.0);
            }
            if (cells != QLatin1String("none")) {
                filtered.setCell(1, 1, std::string_view("id"));
                // B1 and C2 are never set, yet the range is A1:C2: it is the rectangle around the
                // used cells.
                filtered.setCell(1, 3, std::string_view("name"));
                filtered.setCell(2, 1, 1.0);
            }
            // Added after autoFilter() was called, so the position in the defined name has to be
            // the one at the time of writing and not the one when the filter was asked for.
            book.worksheets().add().setCell(1, 1, std::string_view("in front, unfiltered"));
            application.setVisible(true);
        }
        const QJsonArray sheets = readWorkbook(path).value("sheets").toArray();
        QCOMPARE(sheets.at(0).toObject().value("filter"), QJsonValue());
        // For a sheet without a filter the reader gives null, which becomes an empty string here
        // and so matches the empty expectation.
        QCOMPARE(sheets.at(1).toObject().value("filter").toString(), filter);
        const QString workbookXml = QString::fromUtf8(zipMember(path, "xl/workbook.xml"));
        if (definedName.isEmpty()) {
            QVERIFY2(!workbookXml.contains(QLatin1String("definedName")), qPrintable(workbookXml));
        } else {
            QVERIFY2(workbookXml.contains(definedName), qPrintable(workbookXml));
        }
        // Every data row writes to this same path, so the next one starts without the file.
        QFile::remove(path);
    }

    // The log and the yielder are declared before the Application, which uses both until it is
    // destroyed.
    void writtenOffTheCallingThread() {
        const QString path = m_dir.filePath(QStringLiteral("big.xlsx"));
        QStringList log;
        MeddlingYielder yielder;
        Application application(std::make_unique<RecordingHandOff>(makeFileHandOff(path), log),
                                &yielder);
        Worksheet& sheet = application.workbooks().add().activeSheet();
        yielder.sheet = &sheet;
        // Column by column, so that the write has to sort the cells and make all of the XML:
        // that takes many of the waiting thread's turns, however fast the compression is.
        std::string text;
        // From the second column on, each column starts again at row 1 after row 20000, so the
        // cells are out of row order. There are 200,000 in all.
        for (int column = 1; column <= 10; ++column) {
            for (int row = 1; row <= 20000; ++row) {
                text = "text " + std::to_string(row * column);
                sheet.setCell(row, column, text);
            }
        }
        // Returns when the write is over; in the meantime the yielder gets its turns on this
        // thread.
        application.setVisible(true);
        QVERIFY(yielder.turns > 0);
        QCOMPARE(yielder.refusals, yielder.turns);
        QVERIFY(!yielder.onOtherThread);
        QCOMPARE(log, (QStringList{"prepare", "complete"}));
        // The change tried during the write did not get in.
        const QByteArray xml = zipMember(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        // The text is row times column: 1 for A1, the cell the yielder tries to change, and 20000
        // * 10 = 200000 for the last cell, J20000.
        QVERIFY(xml.contains("<c r=\"A1\" t=\"inlineStr\"><is><t>text 1</t>"));
        QVERIFY(xml.contains("<c r=\"J20000\" t=\"inlineStr\"><is><t>text 200000</t>"));
        QVERIFY(!xml.contains("changed"));
    }

    void failedWriteLeavesTheOldFile() {
        const QString path = m_dir.filePath(QStringLiteral("kept.xlsx"));
        {
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("the earlier file");
        }
        QStringList log;
        auto handOff = std::make_unique<RecordingHandOff>(makeFileHandOff(path), log);
        // Ownership moves into the Application below; the reference stays good for as long as that
        // lives and lets the test switch spoil off again.
        RecordingHandOff& recording = *handOff;
        recording.spoil = true;
        Application application(std::move(handOff));
        application.workbooks().add().activeSheet().setCell(1, 1, std::string_view("new"));
        try {
            application.setVisible(true);
            QFAIL("the write did not fail");
        } catch (const Error& error) {
            QVERIFY2(error.description().startsWith(QStringLiteral("Could not write the workbook")),
                     qPrintable(error.description()));
        }
        QVERIFY(!application.isVisible());
        QCOMPARE(log, (QStringList{"prepare", "abandon"}));
        QCOMPARE(fileBytes(path), QByteArray("the earlier file"));
        // Hidden files are listed too, so a leftover temporary file with "kept" in its name would
        // be found beside the old one.
        QCOMPARE(QDir(m_dir.path()).entryList({"*kept*"}, QDir::Files | QDir::Hidden),
                 QStringList{"kept.xlsx"});

        // The workbook is still there: a second attempt writes it.
        recording.spoil = false;
        application.setVisible(true);
        // The second attempt goes through a complete round of its own, starting with a new
        // prepare.
        QCOMPARE(log, (QStringList{"prepare", "abandon", "prepare", "complete"}));
        QCOMPARE(sheetRowsOf(readWorkbook(path), 0), QJsonArray{QJsonValue(QJsonArray{"new"})});
    }

    void eachWorkbookIsHandedOverOnce() {
        QStringList log;
        auto handOff = std::make_unique<RecordingHandOff>(
            makeFileHandOff(m_dir.filePath(QStringLiteral("once.xlsx"))), log);
        Application application(std::move(handOff));
        application.setVisible(true);
        application.setVisible(false);
        QCOMPARE(log, QStringList{});  // no workbook, nothing to hand over
        Workbook& first = application.workbooks().add();
        application.workbooks().add();
        application.setVisible(true);
        // Both workbooks are already handed over, so showing again, even after hiding, adds
        // nothing to the log.
        application.setVisible(true);
        application.setVisible(false);
        application.setVisible(true);
        // Two workbooks give two pairs, and each is completed before the next is prepared.
        QCOMPARE(log, (QStringList{"prepare", "complete", "prepare", "complete"}));

        // A change that could no longer reach the file is refused, not lost in silence.
        QVERIFY_THROWS_EXCEPTION(Error, first.activeSheet().setCell(1, 1, std::string_view("x")));
        QVERIFY_THROWS_EXCEPTION(Error, first.worksheets().add());
        // A workbook added to the visible application is handed over when shown again.
        application.workbooks().add();
        application.setVisible(true);
        // Three workbooks with two entries each; the two earlier ones were not written again.
        QCOMPARE(log.size(), 6);
    }

private:
    QTemporaryDir m_dir;
};

// Makes a QCoreApplication, so the tests run without a display, and the yielder has an application
// whose thread it can compare with.
QTEST_GUILESS_MAIN(TestWorkbookFile)
#include "TestWorkbookFile.moc"
