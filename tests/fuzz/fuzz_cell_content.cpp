// Cell texts: what encodeCellText hands the writer is valid UTF-8 without NUL bytes and reads
// back as the text given; numbers are only the plain decimals that print back the same; a
// stored text taken as a date shows, through its serial number and format, exactly itself; and
// now and then the cell goes through a whole workbook file, which must unzip to well-formed
// sheet XML that shows the text as given.
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "ZipEntries.h"
#include "core/Error.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"
#include "xlsx/values/CellContent.h"
#include "xlsx/values/DateText.h"
#include "xlsx/values/NumberText.h"

using namespace vantrope;
using fuzz::require;

namespace {

// The first input byte steers: bits 0 to 2 all set repeat the text up to about the cell's length
// limit (bit 7 a little past it), bits 3 to 5 all set write a workbook file, bit 6 sets its cells
// out of order. Both are slow, so each comes with one input in eight. The rest is the text.
constexpr std::uint8_t kRepeat = 0x07;
constexpr std::uint8_t kWriteFile = 0x38;
constexpr std::uint8_t kBackwards = 0x40;
constexpr std::uint8_t kPastLimit = 0x80;

// Set by LLVMFuzzerInitialize before the first input; writeWorkbook uses the same file name in it
// for each input.
QTemporaryDir* workDir = nullptr;

QString bytesShown(std::string_view text) {
    return fuzz::shown(
        QString::fromLatin1(text.data(), qsizetype(std::min<std::size_t>(text.size(), 200))));
}

bool isValidUtf8(std::string_view text) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: the conversion happens when its result is turned into a QString.
    // The otherwise unused variable is what makes hasError() meaningful.
    const QString decoded = decoder.decode(QByteArrayView(text.data(), qsizetype(text.size())));
    return !decoder.hasError();
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Three bytes are enough, since four hex digits reach no further than FFFF. For example, E9 gives
// C3 A9.
void appendCodePoint(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// What a reader of the file shows: the writer turns the C0 controls other than tab, line feed
// and carriage return (a character reference, read back as itself) into "_xHHHH_" itself, and a
// reader turns every "_xHHHH_" back into its character.
std::string shownByReader(std::string_view encoded) {
    // The two passes follow the file's path, writer first and reader second. A byte 01 becomes
    // "_x0001_" and then 01 again. A text that itself spells "_x0041_" would come out as "A"
    // unless encodeCellText protects it, which the read-back check in checkEncoding would notice.
    std::string written;
    for (const char c : encoded) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') {
            static const char hex[] = "0123456789ABCDEF";
            written += "_x00";
            written += hex[byte >> 4];
            written += hex[byte & 0xF];
            written += '_';
        } else {
            written += c;
        }
    }
    std::string shown;
    for (std::size_t i = 0; i < written.size();) {
        if (written[i] == '_' && i + 6 < written.size() && written[i + 1] == 'x' &&
            written[i + 6] == '_') {
            int value = 0;
            bool hex = true;
            for (std::size_t j = i + 2; j < i + 6; ++j) {
                const int digit = hexValue(written[j]);
                hex = hex && digit >= 0;
                value = value * 16 + digit;
            }
            if (hex) {
                appendCodePoint(char32_t(value), shown);
                // All seven characters are consumed, so an underscore cannot close one escape and
                // open the next: "_x0041_x0042_" reads as "Ax0042_".
                i += 7;
                continue;
            }
        }
        shown += written[i++];
    }
    return shown;
}

// Continuation bytes add nothing, and a lead byte from F0 up starts a four-byte character, which
// is a surrogate pair in UTF-16. "é😀" thus counts 1 + 2 = 3. The input must be valid UTF-8 for the
// count to hold.
int utf16Length(std::string_view utf8) {
    int length = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) {
            length += byte >= 0xF0 ? 2 : 1;
        }
    }
    return length;
}

