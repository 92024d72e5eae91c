#pragma once

#include <QCursor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "core/PointerState.h"

namespace vantrope {

// A page's mouse pointer: default (arrow), busy (wait pointer over the whole page, its controls
// included) or hand (the page's own image, the arrow when it has none). Mouse-move rules set a
// state for the area the mouse moves over and leave a busy page alone.
class PagePointer : public QObject {
public:
    explicit PagePointer(QWidget& page);

    PointerState state() const { return m_state; }
    void setState(PointerState state);

    void setHandCursor(const QCursor& cursor);
    bool hasHandCursor() const { return m_hand.has_value(); }

    // A move over the area sets the state (unless busy). With freeAreaOnly the rule holds only
    // where no child control lies (a window's or frame's own background).
    void addMoveRule(QWidget& area, PointerState state, bool freeAreaOnly);

    // What the page shows now, for the state and image above.
    QCursor pageCursor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Rule {
        PointerState state;
        bool freeAreaOnly;
    };

    void applyCursor();
    void coverControls();
    void uncoverControls();

    QWidget& m_page;
    PointerState m_state = PointerState::Default;
    std::optional<QCursor> m_hand;
    QHash<QObject*, Rule> m_rules;
    // Controls with a pointer of their own (a text box's I-beam), kept while the page is busy.
    QList<QPair<QPointer<QWidget>, QCursor>> m_covered;
};

}  // namespace vantrope
