/*
 * Checks the text that appendValueText gives for stored values, above all for reals. The
 * table-driven test fixes the exact text for each kind of value and for both sides of the limits
 * where the layout of a real changes. Two further tests run over many generated doubles: one
 * requires that the text reads back as the same double, the other that it has no more digits than
 * needed. Their random generators have fixed seeds, so a failure can be repeated.
 */
#include <QtTest>
#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "datasource/ValueText.h"

using namespace vantrope;
using Kind = FieldValue::Kind;
// Lets the kind be a column of the test data, which addColumn and QFETCH allow only for types
// known to Qt's meta-type system.
Q_DECLARE_METATYPE(FieldValue::Kind)

class TestValueText : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void realsReadBack();
    void realsAreShortest();
};

static FieldValue real(double value) {
    return {Kind::Real, 0, value, {}};
}

void TestValueText::text_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<qint64>("integer");
    QTest::addColumn<double>("real");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("expected");

    // The name goes through "%s" because addRow takes a printf format, in which a percent sign in
    // a name would be misread.
    const auto addInteger = [](const char* name, qint64 value, const char* expected) {
        QTest::addRow("%s", name) << Kind::Integer << value << 0.0 << QByteArray()
                                  << QByteArray(expected);
    };
    const auto addReal = [](const char* name, double value, const char* expected) {
        QTest::addRow("%s", name) << Kind::Real << qint64(0) << value << QByteArray()
                                  << QByteArray(expected);
    };
    const auto addBytes = [](const char* name, Kind kind, const QByteArray& bytes,
                             const QByteArray& expected) {
        QTest::addRow("%s", name) << kind << qint64(0) << 0.0 << bytes << expected;
    };

    // A null adds nothing, so its text cannot be told from that of an empty text.
    QTest::addRow("null") << Kind::Null << qint64(0) << 0.0 << QByteArray() << QByteArray();

    addInteger("zero", 0, "0");
    addInteger("negative", -17, "-17");
    addInteger("large", 1234567890123, "1234567890123");
    // This value has no positive counterpart in 64 bits, so a conversion that negates first and
    // then writes digits would overflow.
    addInteger("smallest", std::numeric_limits<qint64>::min(), "-9223372036854775808");
    addInteger("largest", std::numeric_limits<qint64>::max(), "9223372036854775807");

    addReal("whole", 100000.0, "100000");
    addReal("one", 1.0, "1");
    addReal("tenth", 0.1, "0.1");
    addReal("negative fraction", -2.5, "-2.5");
    // Needs all 17 digits: rounded to 15 it would print as 0.3, which is a different double.
    addReal("sum that does not round", 0.1 + 0.2, "0.30000000000000004");
    addReal("mixed", 123.456, "123.456");
    addReal("price", 19.99, "19.99");
    addReal("hundredths below one", 0.05, "0.05");
    addReal("fifteen digits", 999999999999999.0, "999999999999999");
    addReal("fifteen digits with a fraction", 12345678901.2345, "12345678901.2345");
    addReal("sixteen digits", 1e15 + 1, "1000000000000001");
    // Plain layout reaches down to 0.000001 and up to values below 1e21; 1e-7 and 1e21 are the
    // first powers of ten to get an exponent.
    addReal("smallest plain", 0.000001, "0.000001");
    addReal("small plain with digits", 0.000012345, "0.000012345");
    addReal("first exponent below", 1e-7, "1e-7");
    addReal("negative exponent below", -1.5e-7, "-1.5e-7");
    // The last four zeros only fill places after the 17 shortest digits; they are not the digits
    // of the double's exact value.
    addReal("largest plain", 123456789012345680000.0, "123456789012345680000");
    addReal("1e20 plain", 1e20, "100000000000000000000");
    addReal("first exponent above", 1e21, "1e+21");
    addReal("large", 1.5e300, "1.5e+300");
    addReal("largest double", DBL_MAX, "1.7976931348623157e+308");
    addReal("smallest subnormal", 5e-324, "5e-324");
    addReal("2 to the 53", 9007199254740992.0, "9007199254740992");
    // The sign of a zero is dropped, which a comparison with == after reading back would not show.
    addReal("negative zero", -0.0, "0");
    addReal("not a number", std::numeric_limits<double>::quiet_NaN(), "NaN");
    addReal("infinity", std::numeric_limits<double>::infinity(), "Infinity");
    addReal("minus infinity", -std::numeric_limits<double>::infinity(), "-Infinity");

    addBytes("text", Kind::Text, "abc", "abc");
    addBytes("empty text", Kind::Text, "", "");
    addBytes("text with blanks", Kind::Text, "  a b  ", "  a b  ");
    // The length is given because QByteArray would otherwise end the literal at the NUL.
    addBytes("text with NUL", Kind::Text, QByteArray("a\0b", 3), QByteArray("a\0b", 3));
    // The literal is split before the last letter because a hex escape takes in every hex digit
    // that follows, and e is one.
    addBytes("UTF-8 text", Kind::Text,
             "Gr\xc3\xbc\xc3\x9f"
             "e",
             "Gr\xc3\xbc\xc3\x9f"
             "e");
    addBytes("bytes", Kind::Blob, QByteArray("\x01\x02", 2), "X'0102'");
    addBytes("bytes upper-case hex", Kind::Blob, QByteArray("\xab\xff\x00\x10", 4), "X'ABFF0010'");
    addBytes("no bytes", Kind::Blob, QByteArray(), "X''");
}

