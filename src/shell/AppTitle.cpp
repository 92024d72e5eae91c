/*
 * Keeps one title string for the whole process, the caption of message boxes, and cuts a display
 * name to fit the limit before storing it.
 */
#include "shell/AppTitle.h"

#include "core/BuildSettings.h"

namespace vantrope {

namespace {

QString& title() {
    static QString value = QString::fromUtf8(build::kDisplayName);
    return value;
}

// Counts a surrogate pair once, by its high half, so a character outside the basic plane is one
// character here.
qsizetype characterCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isLowSurrogate()) {
            ++count;
        }
    }
    return count;
}

// The first count characters, never splitting a surrogate pair.
QString leftCharacters(const QString& text, qsizetype count) {
    // Counted in UTF-16 units, unlike count: a text that starts with a pair gives 2 units for
    // count 1.
    qsizetype units = 0;
    for (qsizetype seen = 0; units < text.size() && seen < count; ++seen) {
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    }
    return text.left(units);
}

}  // namespace

QString shortenedAppTitle(const QString& displayName) {
    QString text = displayName;
    while (characterCount(text) > kMaxAppTitleLength) {
        const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
        if (space < 0) {
            return leftCharacters(text, kMaxAppTitleLength);
        }
        // The space goes too, so each pass shortens the text and the loop ends.
        text.truncate(space);
    }
    return text;
}

void SetAppTitle() {
    SetAppTitle(QString::fromUtf8(build::kDisplayName));
}

void SetAppTitle(const QString& displayName) {
    title() = shortenedAppTitle(displayName);
}

QString AppTitle() {
    return title();
}

}  // namespace vantrope
