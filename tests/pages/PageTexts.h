#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

class QWidget;

namespace vantrope::test {

// What the user reads of a page, and what a screen reader reads of it, each under a key of its
// control: "Form1/PushButton2" its caption, "Form1/PushButton2#name" and "#description" what a
// screen reader reads as its name and description ("Form1#name": the page's own).
using PageTexts = QMap<QString, QString>;
PageTexts textsOf(QWidget& page);

// The page's controls whose text does not fit their width as their font measures it, each as
// "name \"text\": needed of room pixels".
QStringList cutTexts(QWidget& page);

// Both pages' texts in English as written.
const PageTexts& englishPageTexts();

// Each text seen that is not the one expected, and each expected that is not seen, a line each.
QStringList differences(const PageTexts& seen, const PageTexts& expected);

}  // namespace vantrope::test
