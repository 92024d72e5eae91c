/*
 * Builds the table-selection page, loads it and answers its buttons. The constructor lays out the
 * controls and joins each button to its handler; Form_Load, run afterwards, applies the look and
 * fills the list from the database path. The load, tick and back handlers run their work as
 * numbered steps that share m_messages. "Finish" hands the list, the progress bar and the page
 * itself, as the export's window, to runExport. The other page is reached through m_links alone.
 */
#include "pages/Form2.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include "core/BuildSettings.h"
#include "core/HandOff.h"
#include "core/NumberedProcedure.h"
#include "datasource/SQLite.h"
#include "export/ExportRun.h"
#include "export/RunTexts.h"
#include "handoff/SpreadsheetProgram.h"
#include "pages/Layout.h"
#include "pages/PageLinks.h"
#include "shell/FileExists.h"
#include "shell/ProgramFolder.h"
#include "spreadsheet/Application.h"
#include "widgets/AppIcon.h"
#include "widgets/ApplyFormColors.h"
#include "widgets/DialogRole.h"
#include "widgets/HandCursor.h"
#include "widgets/PagePointer.h"
#include "widgets/SkinFramework.h"

namespace vantrope {

// This m_yielder is the one given to the factory, the page's WaitYielder, which runs waiting
// events on every call. The page's own m_yielder, of the same name, skips most calls.
std::unique_ptr<Application> Form2::Spreadsheets::createApplication() {
    return std::make_unique<Application>(makeSpreadsheetProgramHandOff(), &m_yielder);
}

// Members are built in the header's order, not this list's. ProgressBar1 and m_yielder must stay
// declared before m_progress, and m_waitYielder before m_spreadsheets, since the later ones take
// references to them.
Form2::Form2(PageLinks& links)
    : m_links(links),
      ProgressBar1(new LiteralProgressBar(this)),
      m_pointer(new PagePointer(*this)),
      m_messages(*this),
      m_progress(*ProgressBar1, m_yielder),
      m_spreadsheets(m_waitYielder) {
    using layout::twipsRect;
    setObjectName(QStringLiteral("Form2"));
    layout::setUpPage(*this, QStringLiteral("Form2"), 8040, 4710, layout::arial(9, true));
    setDesignBackground(*this);

    PushButton8 =
        layout::makeButton(this, "PushButton8", tr("Select All"), twipsRect(120, 120, 3840, 405));
    PushButton9 = layout::makeButton(this, "PushButton9", tr("Deselect All"),
                                     twipsRect(4080, 120, 3840, 405));
    m_listView1 = new TableListView(this);
    m_listView1->setObjectName(QStringLiteral("ListView1"));
    m_listView1->setFont(layout::arial(9, true));
    // In pixels the list covers y 42 to 239 (630 / 15, then 2955 / 15 more), the lower buttons
    // start at 245 and the bar at 279. Nothing overlaps, which setTabOrder relies on when it
    // raises the controls.
    m_listView1->setGeometry(twipsRect(120, 630, 7800, 2955));
    PushButton2 =
        layout::makeButton(this, "PushButton2", tr("< Back"), twipsRect(120, 3680, 3840, 405));
    PushButton5 =
        layout::makeButton(this, "PushButton5", tr("Finish"), twipsRect(4080, 3680, 3840, 405));
    layout::makeWayOn(*PushButton5);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(twipsRect(120, 4185, 7785, 405));
    ProgressBar1->setLiteralText(restingProgressText());

    // What a screen reader speaks; the bar tells its text as its description.
    announceAsDialog(*this);
    setAccessibleDescription(tr("Tick the tables to copy into a new workbook."));
    m_listView1->setAccessibleName(tr("Tables"));
    m_listView1->setAccessibleDescription(tr("Tick the tables to copy."));
    PushButton2->setAccessibleName(tr("Back"));
    ProgressBar1->setAccessibleName(tr("Export progress"));

    // Tab order: "< Back" 0, "Finish" 1, "Select All" 2, "Deselect All" 3, the list 4, the bar
    // 5 (which takes no focus). The page opens on the list, where Enter is "Finish" and Space
    // ticks the current table.
    layout::setTabOrder(
        {PushButton2, PushButton5, PushButton8, PushButton9, m_listView1, ProgressBar1});
    layout::focusFirstOnEveryOpening(*this, *m_listView1);

    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
    connect(PushButton8, &QPushButton::clicked, this, [this] { PushButton8_Click(); });
    connect(PushButton9, &QPushButton::clicked, this, [this] { PushButton9_Click(); });

    m_pointer->addMoveRule(*this, PointerState::Default, true);
    m_pointer->addMoveRule(*m_listView1, PointerState::Default, false);
    for (QPushButton* button : {PushButton2, PushButton5, PushButton8, PushButton9}) {
        m_pointer->addMoveRule(*button, PointerState::Hand, false);
    }
}

Form2::~Form2() = default;

void Form2::Form_Load() {
    NumberedProcedure<Form2LoadStep> proc(QStringLiteral("Form2.Form_Load"), m_messages);
    proc.step(Form2LoadStep::ApplyLook, [&] {
        ApplyFormColors(*this);
        // Both pages in the one look: the connection page's skin, when it has one.
        SkinFramework& skin = m_links.skin();
        if (skin.isLoaded()) {
            skin.ApplyWindow(*this);
        }
    });
    proc.step(Form2LoadStep::SetIcon, [&] { setWindowIcon(appIcon()); });
    const QString handCursor = programFile(QString::fromLatin1(kHandCursorFile));
    if (proc.test(Form2LoadStep::HasHandCursorFile, [&] { return FileExists(handCursor); })) {
        proc.step(Form2LoadStep::LoadHandCursor,
                  [&] { m_pointer->setHandCursor(loadCursorFile(handCursor)); });
    }
    proc.step(Form2LoadStep::SetTitle,
              [&] { setWindowTitle(QString::fromUtf8(build::kDisplayName)); });
    // The path is read as it stands now. This sequence runs once, so a path changed later does not
    // refill the list from here.
    proc.step(Form2LoadStep::ListTables,
              [&] { AddTablesToSQLiteListbox(*m_listView1, m_links.databasePath(), m_messages); });
    proc.step(Form2LoadStep::Enable, [&] { setEnabled(true); });
    proc.step(Form2LoadStep::DefaultPointer, [&] { m_pointer->setState(PointerState::Default); });
}

// Gives every entry the same tick, whatever it had. procedurePath names the clicked button's
// procedure, so the shared steps run under that name.
void Form2::setAllTicks(const QString& procedurePath, bool ticked) {
    NumberedProcedure<Form2TickStep> proc(procedurePath, m_messages);
    // The position runs one past the last entry: a 32-bit counter serves any list.
    const std::optional<int> last =
        proc.value<int>(Form2TickStep::CountEntries, [&] { return m_listView1->count(); });
    if (!last) {
        return;
    }
    // The NextPosition step advances position, not the loop's head. With 3 entries the ticks go to
    // 1, 2 and 3 and the loop ends at 4; an empty list gives 0 and no turn.
    for (int position = 1; position <= *last;) {
        // The step's result is not looked at: after an entry that could not be set, the loop goes
        // on to the next.
        proc.step(Form2TickStep::SetTick, [&] { m_listView1->setTicked(position, ticked); });
        if (!proc.step(Form2TickStep::NextPosition, [&] { ++position; })) {
            return;  // the loop cannot go on from a position it could not advance
        }
    }
}

void Form2::PushButton8_Click() {
    setAllTicks(QStringLiteral("Form2.PushButton8_Click"), true);
}

void Form2::PushButton9_Click() {
    setAllTicks(QStringLiteral("Form2.PushButton9_Click"), false);
}

// The page is hidden, not closed: a close would reach closeEvent and end the program. The ticks
// stay as they are.
void Form2::PushButton2_Click() {
    NumberedProcedure<Form2BackStep> proc(QStringLiteral("Form2.PushButton2_Click"), m_messages);
    proc.step(Form2BackStep::ShowConnectionPage, [&] { m_links.showConnectionPage(); });
    proc.step(Form2BackStep::HidePage, [&] { hide(); });
}

// The database path is read at the click, not at load. m_yielder runs the page's events during the
// export, so other handlers of this page can be entered before runExport returns.
void Form2::PushButton5_Click() {
    const ExportContext context{*m_listView1, m_progress,    *this,
                                m_messages,   m_yielder,     m_links.databasePath(),
                                m_dataAccess, m_spreadsheets};
    runExport(context, m_IsExporting);
}

PointerState Form2::pointerState() const {
    return m_pointer->state();
}

bool Form2::hasHandCursor() const {
    return m_pointer->hasHandCursor();
}

void Form2::setPointer(PointerState state) {
    m_pointer->setState(state);
}

WindowState Form2::windowState() const {
    return isMinimized() ? WindowState::Minimised : WindowState::Normal;
}

// Changes only the minimised flag, so Qt's other state flags, such as the active one, are kept.
// The QWidget:: prefix is needed because this class's functions of the same names hide Qt's.
void Form2::setWindowState(WindowState state) {
    if (state == WindowState::Minimised) {
        QWidget::setWindowState(QWidget::windowState() | Qt::WindowMinimized);
    } else if (state == WindowState::Normal) {
        QWidget::setWindowState(QWidget::windowState() & ~Qt::WindowMinimized);
    }
}

void Form2::keyPressEvent(QKeyEvent* event) {
    // Reached when the focused control leaves Enter alone: the list.
    if (!layout::pressWayOnForEnter(*event, *PushButton5)) {
        QWidget::keyPressEvent(event);
    }
}

void Form2::closeEvent(QCloseEvent* event) {
    event->accept();
    m_links.endProgram();
}

}  // namespace vantrope
