/*
 * Shows modal message boxes, or hands their content to a hook when one is set. showPlain and
 * showErrorReport tidy the line ends and meet in show, which chooses between the two.
 * PageMessageSink passes a page's messages on to them.
 */
#include "shell/widgets/MessageBox.h"

#include <QMessageBox>

#include "shell/AppTitle.h"
#include "shell/ErrorReport.h"

namespace vantrope {

namespace {
// Shared by the whole process: a hook stays until it is replaced, and setting an empty one brings
// the real boxes back.
MessageBox::Hook& hook() {
    static MessageBox::Hook value;
    return value;
}
}  // namespace

void MessageBox::setHook(Hook value) {
    hook() = std::move(value);
}

QString MessageBox::displayText(const QString& text) {
    QString shown = text;
    // The pairs go first; otherwise "a\r\nb" would end up with two line feeds.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

void MessageBox::showPlain(QWidget* parent, const QString& text, const QString& details) {
    show(parent, Kind::Plain, AppTitle(), displayText(text), displayText(details));
}

void MessageBox::showErrorReport(QWidget* parent, const QString& report) {
    show(parent, Kind::ErrorReport, QString::fromLatin1(kErrorReportTitle), displayText(report));
}

void MessageBox::show(QWidget* parent, Kind kind, const QString& title, const QString& text,
                      const QString& details) {
    // With a hook no box opens, and the call returns without waiting for a user.
    if (hook()) {
        hook()({kind, title, text, details});
        return;
    }
    QMessageBox box(kind == Kind::ErrorReport ? QMessageBox::Warning : QMessageBox::NoIcon, title,
                    text, QMessageBox::Ok, parent);
    // Descriptions and table names are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
    }
    // Returns once the box is closed; other events are still handled meanwhile.
    box.exec();
}

// A hidden page is no parent: the box then stands on its own.
QWidget* PageMessageSink::parent() const {
    return m_page && m_page->isVisible() ? m_page.data() : nullptr;
}

void PageMessageSink::showMessage(const QString& text) {
    MessageBox::showPlain(parent(), text);
}

void PageMessageSink::showDetailedMessage(const QString& text, const QString& details) {
    MessageBox::showPlain(parent(), text, details);
}

void PageMessageSink::showErrorReport(const QString& report) {
    MessageBox::showErrorReport(parent(), report);
}

}  // namespace vantrope
