/*
 * Builds the names of hand-off workbooks and recognises them again from the same prefix and
 * suffixes.
 */
#include "handoff/HandOffNames.h"

#include <algorithm>

namespace vantrope {

namespace {

constexpr std::string_view kBookPrefix = "Vantrope Book";
constexpr std::string_view kUnsavedSuffix = " (unsaved).xlsx";
constexpr std::string_view kEarlierSuffix = ".xlsx";

bool isNumber(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The number between the prefix and the suffix, when the name has both around digits alone.
bool hasNumberBetween(std::string_view name, std::string_view suffix) {
    // The size test comes first so that the subtraction below cannot wrap: "Vantrope Book.xlsx"
    // has 13 + 5 = 18 characters, no room for a digit, and is refused.
    if (name.size() <= kBookPrefix.size() + suffix.size() || !name.starts_with(kBookPrefix) ||
        !name.ends_with(suffix)) {
        return false;
    }
    return isNumber(
        name.substr(kBookPrefix.size(), name.size() - kBookPrefix.size() - suffix.size()));
}

}  // namespace

std::string handOffBookName(int number) {
    return std::string(kBookPrefix) + std::to_string(number) + std::string(kUnsavedSuffix);
}

bool isHandOffBookName(std::string_view name) {
    // "Vantrope Book3 (unsaved).xlsx" ends in ".xlsx" too, but there "3 (unsaved)" would fail as a
    // number, so each suffix needs its own test.
    return hasNumberBetween(name, kUnsavedSuffix) || hasNumberBetween(name, kEarlierSuffix);
}

}  // namespace vantrope
