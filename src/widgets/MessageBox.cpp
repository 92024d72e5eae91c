#include "widgets/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

#include "core/ErrorReport.h"
#include "shell/AppTitle.h"

namespace vantrope {

namespace {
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

int MessageBox::titleRoom(const QString& title) {
    // Title bars use a bold face of about the desktop's size; their buttons and icon are
    // squares of about a line's height each. Both are guessed generously, as the window
    // manager cuts the title when it runs short.
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) * 5 / 4 + metrics.height() * 10;
}

std::unique_ptr<QMessageBox> MessageBox::makeBox(QWidget* parent, Kind kind, const QString& title,
                                                 const QString& text, const QString& details) {
    auto box = std::make_unique<QMessageBox>(
        kind == Kind::ErrorReport ? QMessageBox::Warning : QMessageBox::NoIcon, title, text,
        QMessageBox::Ok, parent);
    // Descriptions and table names are shown as they are, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::ApplicationModal);
    box->setDefaultButton(QMessageBox::Ok);
    if (!details.isEmpty()) {
        box->setDetailedText(details);
    }
    // Last, once the box's layout is complete: a box as narrow as "Done." would show its title
    // as "Va...pe". The box sizes itself to its layout, so a spacer across it sets the width.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(
            new QSpacerItem(titleRoom(title), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box;
}

void MessageBox::show(QWidget* parent, Kind kind, const QString& title, const QString& text,
                      const QString& details) {
    if (hook()) {
        hook()({kind, title, text, details});
        return;
    }
    makeBox(parent, kind, title, text, details)->exec();
}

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
