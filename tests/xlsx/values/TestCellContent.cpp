/*
 * Checks the functions that turn a text, an integer or a real into a cell's content: the kind of
 * cell, the double it holds, the text written for it and the width it shows at. Most checks are
 * pairs of slots, in which Qt Test fills a table from the slot ending in _data and then runs its
 * partner once per row. The others draw random values from a fixed seed and compare with the C
 * library. The slots share no state, so they may run in any order.
 */
#include <QtTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "xlsx/values/CellContent.h"
#include "xlsx/values/NumberText.h"
#include "xlsx/values/Utf8.h"

using namespace vantrope;

Q_DECLARE_METATYPE(CellKind)
Q_DECLARE_METATYPE(ValueKind)

// Which texts a cell keeps as numbers, and how wide a text shows.
class TestCellContent : public QObject {
    Q_OBJECT

private slots:
    void storageRule_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<CellKind>("kind");
        QTest::addColumn<double>("number");

        const auto number = [](const char* text, double value) {
            QTest::addRow("%s", text) << QByteArray(text) << CellKind::Number << value;
        };
        // These rows need a name of their own, since a text may hold bytes that cannot stand in
        // one, such as NUL. The 0.0 only fills the column: storageRule compares numbers for number
        // cells alone.
        const auto text = [](const char* name, const QByteArray& text) {
            QTest::addRow("%s", name) << text << CellKind::Text << 0.0;
        };
        number("0", 0);
        number("7", 7);
        number("-1", -1);
        number("12.5", 12.5);
        number("-12.5", -12.5);
        number("0.5", 0.5);
        number("-0.05", -0.05);
        // Fifteen significant digits are the most a number cell takes. Zeros before the first
        // other digit do not count, so 0.000123456789012345 with its 18 decimals still passes.
        number("123456789012345", 123456789012345.0);
        number("-123456789012345", -123456789012345.0);
        number("0.000123456789012345", 0.000123456789012345);
        number("1234567.89012345", 1234567.89012345);
        number("100000000000000", 1e14);

