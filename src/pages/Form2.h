#pragma once

#include <QWidget>

#include "core/PointerState.h"
#include "export/ExportPorts.h"
#include "pages/ProgressBar.h"
#include "pages/TableListView.h"
#include "widgets/MessageBox.h"

class QPushButton;

namespace vantrope {

class PagePointer;
class PageLinks;

// The table page's procedures' steps, by the numbers their reports show ("Finish" runs the
// export, whose steps are ExportStep).
enum class Form2LoadStep : int {  // Form_Load
    ApplyLook = 100,  // the page's colours, and the connection page's skin when it has one
    SetIcon = 102,
    HasHandCursorFile = 104,
    LoadHandCursor = 106,
    SetTitle = 108,
    ListTables = 110,
    Enable = 112,
    DefaultPointer = 114,
};
enum class Form2TickStep : int {  // PushButton8_Click and PushButton9_Click, "Select/Deselect All"
    CountEntries = 100,
    SetTick = 102,
    NextPosition = 104,
};
enum class Form2BackStep : int {  // PushButton2_Click, "< Back"
    ShowConnectionPage = 100,
    HidePage = 102,
};

// The table-selection page: tick tables, select or clear them all, go back, or "Finish".
class Form2 final : public QWidget, public ExportWindow {
    Q_OBJECT

public:
    explicit Form2(PageLinks& links);
    ~Form2() override;

    // Runs once, when the page is first touched (the wizard's form2()).
    void Form_Load();

    void PushButton2_Click();  // "< Back"
    void PushButton5_Click();  // "Finish"
    void PushButton8_Click();  // "Select All"
    void PushButton9_Click();  // "Deselect All"

    TableListView& ListView1() { return *m_listView1; }
    bool isExporting() const { return m_IsExporting; }

    PointerState pointerState() const;
    bool hasHandCursor() const;

    // The export's view of the window.
    void setPointer(PointerState state) override;
    WindowState windowState() const override;
    void setWindowState(WindowState state) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Spreadsheets final : public SpreadsheetFactory {
    public:
        explicit Spreadsheets(Yielder& yielder) : m_yielder(yielder) {}
        std::unique_ptr<Application> createApplication() override;

    private:
        Yielder& m_yielder;
    };

    void setAllTicks(const QString& procedurePath, bool ticked);

    PageLinks& m_links;
    QPushButton* PushButton8;
    QPushButton* PushButton9;
    TableListView* m_listView1;
    QPushButton* PushButton2;
    QPushButton* PushButton5;
    LiteralProgressBar* ProgressBar1;
    PagePointer* m_pointer;
    PageMessageSink m_messages;
    PageYielder m_yielder;
    WaitYielder m_waitYielder;
    ProgressBarPort m_progress;
    DataAccessFactory m_dataAccess;
    Spreadsheets m_spreadsheets;
    bool m_IsExporting = false;
};

}  // namespace vantrope
