/*
 * Checks how date format codes are judged, how texts become dates in a column of dates, and which
 * styles and widths a workbook gets from the codes. Refusals come from dateFormatCodeProblem,
 * serials and format numbers from encodeCellValue, and a CellStyles built from DateFormats ties
 * each date shape to a number format and a width. Shapes and format numbers count from 1, with 0
 * standing for no date format. The rows do not depend on one another.
 */
#include <QtTest>

#include "xlsx/values/CellContent.h"
#include "xlsx/values/CellStyles.h"
#include "xlsx/values/DateText.h"
#include "xlsx/values/NumberFormatCode.h"

using namespace vantrope;

// The date format codes a user may give, checked as a spreadsheet program checks them, and the
// styles a workbook's date formats give.
class TestDateFormats : public QObject {
    Q_OBJECT

private slots:
    void codesAcceptedAndRefused_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("problem");  // a piece of the reason; empty: accepted

        const auto accepted = [](const char* name, const QString& code) {
            QTest::addRow("%s", name) << code << QString();
        };
        const auto refused = [](const char* name, const QString& code, const char* problem) {
            QTest::addRow("%s", name) << code << QString::fromLatin1(problem);
        };
        accepted("day first with a time", "dd.mm.yyyy hh:mm");
        accepted("ISO with a quoted T", "yyyy-mm-dd\"T\"hh:mm:ss.000");
        accepted("month and day names", "dddd, d mmmm yyyy");
        accepted("capitals", "DD/MM/YYYY HH:MM:SS");
        accepted("twelve hours", "m/d/yyyy h:mm AM/PM");
        accepted("short mark", "h:mm A/P");
        accepted("locale tag", "[$-409]mmm d, yyyy");
        accepted("currency and locale tag", "[$\u20AC-407]dd.mm.yyyy");
        accepted("colour and condition", "[Blue][>=0]yyyy-mm-dd;[Red]General");
        accepted("colour number", "[Color12]yyyy");
        accepted("elapsed hours", "[h]:mm:ss");
        accepted("escaped letter", "yyyy\\Wmm");
        // Both signs take the next character with them: * repeats it to fill the cell, _ leaves a
        // space as wide as it. That is why a code may not end in *, as a row below checks.
        accepted("fill and space", "yyyy* _)");
        // Letters of another script pass without quotes, while a Latin letter that is no date
        // part, like the x below, is refused.
        accepted("words of another script", QStringLiteral("yyyy\u5E74m\u6708d\u65E5"));
        accepted("four sections", "yyyy;yyyy;yyyy;@");
        accepted("255 characters", QString(255, QLatin1Char('y')));

