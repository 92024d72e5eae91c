/*
 * Turns UTF-16 text into UTF-8 bytes: appendUtf8 joins surrogate pairs into code points and hands
 * each to appendCodePoint, which appends one to four bytes.
 */
#include "xlsx/values/Utf8.h"

#include <QChar>

namespace vantrope {

void appendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Twelve bits or more need three bytes: U+20AC gives E2 82 AC.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void appendUtf8(const QString& text, std::string& out) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar unit = text.at(i);
        char32_t c = unit.unicode();
        // A high surrogate at the very end has no partner to read, so it falls through to the
        // replacement below.
        if (unit.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(unit, text.at(i + 1));
            ++i;
        } else if (unit.isSurrogate()) {
            c = kReplacementCharacter;
        }
        appendCodePoint(out, c);
    }
}

}  // namespace vantrope
