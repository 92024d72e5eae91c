/*
 * Gathers what a page shows and what a screen reader would say of it into one map, and finds
 * captions too wide for their control. textsOf walks the page's named controls and builds the map,
 * and differences compares such a map with an expected one, for instance the table from
 * englishPageTexts. Captions come from captionOf for both the map and the width check, so the two
 * judge the same strings. Controls are identified by object name, so renaming one changes its keys
 * and the expected table must follow.
 */
#include "PageTexts.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QtTest>

namespace vantrope::test {

namespace {

// The special cases come before the general one for a reason: a group box keeps its caption as a
// title and has no "text" property, while a line edit has one that holds the user's input and must
// not be reported.
QString captionOf(const QWidget& control) {
    if (const auto* bar = qobject_cast<const QProgressBar*>(&control)) {
        return bar->text();
    }
    if (const auto* frame = qobject_cast<const QGroupBox*>(&control)) {
        return frame->title();
    }
    if (qobject_cast<const QLineEdit*>(&control)) {
        return {};  // the user's, not the page's
    }
    // A widget without such a property, a list for instance, gives an invalid value here, which
    // turns into an empty string.
    return control.property("text").toString();
}

// Empty texts are not entered, so a missing key means that nothing would be read. A failed QVERIFY
// leaves only this helper: the test is marked as failed, but textsOf carries on with the next
// control.
void addScreenReaderTexts(PageTexts& texts, const QString& key, QWidget& widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    QVERIFY(accessible != nullptr);
    for (const auto& [kind, suffix] : {std::pair{QAccessible::Name, "#name"},
                                       std::pair{QAccessible::Description, "#description"}}) {
        const QString text = accessible->text(kind);
        if (!text.isEmpty()) {
            texts.insert(key + QLatin1String(suffix), text);
        }
    }
}

}  // namespace

PageTexts textsOf(QWidget& page) {
    PageTexts texts;
    addScreenReaderTexts(texts, page.objectName(), page);
    // The search goes through all levels below the page, and the key leaves out what lies between:
    // a control inside a group box is still "Form1/" and its own name. Object names must therefore
    // be unique within a page, or a later text overwrites an earlier one.
    for (QWidget* control : page.findChildren<QWidget*>()) {
        if (control->objectName().isEmpty()) {
            continue;  // the pieces Qt makes inside a control
        }
        const QString key = page.objectName() + QLatin1Char('/') + control->objectName();
        if (const QString caption = captionOf(*control); !caption.isEmpty()) {
            texts.insert(key, caption);
        }
        addScreenReaderTexts(texts, key, *control);
    }
    return texts;
}

namespace {

// The room a control gives its text, where the style draws it.
int textRoom(QWidget& control) {
    // A button loses part of its width to borders and margins that depend on the style, so the
    // style is asked for the contents rectangle. Being the default button is passed on because a
    // style may draw such a button with a different frame.
    if (auto* button = qobject_cast<QPushButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.features =
            button->isDefault() ? QStyleOptionButton::DefaultButton : QStyleOptionButton::None;
        return button->style()
            ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
            .width();
    }
    return control.contentsRect().width();
}

}  // namespace

QStringList cutTexts(QWidget& page) {
    QStringList cut;
    // Checks just the kinds of control that draw a caption of their own; a line edit or a list
    // scrolls its contents instead.
    for (QWidget* control : page.findChildren<QWidget*>()) {
        if (control->objectName().isEmpty() ||
            !(qobject_cast<QPushButton*>(control) || qobject_cast<QLabel*>(control) ||
              qobject_cast<QGroupBox*>(control) || qobject_cast<QProgressBar*>(control))) {
            continue;
        }
        const QString caption = captionOf(*control);
        QFont font = control->font();
        if (auto* frame = qobject_cast<QGroupBox*>(control)) {
            font = frame->font();
        }
        const int width = QFontMetrics(font).horizontalAdvance(caption);
        // A text exactly as wide as its room still fits. A 60-pixel caption in 58 pixels would be
        // reported as: PushButton2 "Next >": 60 of 58 pixels.
        if (width > textRoom(*control)) {
            cut << QStringLiteral("%1 \"%2\": %3 of %4 pixels")
                       .arg(control->objectName(), caption)
                       .arg(width)
                       .arg(textRoom(*control));
        }
    }
    return cut;
}

// Built on the first call and kept until the program ends, so the reference stays valid. What is
// left out counts too: differences reports unexpected keys, so a button listed without
// "#description" must not have one.
const PageTexts& englishPageTexts() {
    static const PageTexts texts{
        {"Form1#name", "Vantrope"},
        {"Form1#description", "Name the SQLite database to copy tables from."},
        {"Form1/Frame1", "SQLite File"},
        {"Form1/Label7", " Database:"},
        {"Form1/PushButton5", "..."},
        {"Form1/PushButton3", "Test Connection"},
        {"Form1/PushButton7", "Help"},
        {"Form1/PushButton6", "Load Sample/Example Database"},
        {"Form1/PushButton2", "Next >"},
        {"Form1/Text1#name", "Database file"},
        {"Form1/Text1#description", "The path of the SQLite database file."},
        {"Form1/PushButton5#name", "Browse"},
        {"Form1/PushButton5#description", "Choose the database file."},
        {"Form1/PushButton3#name", "Test Connection"},
        {"Form1/PushButton7#name", "Help"},
        {"Form1/PushButton6#name", "Load Sample/Example Database"},
        {"Form1/PushButton2#name", "Next"},
        {"Form1/Label7#name", " Database:"},
        {"Form1/Frame1#name", "SQLite File"},
        {"Form2#name", "Vantrope"},
        {"Form2#description", "Tick the tables to copy into a new workbook."},
        {"Form2/PushButton8", "Select All"},
        {"Form2/PushButton9", "Deselect All"},
        {"Form2/PushButton2", "< Back"},
        {"Form2/PushButton5", "Finish"},
        {"Form2/ProgressBar1", "Progress Bar"},
        {"Form2/PushButton8#name", "Select All"},
        {"Form2/PushButton9#name", "Deselect All"},
        {"Form2/PushButton2#name", "Back"},
        {"Form2/PushButton5#name", "Finish"},
        {"Form2/ListView1#name", "Tables"},
        {"Form2/ListView1#description", "Tick the tables to copy."},
        {"Form2/ProgressBar1#name", "Export progress"},
        {"Form2/ProgressBar1#description", "Progress Bar"},
    };
    return texts;
}

// Two passes: the first finds texts that are wrong or missing, the second those nobody expected.
// Each follows the map's key order, so the output is stable, and an empty list means that the maps
// agree.
QStringList differences(const PageTexts& seen, const PageTexts& expected) {
    QStringList out;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // A missing key reads as an empty string, so a control that lost its text is reported as
        // "" in place of the expected one.
        if (seen.value(it.key()) != it.value()) {
            out << QStringLiteral("%1: \"%2\", not \"%3\"")
                       .arg(it.key(), seen.value(it.key()), it.value());
        }
    }
    for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
        if (!expected.contains(it.key())) {
            out << QStringLiteral("%1: \"%2\" unexpected").arg(it.key(), it.value());
        }
    }
    return out;
}

}  // namespace vantrope::test
