#pragma once

#include <QWidget>
#include <optional>

#include "core/PointerState.h"
#include "datasource/DatabasePathSource.h"
#include "widgets/CommonDialog.h"
#include "widgets/MessageBox.h"
#include "widgets/SkinFramework.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrope {

class PagePointer;
class PageLinks;

// The connection page's procedures' steps, by the numbers their reports show. One number may
// stand for several calls: that is one line of the procedure doing several things.
enum class Form1LoadStep : int {  // Form_Load
    RollHomePage = 102,
    ApplySkin = 104,
    HasHandCursorFile = 122,
    TakeCursorAndPath = 124,  // the hand cursor when its file is there, then the database path
    DatabaseOpens = 126,
    GoOn = 128,          // "Next >" for a database that opens
    TitleAndIcon = 130,  // the window's title and icon, and the program's title
    RequireSpreadsheet = 132,
};
enum class Form1NextStep : int {  // PushButton2_Click, "Next >"
    DatabaseOpens = 100,
    ListTables = 102,
    ShowTablePage = 104,
    HidePage = 106,
    SayCouldNotConnect = 108,
};
enum class Form1BrowseStep : int {  // PushButton5_Click, "..."
    StartInFolder = 100,            // with no file chosen yet
    SetFlags = 102,
    SetTitle = 104,
    SetFilter = 106,
    ShowOpen = 108,
    IsFileChosen = 110,
    TakeFile = 112,
};
enum class Form1SampleStep : int {  // PushButton6_Click, "Load Sample/Example Database"
    PutSamplePath = 100,
};
enum class Form1HelpStep : int {  // PushButton7_Click, "Help"
    ShowHelp = 100,
};

// The connection page: the database path, its test, and the way on to the table list.
class Form1 final : public QWidget, public DatabasePathSource {
    Q_OBJECT

public:
    explicit Form1(PageLinks& links);
    ~Form1() override;

    // The start-up sequence; The wizard runs it once, right after creating the page.
    void Form_Load();

    void PushButton2_Click();  // "Next >"
    void PushButton3_Click();  // "Test Connection"
    void PushButton5_Click();  // "..."
    void PushButton6_Click();  // "Load Sample/Example Database"
    void PushButton7_Click();  // "Help"

    // The one database path of the program: the text of Text1 as it reads now.
    QString databasePath() const override;

    PointerState pointerState() const;
    bool hasHandCursor() const;
    // The skin that the start-up loaded when its file was there; the table page wears it too.
    SkinFramework& skin() { return SkinFramework1; }
    // Whether "Next >" has moved on from this page, so that start-up does not show it again.
    bool movedOn() const { return m_movedOn; }
    // "Could not connect." with its reason when the database named on the command line did
    // not open at start-up; once, and nothing otherwise.
    void sayWhyTheNamedDatabaseDidNotOpen();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Text1_Change();
    void Text1_GotFocus(Qt::FocusReason reason);
    void setPointerState(PointerState state);
    // "Could not connect.", with the reason as the box's details (none for an empty path).
    void couldNotConnect(const QString& reason);
    // A file dropped on the page, the path box included, goes into the box as if typed; a drop
    // of several files, or of a file elsewhere, is refused with a message.
    bool takeDrop(QEvent* event);

    PageLinks& m_links;
    QGroupBox* Frame1;
    QLabel* Label7;
    QLineEdit* Text1;
    QPushButton* PushButton5;
    QPushButton* PushButton3;
    QPushButton* PushButton7;
    QPushButton* PushButton6;
    QPushButton* PushButton2;
    CommonDialog CommonDialog1;
    SkinFramework SkinFramework1;
    PagePointer* m_pointer;
    PageMessageSink m_messages;
    bool m_movedOn = false;
    std::optional<QString> m_namedDatabaseFailure;
};

}  // namespace vantrope
