#pragma once

#include <QElapsedTimer>
#include <QProgressBar>

#include "core/Yielder.h"
#include "export/ExportPorts.h"

namespace vantrope {

// A progress bar that shows its text as given: a "%" in a table name is no placeholder. Screen
// readers get the text as the bar's description and the percentage as its value text; the bar
// is read-only to them.
class LiteralProgressBar final : public QProgressBar {
public:
    explicit LiteralProgressBar(QWidget* parent);

    void setLiteralText(const QString& text);
    QString text() const override { return m_text; }

private:
    QString m_text;
};

// Lets the page's events run during an export, at most every 25 ms: often enough for the
// buttons and the bar to feel live (40 times a second), rarely enough that repainting the bar
// costs the export little now that the cells themselves take so little time. It is called
// before every cell, so it looks at the clock only every few calls.
class PageYielder final : public Yielder {
public:
    static constexpr qint64 kIntervalNs = 25'000'000;
    static constexpr int kCallsPerClockRead = 128;

    void yield() override;
    void waiting() override { m_countdown = 1; }
    // Whether the next yield will let the window repaint.
    bool isDue() const { return m_countdown == 1 && elapsed(); }

private:
    bool elapsed() const { return !m_last.isValid() || m_last.nsecsElapsed() >= kIntervalNs; }

    QElapsedTimer m_last;
    int m_countdown = 1;
};

// The yield while a finished workbook is written on another thread: the application calls it
// every 10 ms by itself.
class WaitYielder final : public Yielder {
public:
    void yield() override;
};

// ProgressBar1 as the export writes it; texts are wanted only when they will be seen.
class ProgressBarPort final : public ExportProgress {
public:
    ProgressBarPort(LiteralProgressBar& bar, const PageYielder& yielder)
        : m_bar(bar), m_yielder(yielder) {}

    void setValue(double value) override;
    void setText(const QString& text) override { m_bar.setLiteralText(text); }
    bool wantsText() override { return m_yielder.isDue(); }

private:
    LiteralProgressBar& m_bar;
    const PageYielder& m_yielder;
};

}  // namespace vantrope