        // A number cell keeps a value, not a spelling: 007 or 1.50 would come back as 7 or 1.5.
        // Such texts stay text, and so do signs, spaces and notations beyond plain decimal digits.
        text("leading zero", "007");
        text("two zeros", "00");
        text("minus zero", "-0");
        text("leading zero before a point", "00.5");
        text("trailing zero", "1.50");
        text("only zeros after the point", "1.0");
        text("minus zero with a point", "-0.0");
        text("trailing point", "5.");
        text("no digit before the point", ".5");
        text("minus and point", "-.5");
        text("plus", "+1");
        text("exponent", "1e5");
        text("capital exponent", "1E5");
        text("leading space", " 1");
        text("trailing space", "1 ");
        text("decimal comma", "1,5");
        text("grouping", "1,000");
        text("16 digits", "1234567890123456");
        text("16 significant digits after zeros", "0.1234567890123456");
        text("20 digits", "12345678901234567890");
        // This is 2^53 + 1. The nearest doubles are 9007199254740992 and 9007199254740994, so as a
        // number its last digit would change.
        text("beyond exact doubles", "9007199254740993");
        text("sign only", "-");
        text("two signs", "--1");
        text("hexadecimal", "0x10");
        text("infinity", "inf");
        text("not a number", "nan");
        text("other digits", "\xd9\xa1\xd9\xa2");
        text("formula", "=1+1");
        text("hyperlink", "=HYPERLINK(\"x\")");
        // This is 1e-321, with a single significant digit. What keeps it text is its magnitude,
        // below the smallest normal double of about 2.2e-308.
        text("tiny", "0." + QByteArray(320, '0') + "1");
        // The literal is split because \02 would be one octal escape, and the length of 3 is given
        // because a search for the end would stop at the NUL.
        text("NUL after digits", QByteArray("1\0"
                                            "2",
                                            3));
        QTest::addRow("empty") << QByteArray("") << CellKind::Blank << 0.0;
    }

    void storageRule() {
        QFETCH(QByteArray, text);
        QFETCH(CellKind, kind);
        QFETCH(double, number);
        std::string encoded;
        const CellContent content =
            encodeCellText(std::string_view(text.constData(), std::size_t(text.size())), encoded);
        QCOMPARE(content.status, CellContent::Status::Ok);
        QCOMPARE(content.kind, kind);
        if (kind == CellKind::Number) {
            QCOMPARE(content.number, number);
        }
    }

    void width_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<ValueKind>("kind");
        QTest::addColumn<int>("width");

        const auto row = [](const char* name, const QString& text, int width,
                            ValueKind kind = ValueKind::Unknown) {
            QTest::addRow("%s", name) << text << kind << width;
        };
        // In digits of the workbook font (Calibri 11, Carlito's metrics), each character but a
        // digit with an allowance for pixel rounding, rounded up.
        row("letters", "abc", 3);
        row("number", "-12.5", 5);
        // Fourteen significant digits, so nothing is rounded away: sign, seven digits, point and
        // seven digits make 16.
        row("number as General shows it", "-1234567.8901234", 16);
        row("13 digits show whole", "1630000000000", 13, ValueKind::Integer);
        row("15 digits and a sign", "-123456789012345", 16, ValueKind::Integer);
        row("empty", "", 0);
        row("accented", QStringLiteral("Zoë"), 4);
        row("combining mark", QStringLiteral("e\u0301te\u0301"), 3);
        row("wide characters", QStringLiteral("日本語"), 7);
        // The second character is a surrogate pair in UTF-16 and four bytes in UTF-8, but it is
        // measured once, as one wide character.
        row("pair", QStringLiteral("a\U0001F600"), 4);
        row("longest line", "ab\ncdef\r\ngh", 4);
        row("underscores and wide characters between letters", QStringLiteral("ab_c日d_"), 9);
        row("controls", QStringLiteral("a\u0001b"), 3);
        // Ten characters in this row and in the next, 6 wide against 19: letters count by their
        // own width, not by their number.
        row("narrow and wide letters", "iiiiiiiiii", 6);
        row("wide letters", "WWWWWWWWWW", 19);
        row("capped", QString(300, 'x'), 255);
        row("integer kept as text", "1234567890123456", 16, ValueKind::Integer);
        // The 23 characters fit in 22 because some of them, such as the colons, are narrower than
        // a digit.
        row("date as its text", "2021-08-31T13:45:07.250", 22, ValueKind::Text);
        row("name that looks like a number", "20210831", 8, ValueKind::Name);
    }

    void width() {
        QFETCH(QString, text);
        QFETCH(ValueKind, kind);
        QFETCH(int, width);
        std::string utf8;
        appendUtf8(text, utf8);
        std::string encoded;
        QCOMPARE(int(encodeCellValue(utf8, kind, encoded).width), width);
    }

    // A real is as wide as General shows it: at most 15 significant digits, an exponent for
    // large and small magnitudes.
    void realWidth_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("width");
        QTest::addRow("17 digits shown as 15") << 0.30000000000000004 << 3;  // 0.3
        QTest::addRow("large") << 1e21 << 6;                                 // 1E+21
        // General gives 1.23456789012346E+18: one digit, the point, fourteen digits and four
        // characters of exponent make 20.
        QTest::addRow("15 digits and an exponent") << 1234567890123456789.0 << 20;
        QTest::addRow("small and negative")
            << -1e-7 << 7;  // −1E−07, minus signs as Gnumeric draws them
        QTest::addRow("plain") << 1234.5 << 6;
    }

    void realWidth() {
        QFETCH(double, value);
        QFETCH(int, width);
        std::string encoded;
        QCOMPARE(int(encodeCellNumber(value, encoded).width), width);
    }

    // Whatever its digits, a real is exactly as wide as the text General makes of it (what the C
    // library writes with 15 significant digits), which the width is worked out without.
    void realWidthIsThatOfItsGeneralText() {
        // The seed is fixed, so a failing value turns up again on the next run.
        std::mt19937_64 random(20261219);
        std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
        std::uniform_int_distribution<int> exponent(-8, 17);
        for (int i = 0; i < 200000; ++i) {
            // Magnitudes run up to 1e18 and down past 1e-8, so both switches of %G to an exponent
            // are crossed: below 1e-4 and from 1e15 on.
            double value = mantissa(random) * std::pow(10.0, exponent(random));
            if (i % 4 == 0) {
                value = std::round(value * 1e6) / 1e6 + 0.1 * (i % 7);  // sums with float noise
            } else if (i % 4 == 1) {
                // For example, 3 becomes 3.0000000000000004, which fifteen digits show as 3 again.
                value = std::nextafter(std::round(value), 1e300);  // just past a whole number
            }
            char general[40];
            std::snprintf(general, sizeof general, "%.15G", value);
            std::string encoded;
            const CellContent content = encodeCellNumber(value, encoded);
            // A value that rounds to zero leaves nextafter as the smallest denormal, which is kept
            // as text and so has no General form to compare with.
            if (content.kind != CellKind::Number) {
                continue;
            }
            // The widest program shows each minus as the minus sign U+2212.
            std::string shown;
            for (const char c : std::string_view(general)) {
                shown += c == '-' ? std::string("\u2212") : std::string(1, c);
            }
            QVERIFY2(content.width == textWidth(shown, false),
                     qPrintable(QStringLiteral("%1 (%2)").arg(QString::fromStdString(encoded),
                                                              QLatin1String(general))));
        }
    }

    // Bold letters are wider than regular ones; digits are as wide in both.
    void boldWidth_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("regular");
        QTest::addColumn<int>("bold");
        // Ten of these letters take 19 in width_data, yet twenty take 37 and not 38, because only
        // the sum is rounded up.
        QTest::addRow("letters") << QString(20, 'W') << 37 << 38;
        QTest::addRow("a header") << "UnitsInStock" << 11 << 12;
        QTest::addRow("digits") << "0123456789" << 10 << 10;
        QTest::addRow("lines") << "Unit\nPrice" << 5 << 5;
    }

    void boldWidth() {
        QFETCH(QString, text);
        QFETCH(int, regular);
        QFETCH(int, bold);
        std::string utf8;
        appendUtf8(text, utf8);
        QCOMPARE(int(textWidth(utf8, false)), regular);
        QCOMPARE(int(textWidth(utf8, true)), bold);
    }

    // An integer handed over as its value makes the cell its digits would make.
    void integerAsItsDigits_data() {
        QTest::addColumn<qint64>("value");
        QTest::addRow("zero") << qint64(0);
        QTest::addRow("negative") << qint64(-7);
        // The largest integer of fifteen digits and, in the next row, the first of sixteen, where
        // a number cell turns into a text cell. The sign is no digit, so the limit is the same
        // below zero.
        QTest::addRow("15 digits") << qint64(999'999'999'999'999);
        QTest::addRow("16 digits") << qint64(1'000'000'000'000'000);
        QTest::addRow("-15 digits") << qint64(-999'999'999'999'999);
        QTest::addRow("-16 digits") << qint64(-1'000'000'000'000'000);
        QTest::addRow("largest") << std::numeric_limits<qint64>::max();
        // Its magnitude, 9223372036854775808, does not fit in a qint64, so its digits cannot be
        // had by simply negating it.
        QTest::addRow("smallest") << std::numeric_limits<qint64>::min();
    }

    void integerAsItsDigits() {
        QFETCH(qint64, value);
        const std::string digits = std::to_string(value);
        std::string fromDigits;
        const CellContent expected = encodeCellValue(digits, ValueKind::Integer, fromDigits);
        // On the text path an empty buffer means that the given text can be written as it is,
        // while encodeCellInteger is given no text and has to write the digits itself.
        if (fromDigits.empty()) {
            fromDigits = digits;  // a number keeps the text it was given
        }
        std::string fromValue;
        const CellContent content = encodeCellInteger(value, fromValue);
        QCOMPARE(content.status, expected.status);
        QCOMPARE(content.kind, expected.kind);
        QCOMPARE(content.number, expected.number);
        QCOMPARE(content.width, expected.width);
        QCOMPARE(content.length, expected.length);
        QCOMPARE(fromValue, fromDigits);
    }

    void realsByMagnitude_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<CellKind>("kind");
        QTest::addColumn<QString>("digits");
        QTest::addRow("zero") << 0.0 << CellKind::Number << "0";
        QTest::addRow("minus zero") << -0.0 << CellKind::Number << "0";
        QTest::addRow("smallest normal")
            << 2.2250738585072014e-308 << CellKind::Number << "2.2250738585072014e-308";
        QTest::addRow("largest denormal")
            << 2.225073858507201e-308 << CellKind::Text << "2.225073858507201e-308";
        QTest::addRow("spreadsheet's largest")
            << -9.99999999999999e307 << CellKind::Number << "-9.99999999999999e+307";
        QTest::addRow("above it") << 1e308 << CellKind::Text << "1e+308";
        QTest::addRow("infinity") << std::numeric_limits<double>::infinity() << CellKind::Text
                                  << "Infinity";
        QTest::addRow("not a number")
            << std::numeric_limits<double>::quiet_NaN() << CellKind::Text << "NaN";
        // All seventeen digits are stored, although the same value is only 3 wide in
        // realWidth_data, where it shows as 0.3.
        QTest::addRow("seventeen digits")
            << 0.30000000000000004 << CellKind::Number << "0.30000000000000004";
    }

    void realsByMagnitude() {
        QFETCH(double, value);
        QFETCH(CellKind, kind);
        QFETCH(QString, digits);
        std::string encoded;
        const CellContent content = encodeCellNumber(value, encoded);
        QCOMPARE(content.kind, kind);
        QCOMPARE(QString::fromStdString(encoded), digits);
    }

    // A number keeps exactly the double that reading its text gives, bit for bit, whatever the
    // digits and the position of the point.
    void numbersReadExactly() {
        std::mt19937_64 random(20261218);
        for (int i = 0; i < 100000; ++i) {
            std::string text = random() % 2 == 0 ? "-" : "";
            const int digits = 1 + int(random() % 15);
            const int leadingZeros = random() % 4 == 0 ? int(random() % 30) : 0;
            // Where the point goes, counted in digits from the left: 0 puts it before all of them,
            // the full count after the last.
            const int point = int(random() % std::uint64_t(digits + 1));
            std::string significant = std::to_string(1 + random() % 9);
            while (int(significant.size()) < digits) {
                significant += char('0' + random() % 10);
            }
            // Zeros at the end would be refused after a point, as 1.50 is. A whole number loses
            // them too and just gets shorter.
            while (significant.size() > 1 && significant.back() == '0') {
                significant.pop_back();
            }
            // With 1234 as the significant digits, two leading zeros give 0.001234, point 2 gives
            // 12.34 and point 4 gives 1234.
            if (leadingZeros > 0 || point == 0) {
                text += "0." + std::string(std::size_t(leadingZeros), '0') + significant;
            } else if (point >= int(significant.size())) {
                text += significant;
            } else {
                text += significant.substr(0, std::size_t(point)) + '.' +
                        significant.substr(std::size_t(point));
            }
            double value = 0;
            QVERIFY2(isPlainDecimalNumber(text, &value), text.c_str());
            const double expected = std::strtod(text.c_str(), nullptr);
            QVERIFY2(std::memcmp(&value, &expected, sizeof value) == 0, text.c_str());
        }
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc output is included after it; without
// that the meta-object would be undefined and linking would fail.
QTEST_GUILESS_MAIN(TestCellContent)
#include "TestCellContent.moc"