// Goes through the cases in order and returns after each one: empty, huge, number, text. Later
// checks rely on the earlier returns, so that the text checks at the end see only non-empty texts
// of bounded size that are no numbers.
void checkEncoding(std::string_view text, const CellContent& content, const std::string& encoded) {
    const QString detail = bytesShown(text);
    require(content.width <= kMaxColumnWidth, "a width is at most 255", detail);
    if (text.empty()) {
        require(content.kind == CellKind::Blank && content.status == CellContent::Status::Ok,
                "an empty text empties the cell", detail);
        return;
    }
    // UTF-8 spends at most three bytes on a UTF-16 unit, so more than four bytes per allowed unit
    // is over the limit for certain, and the costly checks below can be left out.
    if (text.size() > 4 * std::size_t(kMaxCellTextLength)) {
        require(content.status == CellContent::Status::TooLong, "a huge text is too long", detail);
        return;
    }

    double plain = 0;
    const bool isPlain = isPlainDecimalNumber(text, &plain);
    require(isPlain == (content.kind == CellKind::Number),
            "a text is a number exactly when it is a plain decimal", detail);
    if (isPlain) {
        require(content.number == plain, "a number keeps the value read", detail);
        // In fixed notation the largest double has 309 digits and the smallest ones need somewhat
        // over 320 characters, so 400 is enough.
        char printed[400];
        const auto result =
            std::to_chars(printed, printed + sizeof printed, plain, std::chars_format::fixed);
        // Without a precision, to_chars gives the shortest digits that read back as the same
        // value. "1.50" would print as "1.5" and "007" as "7", so such texts must have stayed
        // texts.
        require(result.ec == std::errc() && std::string_view(printed, result.ptr) == text,
                "a number prints back as the text it came from", detail);
        require(content.length == int(text.size()) && content.status == CellContent::Status::Ok,
                "a number's length is its text's", detail);
        return;
    }

    require(content.kind == CellKind::Text, "a non-empty text that is no number is text", detail);
    require(encoded.find('\0') == std::string::npos, "no NUL byte reaches the writer", detail);
    require(isValidUtf8(encoded), "the writer gets valid UTF-8", detail);
    const std::string shown = shownByReader(encoded);
    require(content.length == utf16Length(shown), "the length counts the text as shown", detail);
    if (isValidUtf8(text)) {
        require(shown == text, "a valid text reads back exactly", detail);
    } else {
        // These are the UTF-8 bytes of U+FFFD. Invalid input cannot read back exactly, so only the
        // presence of a replacement is asked for.
        require(shown.find("\xEF\xBF\xBD") != std::string::npos,
                "bad UTF-8 shows a replacement character", detail);
    }
    if (content.length > kMaxCellTextLength) {
        require(content.status == CellContent::Status::TooLong, "an overlong text is refused",
                detail);
    } else {
        require(content.status != CellContent::Status::TooLong,
                "a text within the limit is not too long", detail);
    }
}

// The text a reader shows for a cell's XML text: "_xHHHH_" stands for its character.
QString decodeEscapes(const QString& text) {
    // Unlike shownByReader, this works on UTF-16 after the XML parser, so only the reader's half
    // of the path is left to do.
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == QLatin1Char('_') && i + 6 < text.size() &&
            text.at(i + 1) == QLatin1Char('x') && text.at(i + 6) == QLatin1Char('_')) {
            int value = 0;
            for (qsizetype j = i + 2; j < i + 6 && value >= 0; ++j) {
                const QChar c = text.at(j);
                // The range check comes before the cast to char, which would otherwise cut U+0141
                // down to 41 and take it for the digit A.
                const int digit = c.unicode() < 0x80 ? hexValue(char(c.unicode())) : -1;
                value = digit < 0 ? -1 : value * 16 + digit;
            }
            if (value >= 0) {
                out += QChar(char16_t(value));
                i += 7;
                continue;
            }
        }
        out += text.at(i++);
    }
    return out;
}

// The type is the cell's t attribute, empty when the file leaves it out; the text is still in its
// escaped form.
struct SheetCell {
    QString type;
    QString text;
};

// Every cell of every worksheet part, as "sheetN.xml!A1"; the XML must be well-formed.
QMap<QString, SheetCell> sheetCells(const fuzz::ZipEntries& zip, const QString& detail) {
    QMap<QString, SheetCell> cells;
    for (auto entry = zip.entries.cbegin(); entry != zip.entries.cend(); ++entry) {
        if (!entry.key().startsWith(QLatin1String("xl/worksheets/sheet"))) {
            continue;
        }
        // Drops the 14 characters of "xl/worksheets/" and keeps, say, "sheet1.xml".
        const QString part = entry.key().mid(14);
        QXmlStreamReader xml(entry.value());
        QString ref;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement()) {
                continue;
            }
            if (xml.name() == QLatin1String("c")) {
                ref =
                    part + QLatin1Char('!') + xml.attributes().value(QLatin1String("r")).toString();
                // Indexing creates the entry, so a cell element without any value is still listed
                // and counts when the caller compares the cells found.
                cells[ref].type = xml.attributes().value(QLatin1String("t")).toString();
            } else if (xml.name() == QLatin1String("v") || xml.name() == QLatin1String("t")) {
                cells[ref].text += xml.readElementText();
            }
        }
        // atEnd() is also true after a parse error, so the loop stops there and the error has to
        // be asked for afterwards.
        require(!xml.hasError(), "the sheet XML is well-formed",
                part + QStringLiteral(": ") + xml.errorString() + QStringLiteral(" for ") + detail);
    }
    return cells;
}

