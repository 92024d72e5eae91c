/*
 * Keeps a page's mouse pointer in step with one state, which callers set directly and mouse moves
 * set through registered rules. Going busy replaces the controls' own pointers with the wait
 * pointer and remembers them; leaving busy puts them back. The object is a child of the page and
 * is deleted with it.
 */
#include "widgets/PagePointer.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>

namespace vantrope {

PagePointer::PagePointer(QWidget& page) : QObject(&page), m_page(page) {
    applyCursor();
}

void PagePointer::setState(PointerState state) {
    // Moves over a watched area ask for the same state again and again; those calls end here.
    if (state == m_state) {
        return;
    }
    const bool wasBusy = m_state == PointerState::Busy;
    m_state = state;
    // The states differ at this point, so a call either uncovers or covers the controls, never
    // both.
    if (wasBusy) {
        uncoverControls();
    }
    if (state == PointerState::Busy) {
        coverControls();
    }
    applyCursor();
    if (state == PointerState::Busy) {
        // Busy work blocks the event loop next: let the wait pointer reach the display first,
        // without handling clicks that would start other work meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void PagePointer::setHandCursor(const QCursor& cursor) {
    m_hand = cursor;
    applyCursor();
}

QCursor PagePointer::pageCursor() const {
    switch (m_state) {
        case PointerState::Busy:
            return QCursor(Qt::WaitCursor);
        case PointerState::Hand:
            return m_hand ? *m_hand : QCursor(Qt::ArrowCursor);
        case PointerState::Default:
            break;
    }
    return QCursor(Qt::ArrowCursor);
}

void PagePointer::applyCursor() {
    m_page.setCursor(pageCursor());
}

void PagePointer::coverControls() {
    for (QWidget* control : m_page.findChildren<QWidget*>()) {
        // Controls without a pointer of their own inherit the page's and need no covering.
        if (control->testAttribute(Qt::WA_SetCursor)) {
            m_covered.append({control, control->cursor()});
            control->setCursor(Qt::WaitCursor);
        }
    }
}

void PagePointer::uncoverControls() {
    for (const auto& [control, cursor] : std::as_const(m_covered)) {
        // A control deleted while the page was busy has become null in its QPointer.
        if (control) {
            control->setCursor(cursor);
        }
    }
    m_covered.clear();
}

void PagePointer::addMoveRule(QWidget& area, PointerState state, bool freeAreaOnly) {
    const auto watch = [&](QWidget& widget) {
        // Without tracking, a widget gets moves only while a mouse button is held down.
        widget.setMouseTracking(true);
        widget.installEventFilter(this);
        // A second rule for the same widget replaces the first.
        m_rules.insert(&widget, {state, freeAreaOnly});
    };
    watch(area);
    // A list's items lie on its viewport, which gets the moves.
    if (auto* scrollArea = qobject_cast<QAbstractScrollArea*>(&area)) {
        watch(*scrollArea->viewport());
    }
}

bool PagePointer::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const auto rule = m_rules.constFind(watched);
        if (rule != m_rules.cend() && m_state != PointerState::Busy) {
            bool applies = true;
            if (rule->freeAreaOnly) {
                // The cast holds because rules are stored for widgets only.
                const auto* area = static_cast<QWidget*>(watched);
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                applies = area->childAt(at) == nullptr;
            }
            if (applies) {
                setState(rule->state);
            }
        }
    }
    // The event is not consumed, so the widget still handles the move itself.
    return QObject::eventFilter(watched, event);
}

}  // namespace vantrope
