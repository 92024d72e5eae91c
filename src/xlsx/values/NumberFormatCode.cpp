/*
 * Checks a date format code typed as spreadsheet number format text, and works out a wide sample
 * of what it shows so that a column can be fitted. Both public functions first run tokenize, which
 * splits the code into sections of tagged tokens or returns the reason it cannot be read. The
 * check then looks at which kinds of token stand together, while the sample is built from the
 * first section alone, after placeMinutes has told minutes from months. In the functions that
 * return an optional text, an empty optional means that no problem was found.
 */
#include "xlsx/values/NumberFormatCode.h"

#include <QRegularExpression>
#include <QStringList>
#include <vector>

namespace vantrope {

namespace {

constexpr qsizetype kMaxCodeLength = 255;
constexpr int kMaxSections = 4;

// tokenize never yields Minute: it tags each run of "m" as Month, and placeMinutes changes some of
// them later.
enum class Part {
    Literal,
    Year,
    Month,
    Day,
    Hour,
    Minute,
    Second,
    Fraction,
    AmPm,
    Elapsed,
    General,
    Digit,
    TextPlaceholder
};

struct Token {
    Part part;
    QString text;  // the literal's text, or the part's letters as written
};

struct Section {
    std::vector<Token> tokens;
};

bool isDatePart(Part part) {
    switch (part) {
        case Part::Year:
        case Part::Month:
        case Part::Day:
        case Part::Hour:
        case Part::Minute:
        case Part::Second:
        case Part::Fraction:
        case Part::AmPm:
        case Part::Elapsed:
            return true;
        // General is no date part, so a code of "General" alone fails the check of the first
        // section.
        default:
            return false;
    }
}

bool isBracketWord(const QString& inside) {
    // The patterns are static, so they are built once, at the first call. Both are anchored, as
    // the whole content of the brackets has to match.
    static const QRegularExpression kColour(
        QStringLiteral("^(black|blue|cyan|green|magenta|red|white|yellow|color([1-9]|[1-4][0-9]|"
                       "5[0-6]))$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kCondition(
        QStringLiteral("^(<|>|=|<=|>=|<>)\\s*-?[0-9]+(\\.[0-9]+)?$"));
    return kColour.match(inside).hasMatch() || kCondition.match(inside).hasMatch() ||
           inside.startsWith(QLatin1Char('$'));
}

bool isElapsed(const QString& inside) {
    // One letter repeated: "hh" matches, "hm" does not.
    static const QRegularExpression kElapsed(QStringLiteral("^(h+|m+|s+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return kElapsed.match(inside).hasMatch();
}

// A run of the same letter from `at`, in any case.
qsizetype runOf(const QString& code, qsizetype at) {
    // Case is folded for each character, so "Mm" is one run of two. The result is at least 1,
    // which keeps tokenize moving forward.
    const QChar letter = code.at(at).toLower();
    qsizetype end = at;
    while (end < code.size() && code.at(end).toLower() == letter) {
        ++end;
    }
    return end - at;
}

bool startsWithAt(const QString& code, qsizetype at, QLatin1StringView word) {
    // Near the end of the code mid gives a shorter text, which then compares unequal, so callers
    // need no bounds check.
    return code.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The code's sections as tokens, or why it cannot be read.
std::optional<QString> tokenize(const QString& code, std::vector<Section>& sections) {
    // There is a section from the start, so back() is valid throughout, even for an empty code.
    // After a returned problem the sections hold only what was read before it.
    sections.assign(1, Section{});
    const auto add = [&](Part part, QString text) {
        sections.back().tokens.push_back({part, std::move(text)});
    };
    for (qsizetype at = 0; at < code.size();) {
        const QChar c = code.at(at);
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return QStringLiteral("It holds a control character.");
        }
        if (c == QLatin1Char('"')) {
            // Nothing is escaped inside quotes: the text runs to the next double quote, and a
            // backslash in it is plain text.
            const qsizetype end = code.indexOf(QLatin1Char('"'), at + 1);
            if (end < 0) {
                return QStringLiteral("A text in double quotes is not closed.");
            }
            add(Part::Literal, code.mid(at + 1, end - at - 1));
            at = end + 1;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('*') || c == QLatin1Char('_')) {
            if (at + 1 >= code.size()) {
                return QStringLiteral("It ends in \"%1\", which needs a character after it.")
                    .arg(c);
            }
            // An underscore leaves a gap as wide as the next character, taken here as one space. A
            // backslash or an asterisk gives the character after it, once.
            add(Part::Literal, c == QLatin1Char('_') ? QStringLiteral(" ") : code.mid(at + 1, 1));
            at += 2;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = code.indexOf(QLatin1Char(']'), at + 1);
            if (end < 0) {
                return QStringLiteral("A \"[\" is not closed.");
            }
            const QString inside = code.mid(at + 1, end - at - 1);
            // Elapsed time adds a token because it shows something. Colours, conditions and
            // locales are accepted but leave no token, so they add nothing to the sample's width.
            if (isElapsed(inside)) {
                add(Part::Elapsed, inside);
            } else if (!isBracketWord(inside)) {
                return QStringLiteral("[%1] is no colour, condition, locale or elapsed time.")
                    .arg(inside);
            }
            at = end + 1;
        } else if (c == QLatin1Char(';')) {
            // Tested before adding, so three semicolons pass and a fourth is refused.
            if (int(sections.size()) == kMaxSections) {
                return QStringLiteral("It has more than four sections.");
            }
            sections.emplace_back();
            ++at;
        } else if (startsWithAt(code, at, QLatin1StringView("AM/PM"))) {
            // The words AM/PM, A/P and General are tried before single letters, as their first
            // letters would be refused there. The text keeps its length, 5 or 3, by which
            // widestDateShownBy tells the two forms apart.
            add(Part::AmPm, code.mid(at, 5));
            at += 5;
        } else if (startsWithAt(code, at, QLatin1StringView("A/P"))) {
            add(Part::AmPm, code.mid(at, 3));
            at += 3;
        } else if (startsWithAt(code, at, QLatin1StringView("General"))) {
            add(Part::General, code.mid(at, 7));
            at += 7;
        } else if (c.unicode() < 0x80 && c.isLetter()) {
            // Only ASCII letters come here; those of other scripts fall through to the last branch
            // and show as themselves.
            const qsizetype run = runOf(code, at);
            Part part;
            switch (c.toLower().toLatin1()) {
                case 'y':
                    part = Part::Year;
                    break;
                case 'm':
                    part = Part::Month;
                    break;  // or minutes, by the parts beside it
                case 'd':
                    part = Part::Day;
                    break;
                case 'h':
                    part = Part::Hour;
                    break;
                case 's':
                    part = Part::Second;
                    break;
                default:
                    return QStringLiteral(
                               "The letter \"%1\" is no date or time part: put it in "
                               "double quotes or after a backslash.")
                        .arg(c);
            }
            add(part, code.mid(at, run));
            at += run;
        } else if (c == QLatin1Char('.') && at + 1 < code.size() &&
                   code.at(at + 1) == QLatin1Char('0') && !sections.back().tokens.empty() &&
                   sections.back().tokens.back().part == Part::Second) {
            // Zeros are a fraction only when the point directly follows a seconds part, as in
            // "ss.00". Elsewhere the point is a literal and each zero a digit placeholder, which
            // sectionProblem refuses beside date parts.
            qsizetype end = at + 1;
            while (end < code.size() && code.at(end) == QLatin1Char('0')) {
                ++end;
            }
            // The text includes the point, so ".000" has length 4 for three digits.
            add(Part::Fraction, code.mid(at, end - at));
            at = end;
        } else if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('?')) {
            add(Part::Digit, c);
            ++at;
        } else if (c == QLatin1Char('@')) {
            add(Part::TextPlaceholder, c);
            ++at;
        } else {
            // Separators such as space, colon, slash and hyphen end here, one token for each
            // character.
            add(Part::Literal, c);
            ++at;
        }
    }
    return std::nullopt;
}

// "m" is minutes right after an hour or right before a second, literals between.
void placeMinutes(Section& section) {
    std::vector<Token>& tokens = section.tokens;
    const int count = int(tokens.size());
    // Gives the nearest part that is no literal in one direction, or Literal when the section ends
    // first, which matches none of the tests below.
    const auto partFrom = [&](int at, int step) {
        for (; at >= 0 && at < count; at += step) {
            if (tokens[std::size_t(at)].part != Part::Literal) {
                return tokens[std::size_t(at)].part;
            }
        }
        return Part::Literal;
    };
    for (int i = 0; i < count; ++i) {
        Token& token = tokens[std::size_t(i)];
        // Three or more letters are a month's name or initial, never minutes.
        if (token.part != Part::Month || token.text.size() > 2) {
            continue;
        }
        const Part before = partFrom(i - 1, -1);
        // In "yyyy-mm-dd hh:mm" the first "mm" has a year before it and a day after it and stays a
        // month; the second follows the hour and becomes minutes. In "mm:ss" the seconds after it
        // decide.
        if (before == Part::Hour || before == Part::Elapsed || partFrom(i + 1, 1) == Part::Second) {
            token.part = Part::Minute;
        }
    }
}

std::optional<QString> sectionProblem(const Section& section) {
    bool datePart = false;
    bool placeholder = false;
    for (const Token& token : section.tokens) {
        datePart = datePart || isDatePart(token.part);
        placeholder =
            placeholder || token.part == Part::Digit || token.part == Part::TextPlaceholder;
    }
    // Either kind alone passes here, so a later section may hold just "0" or "@".
    if (datePart && placeholder) {
        return QStringLiteral(
            "Digit placeholders (0 # ?) and @ have no place beside date and "
            "time parts; put literal digits in double quotes.");
    }
    return std::nullopt;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

}  // namespace

std::optional<QString> dateFormatCodeProblem(const QString& code) {
    if (code.isEmpty()) {
        return QStringLiteral("The date format is empty.");
    }
    // Counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts as two.
    if (code.size() > kMaxCodeLength) {
        return QStringLiteral("It is longer than the 255 characters a number format may have.");
    }
    std::vector<Section> sections;
    // placeMinutes is not needed for the check, as months and minutes are both date parts.
    if (auto problem = tokenize(code, sections)) {
        return problem;
    }
    for (const Section& section : sections) {
        if (auto problem = sectionProblem(section)) {
            return problem;
        }
    }
    bool datePart = false;
    // The first section is the one that shows positive numbers, as the serials of dates are, so a
    // date part in a later section would not help.
    for (const Token& token : sections.front().tokens) {
        datePart = datePart || isDatePart(token.part);
    }
    if (!datePart) {
        return QStringLiteral(
            "Its first section has no date or time part (y, m, d, h, s), so "
            "dates would show as plain numbers.");
    }
    return std::nullopt;
}

// Fills in one fixed sample instead of trying many dates: "d mmmm yyyy h:mm AM/PM" gives "29
// September 2021 11:59 PM". September and Wednesday are the longest English names of their kind.
QString widestDateShownBy(const QString& code) {
    std::vector<Section> sections;
    // A code that cannot be read stands for itself, so there is still a text to measure.
    if (tokenize(code, sections)) {
        return code;
    }
    Section& section = sections.front();
    // Has to run before the sample is built: in "h:m" the "m" would otherwise show as the month
    // "9" instead of "59".
    placeMinutes(section);
    // The marker usually follows the hour, so the whole section is searched before any hour is
    // written.
    bool twelveHours = false;
    for (const Token& token : section.tokens) {
        twelveHours = twelveHours || token.part == Part::AmPm;
    }
    QString shown;
    for (const Token& token : section.tokens) {
        const qsizetype letters = token.text.size();
        switch (token.part) {
            case Part::Literal:
                shown += token.text;
                break;
            case Part::Year:
                shown += letters <= 2 ? QStringLiteral("21") : QStringLiteral("2021");
                break;
            case Part::Month:
                // Five or more letters show the month's initial alone.
                shown += letters == 1   ? QStringLiteral("9")
                         : letters == 2 ? QStringLiteral("09")
                         : letters == 3 ? QStringLiteral("Sep")
                         : letters == 4 ? QStringLiteral("September")
                                        : QStringLiteral("S");
                break;
            case Part::Day:
                shown += letters <= 2   ? QStringLiteral("29")
                         : letters == 3 ? QStringLiteral("Wed")
                                        : QStringLiteral("Wednesday");
                break;
            case Part::Hour:
                // Two digits even for a single "h", since the hour can reach them.
                shown += twoDigits(twelveHours ? 11 : 23);
                break;
            case Part::Minute:
            case Part::Second:
                shown += twoDigits(59);
                break;
            case Part::Fraction:
                // One digit less than the length, which counts the point: ".00" shows as ".99".
                shown += QLatin1Char('.') + QString(letters - 1, QLatin1Char('9'));
                break;
            case Part::AmPm:
                shown += letters == 3 ? QStringLiteral("P") : QStringLiteral("PM");
                break;
            case Part::Elapsed:
                shown += QStringLiteral("1067279");
                break;
            case Part::General:
                shown += QStringLiteral("44468.9999999884");
                break;
            case Part::Digit:
            case Part::TextPlaceholder:
                shown += QLatin1Char('0');
                break;
        }
    }
    return shown;
}

}  // namespace vantrope