// Puts the text in A1 and C2 of a new workbook, has the file written, and compares what a reader
// finds in it with the content and encoded bytes that encodeCellText gave. The caller runs
// checkEncoding first, so these can serve as the expected values.
void writeWorkbook(std::string_view text, const CellContent& content, const std::string& encoded,
                   bool backwards) {
    const QString path = workDir->filePath(QStringLiteral("cell.xlsx"));
    const QString detail = bytesShown(text);
    {
        // The inner block ends the application's life before the file is opened for reading.
        ApplicationOptions options;
        options.cellBufferBytes = 4096;  // spill to the store's file early
        Application application(makeFileHandOff(path), nullptr, options);
        Worksheet& sheet = application.workbooks().add().activeSheet();
        bool stored = true;
        try {
            // In order the sheet streams while it fills; out of order it is sorted at the end.
            sheet.setCell(backwards ? 2 : 1, backwards ? 3 : 1, text);
            // Both orders fill the same two cells, row 1 column 1 and row 2 column 3, so the
            // checks on the file need not know which was used.
            sheet.setCell(backwards ? 1 : 2, backwards ? 1 : 3, text);
        } catch (const Error&) {
            stored = false;
        }
        require(stored == (content.status == CellContent::Status::Ok),
                "a cell takes a text exactly when its encoding is fine", detail);
        sheet.autoFitColumns();
        try {
            // Making the application visible hands the workbook over to the file at path. This is
            // done after a refused text too: the workbook must still be written, just without
            // cells.
            application.setVisible(true);
        } catch (const Error& error) {
            fuzz::fail("a workbook of any text is written", error.description());
        }
    }
    QFile file(path);
    require(file.open(QIODevice::ReadOnly), "the workbook file is there");
    const fuzz::ZipEntries zip = fuzz::readZipEntries(file.readAll());
    file.close();
    // Removed before any check of its content, so that a file left from this input cannot pass for
    // the next one's.
    QFile::remove(path);
    require(zip.problem.isEmpty(), "the workbook is a readable zip", zip.problem);

    const QMap<QString, SheetCell> cells = sheetCells(zip, detail);
    if (content.status != CellContent::Status::Ok || content.kind == CellKind::Blank) {
        require(cells.isEmpty(), "a refused or empty text leaves no cell", detail);
        return;
    }
    // QMap lists its keys sorted, so A1 comes before C2 whichever was set first.
    require(cells.keys() ==
                QStringList{QStringLiteral("sheet1.xml!A1"), QStringLiteral("sheet1.xml!C2")},
            "the two cells are where they were set",
            cells.keys().join(QStringLiteral(", ")) + QStringLiteral(" for ") + detail);
    for (const SheetCell& cell : cells) {
        if (content.kind == CellKind::Number) {
            // In sheet XML a cell without a type is a number, so a missing attribute is as good as
            // "n".
            require(cell.type.isEmpty() || cell.type == QLatin1String("n"),
                    "a number is stored as a number", detail);
            require(cell.text.toStdString() == text, "a number is written as its text", detail);
        } else {
            require(cell.type == QLatin1String("inlineStr"), "a text is stored as a text", detail);
            // Compared as bytes: QString::fromUtf8 would drop a leading byte order mark.
            require(decodeEscapes(cell.text).toUtf8() ==
                        QByteArray::fromStdString(shownByReader(encoded)),
                    "a reader of the file shows the text as given",
                    detail + QStringLiteral(" shown as ") + fuzz::shown(decodeEscapes(cell.text)));
        }
    }
}

