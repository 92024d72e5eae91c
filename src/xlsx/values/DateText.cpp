/*
 * Reads strict ISO date text into a serial day number plus the shape it was written in, and maps
 * that shape back to a number format code. Both parsers check the digits by position, pass the day
 * through isCountedDay and write the result through setDate, so the caller's DateText is untouched
 * when they return false. The shape numbers index kFormatCodes and are computed by arithmetic in
 * the parser and in dateShape, so the order of that table and those sums must change together.
 */
#include "xlsx/values/DateText.h"

#include <array>

namespace vantrope {

namespace {

constexpr std::int64_t kMillisecondsPerDay = 86'400'000;

// Indexed by format - 1: the date alone; then, with a space and then with T before the time,
// hh:mm, hh:mm:ss and one to three fraction digits; then the date in its basic form.
constexpr std::array<std::string_view, kDateFormatCount> kFormatCodes{
    "yyyy-mm-dd",
    "yyyy-mm-dd hh:mm",
    "yyyy-mm-dd hh:mm:ss",
    "yyyy-mm-dd hh:mm:ss.0",
    "yyyy-mm-dd hh:mm:ss.00",
    "yyyy-mm-dd hh:mm:ss.000",
    "yyyy-mm-dd\"T\"hh:mm",
    "yyyy-mm-dd\"T\"hh:mm:ss",
    "yyyy-mm-dd\"T\"hh:mm:ss.0",
    "yyyy-mm-dd\"T\"hh:mm:ss.00",
    "yyyy-mm-dd\"T\"hh:mm:ss.000",
    "yyyymmdd",
};

// Must stay the place of "yyyymmdd" in kFormatCodes; dateShape takes each format from 2 up to this
// one to have a time.
constexpr std::uint8_t kBasicDateFormat = 12;

// The value of `count` decimal digits at `at`, or -1 when one of them is no digit.
int digitsAt(std::string_view text, std::size_t at, int count) {
    // Does no bounds check: callers test the size of the text first.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char c = text[at + std::size_t(i)];
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table, so it must be 1 to 12 already.
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
constexpr std::int64_t daysFromCivil(int year, int month, int day) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    year -= month <= 2 ? 1 : 0;
    const int era = year / 400;
    const int yearOfEra = year - era * 400;
    // March is month 0 here, and 153 is the days of the five months March to July. 30 December
    // gives (153 * 9 + 2) / 5 + 29 = 304.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 days make 400 years, and 719468 lie between 0000-03-01 and 1970-01-01. For 1899-12-30
    // this is 4 * 146097 + 109511 - 719468 = -25569.
    return std::int64_t(era) * 146097 + dayOfEra - 719468;
}

constexpr std::int64_t kSerialEpoch = daysFromCivil(1899, 12, 30);

// A real calendar day the spreadsheet counts right (digitsAt gives -1 for a part that is none).
bool isCountedDay(int year, int month, int day) {
    // The month is tested before daysInMonth uses it as an index. No upper limit on the year is
    // needed, as four digits end at 9999.
    return year >= 1900 && month >= 1 && month <= 12 && day >= 1 &&
           day <= daysInMonth(year, month) && !(year == 1900 && month < 3);
}

void setDate(DateText* date, int year, int month, int day, std::int64_t milliseconds, int format) {
    // A null pointer asks only whether the text is a date.
    if (date != nullptr) {
        // 2021-09-29 gives 44468, and 12:00 on that day the serial 44468.5. Even for the year 9999
        // the milliseconds stay below 2^53, so both operands convert to double exactly.
        const std::int64_t serialDay = daysFromCivil(year, month, day) - kSerialEpoch;
        // One division of exact integers: the double nearest to the moment.
        date->serial =
            double(serialDay * kMillisecondsPerDay + milliseconds) / double(kMillisecondsPerDay);
        date->format = std::uint8_t(format);
    }
}

}  // namespace

bool parseChosenDateText(std::string_view text, DateText* date) {
    // No form parseDateText takes has eight characters, so this branch hides none of them.
    if (text.size() == 8) {
        const int year = digitsAt(text, 0, 4);
        const int month = digitsAt(text, 4, 2);
        const int day = digitsAt(text, 6, 2);
        if (!isCountedDay(year, month, day)) {
            return false;
        }
        setDate(date, year, month, day, 0, kBasicDateFormat);
        return true;
    }
    return parseDateText(text, date);
}

bool parseDateText(std::string_view text, DateText* date) {
    // "YYYY-MM-DD" is 10 characters, with ".fff" the longest form 23.
    const std::size_t size = text.size();
    // The size comes first, so that text[4] and text[7] exist.
    if (size < 10 || size > 23 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (!isCountedDay(year, month, day)) {
        return false;
    }
    int format = 1;
    std::int64_t milliseconds = 0;
    if (size > 10) {
        // Sizes 11 to 15 cannot hold HH:MM and end here, before text[13] is read.
        if (size < 16 || (text[10] != ' ' && text[10] != 'T') || text[13] != ':') {
            return false;
        }
        const int hour = digitsAt(text, 11, 2);
        const int minute = digitsAt(text, 14, 2);
        if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
            return false;
        }
        int second = 0;
        int fraction = 0;
        int fractionDigits = 0;
        format = 2;
        if (size > 16) {
            // Sizes 17 and 18 hold an unfinished seconds part.
            if (size < 19 || text[16] != ':') {
                return false;
            }
            second = digitsAt(text, 17, 2);
            if (second < 0 || second > 59) {
                return false;
            }
            format = 3;
            if (size > 19) {
                // The digits start at index 20, so a lone point gives 0 and is refused; the size
                // limit above keeps them to three.
                fractionDigits = int(size) - 20;
                if (text[19] != '.' || fractionDigits < 1) {
                    return false;
                }
                fraction = digitsAt(text, 20, fractionDigits);
                if (fraction < 0) {
                    return false;
                }
                // Scales the fraction to milliseconds: ".5" goes from 5 to 50 to 500.
                for (int i = fractionDigits; i < 3; ++i) {
                    fraction *= 10;
                }
                format = 3 + fractionDigits;
            }
        }
        if (text[10] == 'T') {
            // Moves formats 2 to 6 to their twins with a T, 7 to 11.
            format += 5;
        }
        milliseconds = ((std::int64_t(hour) * 60 + minute) * 60 + second) * 1000 + fraction;
    }
    setDate(date, year, month, day, milliseconds, format);
    return true;
}

DateShape dateShape(int format) {
    DateShape shape;
    // Formats 1 and 12 hold a day alone and keep the defaults. Format 9 gives time form 3: seconds
    // and one fraction digit.
    if (format >= 2 && format < kBasicDateFormat) {
        const int timeForm = format <= 6 ? format - 1 : format - 6;  // 1 hh:mm ... 5 .fff
        shape.time = true;
        shape.seconds = timeForm >= 2;
        shape.fractionDigits = timeForm >= 3 ? timeForm - 2 : 0;
    }
    return shape;
}

std::string_view dateFormatCode(int format) {
    return format >= 1 && format <= kDateFormatCount ? kFormatCodes[std::size_t(format - 1)]
                                                     : std::string_view("General");
}

}  // namespace vantrope
