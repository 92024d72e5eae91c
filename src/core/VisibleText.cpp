/*
 * Copies a text unit by unit, replacing control characters with printable escapes. visibleText()
 * picks the units to replace, and appendEscape() prefers a one-letter name to a hexadecimal
 * number.
 */
#include "core/VisibleText.h"

namespace vantrope {

namespace {

bool isControl(char32_t c) {
    // Control codes below 0x20, 0x7F to 0x9F, the direction marks, embeddings and isolates, and
    // the line and paragraph separators 0x2028 and 0x2029.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

struct NamedEscape {
    char32_t c;
    char name;
};
constexpr NamedEscape kNamedEscapes[] = {{'\a', 'a'}, {'\b', 'b'}, {'\t', 't'}, {'\n', 'n'},
                                         {'\v', 'v'}, {'\f', 'f'}, {'\r', 'r'}, {0x1B, 'e'}};

void appendEscape(QString& out, char32_t c) {
    for (const NamedEscape& named : kNamedEscapes) {
        if (named.c == c) {
            out += QLatin1Char('\\');
            out += QLatin1Char(named.name);
            return;
        }
    }
    if (c <= 0xFF) {
        out += QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    } else {
        out += QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    }
}

}  // namespace

QString visibleText(const QString& text, Escape escape) {
    QString out;
    out.reserve(text.size());
    // Halves of a surrogate pair match no test below and pass unchanged, so the pair stays whole.
    for (const QChar unit : text) {
        const char32_t c = unit.unicode();
        if (c == '\n' && escape == Escape::ControlsButLines) {
            out += unit;
        } else if (isControl(c)) {
            appendEscape(out, c);
        } else if (c == '\\' && escape == Escape::ControlsAndBackslashes) {
            out += QStringLiteral("\\\\");
        } else {
            out += unit;
        }
    }
    return out;
}

}  // namespace vantrope
