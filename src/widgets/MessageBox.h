#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

#include "core/MessageSink.h"

class QMessageBox;

namespace vantrope {

// The program's two kinds of message box, with a hook in front of them for tests.
class MessageBox {
public:
    enum class Kind { Plain, ErrorReport };

    struct Shown {
        Kind kind;
        QString title;
        QString text;     // as displayed: carriage returns already turned into line breaks
        QString details;  // the box's detailed text; empty for none
    };

    // Plain: OK button only, no icon, the application title as caption; details, when given,
    // behind the box's "Show Details..." button.
    static void showPlain(QWidget* parent, const QString& text, const QString& details = {});
    // An error report: a warning box titled "Application Error", OK button only.
    static void showErrorReport(QWidget* parent, const QString& report);

    // CR LF and lone CR (the texts come in the system's form) become line breaks.
    static QString displayText(const QString& text);

    // The box as it is shown, not yet open.
    static std::unique_ptr<QMessageBox> makeBox(QWidget* parent, Kind kind, const QString& title,
                                                const QString& text, const QString& details = {});
    // The least width of a box whose title bar shows the whole title beside the window
    // manager's own icon and buttons.
    static int titleRoom(const QString& title);

    // Test hook: while set, every box is handed to the hook, which stands for the user's OK,
    // instead of being shown. The hook runs at the moment the box would be open.
    using Hook = std::function<void(const Shown&)>;
    static void setHook(Hook hook);

private:
    static void show(QWidget* parent, Kind kind, const QString& title, const QString& text,
                     const QString& details = {});
};

// The messages of one page: boxes over the page while it is shown, over the desktop otherwise.
class PageMessageSink final : public MessageSink {
public:
    explicit PageMessageSink(QWidget& page) : m_page(&page) {}

    void showMessage(const QString& text) override;
    void showDetailedMessage(const QString& text, const QString& details) override;
    void showErrorReport(const QString& report) override;

private:
    QWidget* parent() const;

    QPointer<QWidget> m_page;
};

}  // namespace vantrope
