#pragma once

#include <cstdint>
#include <string_view>

namespace vantrope {

// The shapes of date text a date cell can come from, each with the number format that shows it
// as that text; 0 is General.
inline constexpr int kDateFormatCount = 12;

struct DateText {
    // Days since 1899-12-30 (the spreadsheet's serial day number), the time as its fraction.
    double serial = 0;
    // 1 to kDateFormatCount: the shape of the text, see dateFormatCode.
    std::uint8_t format = 0;
};

// Whether text is an ISO date or date-time the spreadsheet shows as itself: YYYY-MM-DD,
// optionally followed by a space or T and HH:MM, HH:MM:SS or HH:MM:SS.f with one to three
// fraction digits; a real calendar day from 1900-03-01 to 9999-12-31 (before March 1900 the
// spreadsheet counts a day that never was), hours 00 to 23, minutes and seconds 00 to 59.
// Nothing else: no zone, no spaces around it, no single-digit parts.
bool parseDateText(std::string_view text, DateText* date);

// The same, and also the basic form YYYYMMDD, whose digits alone would read as a number: for a
// column the user says holds dates.
bool parseChosenDateText(std::string_view text, DateText* date);

// What a shape of date text (1 to kDateFormatCount) holds besides the day.
struct DateShape {
    bool time = false;     // hours and minutes
    bool seconds = false;  // and seconds
    int fractionDigits = 0;
};
DateShape dateShape(int format);

// The number format code of a date format (1 to kDateFormatCount) that shows the serial
// number exactly as the text it came from, "yyyy-mm-dd\"T\"hh:mm:ss.000" and the like.
std::string_view dateFormatCode(int format);

}  // namespace vantrope