// Days since 1970-01-01 to the civil date (the proleptic Gregorian calendar).
void civilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // Counts from 0000-03-01 instead, 719468 days earlier. With years that start in March the leap
    // day falls at the very end, and the month lengths follow one simple formula.
    days += 719468;
    // An era is 400 years or 146097 days. Integer division rounds towards zero, so negative values
    // are shifted first to round down. Day 0 becomes 719468, which is era 4 and day 135080 in it.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on have 153 days together. For day 0 the year of the era is 369 and
    // the day of the year 306, which gives month index 10 and day 1, so January 1.
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = int(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to a March year that began in the calendar year before, hence
    // the added one: 369 + 1600 + 1 = 1970.
    year = int(std::int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
}

// What a date cell shows: its serial number through the number format of its shape.
std::string shownDate(const std::string& serialDigits, int format) {
    double serial = 0;
    std::from_chars(serialDigits.data(), serialDigits.data() + serialDigits.size(), serial);
    const auto milliseconds = std::int64_t(std::llround(serial * 86'400'000.0));
    const std::int64_t serialDay = milliseconds / 86'400'000;
    std::int64_t time = milliseconds % 86'400'000;
    int year, month, day;
    civilFromDays(serialDay - 25569, year, month, day);  // 25569: 1899-12-30 to 1970-01-01
    char text[32];
    if (format == kDateFormatCount) {  // the basic form, of a column of dates
        return std::string(
            text, std::size_t(std::snprintf(text, sizeof text, "%04d%02d%02d", year, month, day)));
    }
    int length = std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    if (format > 1) {
        const int timeShape = format <= 6 ? format - 1 : format - 6;  // 1 hh:mm ... 5 .fff
        const int fractionDigits = timeShape >= 3 ? timeShape - 2 : 0;
        length +=
            std::snprintf(text + length, sizeof text - std::size_t(length), "%c%02d:%02d",
                          format <= 6 ? ' ' : 'T', int(time / 3'600'000), int(time / 60'000 % 60));
        if (timeShape >= 2) {
            length += std::snprintf(text + length, sizeof text - std::size_t(length), ":%02d",
                                    int(time / 1000 % 60));
        }
        if (fractionDigits > 0) {
            char fraction[8];
            std::snprintf(fraction, sizeof fraction, "%03d", int(time % 1000));
            length += std::snprintf(text + length, sizeof text - std::size_t(length), ".%.*s",
                                    fractionDigits, fraction);
        }
    }
    return std::string(text, std::size_t(length));
}

// A stored text taken as a date, by value or in a column of dates, must show exactly as it was
// stored.
void checkDate(const std::string& text) {
    for (const ValueKind kind : {ValueKind::Text, ValueKind::Date}) {
        std::string encoded;
        const CellContent content = encodeCellValue(text, kind, encoded);
        if (content.kind != CellKind::Number || content.numberFormat == 0) {
            continue;
        }
        const QString detail = QStringLiteral("date ") + bytesShown(text);
        require(content.numberFormat <= kDateFormatCount, "a date format of its own", detail);
        require(content.width == textWidth(text, false), "a date is as wide as its text", detail);
        require(shownDate(encoded, content.numberFormat) == text, "a date shows as its text",
                detail);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The X's are replaced by a unique suffix, so fuzzers running side by side do not share a
    // workbook file.
    workDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/fuzz_cell_content-XXXXXX"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // For example, 0x78 writes a file with its cells out of order, and 0x87 repeats the text to a
    // little past the limit.
    const std::uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // An empty text must be kept out, since adding nothing would never end the loop.
    if ((flags & kRepeat) == kRepeat && !text.empty()) {
        const std::string unit = text;
        // Counted in bytes, 4 below the limit or 4 above it. The loop stops at the first length
        // that reaches this, so a longer unit can overshoot, and a text of multi-byte characters
        // stays well under the limit in UTF-16 units.
        const std::size_t near = kMaxCellTextLength - 4 + ((flags & kPastLimit) != 0 ? 8 : 0);
        while (text.size() < near) {
            text += unit;
        }
    }
    std::string encoded;
    const CellContent content = encodeCellText(text, encoded);
    checkEncoding(text, content, encoded);
    // The longest date shape, 2020-01-01T10:20:30.123, has 23 characters.
    if (text.size() <= 23) {
        checkDate(text);
    }
    if ((flags & kWriteFile) == kWriteFile) {
        writeWorkbook(text, content, encoded, (flags & kBackwards) != 0);
    }
    return 0;
}
