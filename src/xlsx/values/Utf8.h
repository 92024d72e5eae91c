#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrope {

// UTF-8 read and written one code point at a time, bad input given as U+FFFD.

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes one code point at `at`; a bad sequence gives U+FFFD (and `valid` false) and consumes
// its longest valid prefix, at least one byte, as Unicode recommends.
char32_t decodeUtf8(std::string_view text, std::size_t& at, bool& valid);

void appendCodePoint(std::string& out, char32_t c);

// UTF-8 of a QString, each unpaired surrogate given as U+FFFD.
void appendUtf8(const QString& text, std::string& out);

}  // namespace vantrope