        refused("empty", "", "is empty");
        refused("a letter that is no part", "yyyy-mm-dd x", "letter \"x\"");
        refused("era year", "e-mm-dd", "letter \"e\"");
        refused("open quote", "yyyy \"at", "not closed");
        refused("open bracket", "yyyy [h", "is not closed");
        refused("unknown colour", "[Purple]yyyy", "[Purple] is no colour");
        refused("colour number too high", "[Color57]yyyy", "[Color57]");
        refused("empty brackets", "[]yyyy", "[] is no colour");
        refused("backslash at the end", "yyyy\\", "ends in \"\\\"");
        refused("fill at the end", "yyyy*", "ends in \"*\"");
        refused("no date part", "0.00", "no date or time part");
        // A later section does not count: a date's serial is positive, and the first section is
        // the one for positive numbers.
        refused("date only in a later section", "General;yyyy", "no date or time part");
        refused("only literal text", "\"yyyy\"", "no date or time part");
        refused("five sections", "yyyy;yyyy;yyyy;yyyy;yyyy", "more than four sections");
        // Zeros do pass as fractions of a second, as in ss.000 above.
        refused("digit beside date parts", "yyyy 0", "Digit placeholders");
        refused("text placeholder beside date parts", "@ yyyy", "Digit placeholders");
        refused("256 characters", QString(256, QLatin1Char('y')), "255 characters");
        refused("control character", "yyyy\tmm", "control character");
    }

    void codesAcceptedAndRefused() {
        QFETCH(QString, code);
        QFETCH(QString, problem);
        const std::optional<QString> found = dateFormatCodeProblem(code);
        if (problem.isEmpty()) {
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        } else {
            // QVERIFY leaves the slot on failure, so the optional holds a value in the next line.
            QVERIFY(found);
            QVERIFY2(found->contains(problem), qPrintable(*found));
        }
    }

    // A column of dates reads the basic form too; by default those digits are a number.
    void chosenDateText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<double>("serial");  // 0: no date
        // Days count from 1 January 1900 as 1, so 31 August 2021 is 44439, and noon adds .5 in the
        // row with a time.
        QTest::addRow("basic form") << QByteArray("20210831") << 44439.0;
        QTest::addRow("extended form") << QByteArray("2021-08-31") << 44439.0;
        QTest::addRow("with a time") << QByteArray("2021-08-31 12:00") << 44439.5;
        QTest::addRow("no such day") << QByteArray("20210231") << 0.0;
        // Spreadsheets count a 29 February 1900 that never was, so serials before March 1900 are
        // one off from the calendar; such a day is not taken as a date.
        QTest::addRow("before March 1900") << QByteArray("19000228") << 0.0;
        QTest::addRow("seven digits") << QByteArray("2021083") << 0.0;
        QTest::addRow("nine digits") << QByteArray("202108310") << 0.0;
        QTest::addRow("a sign") << QByteArray("-2021083") << 0.0;
        QTest::addRow("day first") << QByteArray("31/08/2021") << 0.0;
    }

    void chosenDateText() {
        QFETCH(QByteArray, text);
        QFETCH(double, serial);
        const std::string_view view(text.constData(), std::size_t(text.size()));
        std::string encoded;
        const CellContent content = encodeCellValue(view, ValueKind::Date, encoded);
        // A date is a number cell with a format. The digits of a refused date may still make a
        // number, but then with format 0.
        QCOMPARE(content.kind == CellKind::Number && content.numberFormat != 0, serial != 0);
        if (serial != 0) {
            QCOMPARE(content.number, serial);
            if (text.size() == 8) {
                QCOMPARE(dateFormatCode(content.numberFormat), std::string_view("yyyymmdd"));
            }
        }
        // Outside a column of dates the basic form stays the number its digits are.
        const CellContent byValue = encodeCellValue(view, ValueKind::Text, encoded);
        // The extended form is taken for a date here too, so the length of 8 tells the two forms
        // apart.
        QCOMPARE(byValue.numberFormat != 0, serial != 0 && text.size() != 8);
    }

    // One number format per distinct code, each shape's style pointing at its code's.
    void stylesOfDateFormats_data() {
        QTest::addColumn<QStringList>("codes");  // by shape; one code: every shape's
        QTest::addColumn<int>("numberFormats");
        QTest::addRow("as stored") << QStringList{} << kDateFormatCount;
        QTest::addRow("one code") << QStringList{"dd.mm.yyyy"} << 1;
        QStringList localeLike;
        // The first and the last shape get the code without a time, those between them the one
        // with it: equal codes that are not neighbours must still share one format.
        for (int shape = 1; shape <= kDateFormatCount; ++shape) {
            localeLike << (shape == 1 || shape == kDateFormatCount ? "dd.mm.yyyy"
                                                                   : "dd.mm.yyyy hh:mm");
        }
        QTest::addRow("two codes over the shapes") << localeLike << 2;
    }

    void stylesOfDateFormats() {
        QFETCH(QStringList, codes);
        QFETCH(int, numberFormats);
        DateFormats formats;
        if (codes.size() == 1) {
            formats = DateFormats::uniform(codes.constFirst());
        } else {
            for (int shape = 1; shape <= int(codes.size()); ++shape) {
                formats.setCode(shape, codes.at(shape - 1));
            }
        }
        const CellStyles styles(formats);
        QCOMPARE(int(styles.numberFormats().size()), numberFormats);
        // Two styles for cells without a date format and two for each format: one code gives 2 *
        // (1 + 1) = 4, two codes give 6.
        QCOMPARE(styles.count(), 2 * (numberFormats + 1));
        QCOMPARE(styles.style(0, false), std::uint8_t(0));
        QCOMPARE(styles.style(0, true), std::uint8_t(1));
        for (int shape = 1; shape <= kDateFormatCount; ++shape) {
            const std::uint8_t style = styles.style(std::uint8_t(shape), false);
            QVERIFY(style < styles.count());
            QCOMPARE(styles.style(std::uint8_t(shape), true), std::uint8_t(style + 1));
            const int format = CellStyles::numberFormatOf(style);
            QVERIFY(format >= 1);
            // Format numbers start at 1 but the list at 0, hence the check before and the - 1.
            QCOMPARE(styles.numberFormats().at(std::size_t(format - 1)), formats.code(shape));
            // As stored, a date's cell is as wide as its text; in a code of the user's, as the
            // widest date the code shows.
            QCOMPARE(styles.dateWidth(std::uint8_t(shape)) != 0, !codes.isEmpty());
        }
    }

    // A date in a code of the user's is fitted as the widest date the code shows: the longest
    // names, two-digit parts.
    void widthOfAChosenCode_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("widest");
        QTest::addRow("digits") << "dd.mm.yyyy hh:mm"
                                << "29.09.2021 23:59";
        // The longest English names meet on this date, a Wednesday in September with a two-digit
        // day.
        QTest::addRow("names") << "dddd, d mmmm yyyy"
                               << "Wednesday, 29 September 2021";
        // A single h can show two digits, so the widest hour here is 11 and not 9.
        QTest::addRow("twelve hours, fractions") << "h:mm:ss.00 AM/PM"
                                                 << "11:59:59.99 PM";
        // Quotes and backslash are not shown, only what they protect.
        QTest::addRow("quoted and escaped") << "yyyy\"-W\"\\x"
                                            << "2021-Wx";
    }

    void widthOfAChosenCode() {
        QFETCH(QString, code);
        QFETCH(QString, widest);
        QCOMPARE(widestDateShownBy(code), widest);
        const CellStyles styles(DateFormats::uniform(code));
        // Shape 1 stands for all of them, since uniform gives each shape the same code. The width
        // is that of the regular text, not the bold one.
        QCOMPARE(styles.dateWidth(1), textWidth(widest.toStdString(), false));
    }
};

QTEST_GUILESS_MAIN(TestDateFormats)
#include "TestDateFormats.moc"
