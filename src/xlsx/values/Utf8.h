#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrope {

// UTF-8 read and written one code point at a time, bad input given as U+FFFD.

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one code point at `at`; a bad sequence gives U+FFFD (and `valid` false) and consumes
// its longest valid prefix, at least one byte, as Unicode recommends. Inline: called for every
// character of a text beyond plain ASCII.
inline char32_t decodeUtf8(std::string_view text, std::size_t& at, bool& valid) {
    valid = false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        valid = true;
        return lead;
    }
    int trailing;
    char32_t c;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;  // overlong below
        } else if (lead == 0xED) {
            high = 0x9F;  // surrogates above
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        c = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;  // overlong below
        } else if (lead == 0xF4) {
            high = 0x8F;  // beyond U+10FFFF above
        }
    } else {
        ++at;  // stray continuation byte, overlong C0/C1 or F5 to FF
        return kReplacementCharacter;
    }
    ++at;
    for (int i = 0; i < trailing; ++i) {
        if (at >= text.size() || byte(at) < low || byte(at) > high) {
            return kReplacementCharacter;
        }
        c = (c << 6) | (byte(at) & 0x3F);
        ++at;
        low = 0x80;
        high = 0xBF;
    }
    valid = true;
    return c;
}

void appendCodePoint(std::string& out, char32_t c);

// UTF-8 of a QString, each unpaired surrogate given as U+FFFD.
void appendUtf8(const QString& text, std::string& out);

}  // namespace vantrope