void TestValueText::text() {
    QFETCH(Kind, kind);
    QFETCH(qint64, integer);
    QFETCH(double, real);
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, expected);

    // The view does not own its bytes, so the fetched array must outlive the value.
    const FieldValue value{kind, integer, real,
                           std::string_view(bytes.constData(), std::size_t(bytes.size()))};
    std::string out = "|";  // appends, never replaces
    appendValueText(value, out);
    QCOMPARE(QByteArray::fromStdString(out), "|" + expected);
}

// Every layout must read back as the same double: random bit patterns cover every magnitude,
// and a sweep of powers of ten crosses each layout limit.
void TestValueText::realsReadBack() {
    std::mt19937_64 random(20240607);
    std::vector<double> values;
    while (values.size() < 20000) {
        const std::uint64_t pattern = random();
        double value;
        // Copying the bytes is the defined way to take 64 bits as a double; a pointer cast would
        // break the aliasing rules.
        std::memcpy(&value, &pattern, sizeof value);
        // NaN and the infinities are written as words and would fail the character check below.
        // The loop counts kept values, so 20000 finite ones remain.
        if (std::isfinite(value)) {
            values.push_back(value);
        }
    }
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    // Each power gets 50 values with random digits and 50 whole multiples from 1 to 50, so long
    // and short digit strings both meet the layout limits.
    for (int exponent = -30; exponent <= 30; ++exponent) {
        for (int i = 0; i < 50; ++i) {
            values.push_back(mantissa(random) * std::pow(10.0, exponent));
            values.push_back(std::pow(10.0, exponent) * (i + 1));
        }
    }

    std::string out;
    for (const double value : values) {
        out.clear();
        appendValueText(real(value), out);
        QVERIFY2(std::strtod(out.c_str(), nullptr) == value, out.c_str());
        // Also rejects words, blanks, an upper-case E and a comma as decimal sign.
        QVERIFY2(out.find_first_not_of("0123456789.e+-") == std::string::npos, out.c_str());
    }
}

// The significant digits of a text, without sign, point, exponent and outer zeros.
static std::string significantDigits(std::string_view text) {
    std::string digits;
    // Without an exponent find gives npos, and substr then takes the whole text.
    for (const char c : text.substr(0, text.find('e'))) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    // Both 120000 and 1.2e+05 end as "12". For a text of zeros only, find_first_not_of gives npos
    // and min turns that into erasing everything; npos + 1 in the next line then wraps to 0, which
    // is valid on the empty string.
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits;
}

// Short decimals take a quicker way to their digits than other values: both must give the
// shortest digits, as the standard library's shortest form has them.
void TestValueText::realsAreShortest() {
    std::mt19937_64 random(20261218);
    std::vector<double> values{0.1 + 0.2, 1.0 / 3.0,   2.0 / 3.0,         0.3,
                               1e-6,      9.999999e-7, 999999999999999.9, 99999999999999.99,
                               0.1 * 3,   1e14 / 3};
    for (int d = 0; d <= 16; ++d) {
        const double scale = std::pow(10.0, d);
        for (int i = 0; i < 2000; ++i) {
            // Even rounds take up to 15 digits and odd rounds up to 5; the division then places
            // the point, so 12345 at d = 3 becomes 12.345.
            const std::uint64_t digits = random() % (i % 2 == 0 ? 1'000'000'000'000'000 : 100'000);
            values.push_back(double(digits) / scale);
        }
    }
    // Values drawn like this mostly need 16 or 17 digits, so they cover the way that short
    // decimals do not take.
    for (int i = 0; i < 20000; ++i) {
        values.push_back(std::uniform_real_distribution<double>(0.0, 1e6)(random));
    }

    std::string out;
    // The longest shortest form of a double has 24 characters, so to_chars cannot run out of room
    // and only its end pointer is used.
    char shortest[64];
    for (const double value : values) {
        out.clear();
        appendValueText(real(value), out);
        const auto end = std::to_chars(shortest, shortest + sizeof shortest, value,
                                       std::chars_format::scientific)
                             .ptr;
        QVERIFY2(significantDigits(out) == significantDigits(std::string_view(shortest, end)),
                 out.c_str());
        // Equal digits would not reveal a misplaced point or a wrong exponent; reading the text
        // back does.
        QVERIFY2(std::strtod(out.c_str(), nullptr) == value, out.c_str());
    }
}

QTEST_GUILESS_MAIN(TestValueText)
#include "TestValueText.moc"
