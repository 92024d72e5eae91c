/*
 * Finds the user's date locale in the environment and turns Qt's short date and time patterns for
 * it into number format codes, one for each date shape. localeDateFormats() sends the date pattern
 * through dateCode() and reduces the time pattern to a TimeForm, from which timeCode() builds the
 * time part to the precision of each shape. Names without usable locale data give
 * default-constructed DateFormats.
 */
#include "cli/LocaleDateFormats.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>

namespace vantrope::cli {

namespace {

// A character of Qt's format that a number format code shows only in quotes or escaped.
QString literal(QChar c) {
    // In a format code letters and digits can be placeholders, a semicolon starts a new section,
    // and the other characters listed have meanings of their own, so a backslash makes them plain
    // text. Points, slashes, blanks and characters beyond ASCII pass unchanged.
    if (c.unicode() < 0x80 &&
        (c.isLetterOrNumber() || c == QLatin1Char('"') || c == QLatin1Char('\\') ||
         c == QLatin1Char('@') || c == QLatin1Char(';') || c == QLatin1Char('[') ||
         c == QLatin1Char('*') || c == QLatin1Char('_'))) {
        return QLatin1Char('\\') + QString(c);
    }
    return QString(c);
}

// Length of the run of equal characters that starts at the given index: 2 for "dd.MM.yy" at index
// 3.
qsizetype runAt(const QString& format, qsizetype at) {
    qsizetype end = at;
    while (end < format.size() && format.at(end) == format.at(at)) {
        ++end;
    }
    return end - at;
}

// Qt's date format (d, M, y, '...') as a number format code, the year in four digits.
QString dateCode(const QString& format) {
    // "dd.MM.yy" becomes "dd.mm.yyyy", and "d 'de' MMMM" becomes "d \d\e mmmm".
    QString code;
    for (qsizetype at = 0; at < format.size();) {
        const QChar c = format.at(at);
        if (c == QLatin1Char('\'')) {
            // Quoted text is escaped character by character, so its letters are not read as day or
            // month. Without a closing quote it runs to the end of the pattern; an empty pair of
            // quotes is Qt's way to write one quote character.
            const qsizetype end = format.indexOf(QLatin1Char('\''), at + 1);
            const QString quoted = format.mid(at + 1, end < 0 ? -1 : end - at - 1);
            for (const QChar q : quoted.isEmpty() ? QStringLiteral("'") : quoted) {
                code += literal(q);
            }
            at = end < 0 ? format.size() : end + 1;
            continue;
        }
        const qsizetype run = runAt(format, at);
        if (c == QLatin1Char('d')) {
            code += QString(run, QLatin1Char('d'));
        } else if (c == QLatin1Char('M') || c == QLatin1Char('L')) {
            // L is the month name standing alone, which format codes do not tell apart. The cap at
            // four matters because five m's would show only the month's first letter.
            code += QString(std::min<qsizetype>(run, 4), QLatin1Char('m'));
        } else if (c == QLatin1Char('y')) {
            code += QStringLiteral("yyyy");
        } else {
            for (qsizetype i = 0; i < run; ++i) {
                code += literal(c);
            }
        }
        at += run;
    }
    return code.trimmed();
}

// The pieces of Qt's short time format that the date-times are built from.
struct TimeForm {
    // These defaults, 24-hour hh:mm, remain when the pattern has no hour letter.
    QString hour = QStringLiteral("hh");
    QString separator = QStringLiteral(":");
    bool twelveHours = false;
    bool markFirst = false;  // AM/PM before the time
};

// Looks at the first hour letter, the first m and the first a or A. "h:mm AP" has them at 0, 2 and
// 5, which gives the hour "h", the separator ":" and twelve hours with the mark last.
TimeForm timeFormOf(const QString& format) {
    TimeForm form;
    const qsizetype hour = format.indexOf(QRegularExpression(QStringLiteral("[hH]")));
    const qsizetype minute = format.indexOf(QLatin1Char('m'));
    const qsizetype mark = format.indexOf(QRegularExpression(QStringLiteral("[aA]")));
    if (hour >= 0) {
        form.hour = runAt(format, hour) >= 2 ? QStringLiteral("hh") : QStringLiteral("h");
        const qsizetype hourEnd = hour + runAt(format, hour);
        // The separator is whatever stands between hour and minute, "." for "HH.mm"; with nothing
        // between them the default colon stays.
        if (minute > hourEnd) {
            form.separator.clear();
            for (const QChar c : format.mid(hourEnd, minute - hourEnd)) {
                form.separator += literal(c);
            }
        }
    }
    // Twelve hours need both a mark and a lower-case h, as H counts to 23 in Qt even beside a
    // mark. Without an hour letter index 0 is read, which exists because a mark was found.
    form.twelveHours = mark >= 0 && format.at(hour >= 0 ? hour : 0) == QLatin1Char('h');
    form.markFirst = form.twelveHours && mark < hour;
    return form;
}

QString timeCode(const TimeForm& form, bool seconds, int fractionDigits) {
    QString code = form.hour + form.separator + QStringLiteral("mm");
    if (seconds) {
        code += form.separator + QStringLiteral("ss");
        if (fractionDigits > 0) {
            code += QLatin1Char('.') + QString(fractionDigits, QLatin1Char('0'));
        }
    }
    if (form.twelveHours) {
        code = form.markFirst ? QStringLiteral("AM/PM ") + code : code + QStringLiteral(" AM/PM");
    }
    return code;
}

}  // namespace

// An empty variable counts as unset. The value is returned whole, with any encoding or modifier,
// which localeDateFormats() cuts off.
QString localeForDates() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QStringLiteral("C");
}

DateFormats localeDateFormats(const QString& localeName) {
    // "de_DE.UTF-8@euro": the language and territory are what the formats follow.
    QString name = localeName.section(QLatin1Char('.'), 0, 0).section(QLatin1Char('@'), 0, 0);
    // Tested after the cut, so that "C.UTF-8" is recognised as "C" too.
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")) {
        return DateFormats();
    }
    const QLocale locale(name);
    if (locale.language() == QLocale::C) {
        return DateFormats();  // a locale Qt does not know
    }
    const QString date = dateCode(locale.dateFormat(QLocale::ShortFormat));
    const TimeForm time = timeFormOf(locale.timeFormat(QLocale::ShortFormat));
    DateFormats formats;
    // Shapes are numbered from 1. With the patterns "dd.MM.yy" and "HH:mm", a shape with seconds
    // and three fraction digits gets "dd.mm.yyyy hh:mm:ss.000", and one without a time just
    // "dd.mm.yyyy".
    for (int shape = 1; shape <= kDateFormatCount; ++shape) {
        const DateShape holds = dateShape(shape);
        formats.setCode(shape, holds.time ? date + QLatin1Char(' ') +
                                                timeCode(time, holds.seconds, holds.fractionDigits)
                                          : date);
    }
    return formats;
}

}  // namespace vantrope::cli
