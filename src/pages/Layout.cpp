/*
 * Gives the pages their common frame, fonts, buttons, tab order and handling of Enter. setUpPage
 * fixes a page's size and centres it, and two event filters act when a page is shown: one centres
 * it again, once, and the other returns the focus on every opening. Both filters are children of
 * their page and let the event go on to it.
 */
#include "pages/Layout.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "pages/PageButton.h"

namespace vantrope::layout {

namespace {

void centre(QWidget& page) {
    const QScreen* screen = page.screen() ? page.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // The frame counts once the platform knows it; before, the client area stands for it.
    const QSize outer = page.frameGeometry().size().expandedTo(page.size());
    // Adding the area's origin keeps the page on its own screen and clear of reserved edges. A 536
    // by 314 page in a 1920 by 1040 area at 0, 0 goes to 692, 363.
    page.move(area.x() + (area.width() - outer.width()) / 2,
              area.y() + (area.height() - outer.height()) / 2);
}

// Centres the page once more when it is first shown, when its frame is known.
class CentreOnFirstShow final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            centre(*static_cast<QWidget*>(watched));
            // Later shows must not move a page the user has placed. deleteLater is used because
            // the filter is still running its own function here.
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

// Puts the focus back on the page's first control whenever the program opens the page; a
// window that comes back from the task bar (a spontaneous show) keeps its focus.
class FirstFocusOnOpening final : public QObject {
public:
    // Only a plain pointer to first is kept, so that control must live as long as the page does.
    FirstFocusOnOpening(QWidget& page, QWidget& first) : QObject(&page), m_first(&first) {}

protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            m_first->setFocus(Qt::OtherFocusReason);
        }
        return false;
    }

private:
    QWidget* m_first;
};

}  // namespace

QFont arial(qreal points, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, QRect place) {
    auto* button = new PageButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setFont(buttonFont());
    button->setGeometry(place);
    return button;
}

void makeWayOn(QPushButton& button) {
    // Qt acts on a default button only inside a QDialog. The pages are plain widgets, so Enter
    // itself comes through pressWayOnForEnter.
    button.setDefault(true);
}

void setTabOrder(std::initializer_list<QWidget*> controls) {
    QWidget* previous = nullptr;
    for (QWidget* control : controls) {
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, control);
        }
        control->raise();
        previous = control;
    }
}

void focusFirstOnEveryOpening(QWidget& page, QWidget& first) {
    // Sets the focus now as well, as the filter acts only from the next show on.
    first.setFocus(Qt::OtherFocusReason);
    page.installEventFilter(new FirstFocusOnOpening(page, first));
}

bool pressWayOnForEnter(QKeyEvent& event, QPushButton& wayOn) {
    if (!isEnterKey(event)) {
        return false;
    }
    // Repeats of a held key are accepted too, so they stop here without a second click.
    event.accept();
    if (!event.isAutoRepeat()) {
        wayOn.click();
    }
    return true;
}

QFont buttonFont() {
    return arial(11.25, true);
}

void setUpPage(QWidget& page, const QString& caption, int clientWidthTwips, int clientHeightTwips,
               const QFont& font) {
    // Must run before the page is shown, since setWindowFlags hides a visible window. The size is
    // fixed before centre, which measures it.
    page.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                        Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                        Qt::WindowCloseButtonHint);
    page.setWindowTitle(caption);
    page.setFont(font);
    const QSize size(px(clientWidthTwips), px(clientHeightTwips));
    page.setFixedSize(size);
    centre(page);
    page.installEventFilter(new CentreOnFirstShow(&page));
}

}  // namespace vantrope::layout
