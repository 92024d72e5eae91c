#include "pages/Form1.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>

#include "core/BuildSettings.h"
#include "core/NumberedProcedure.h"
#include "datasource/ConnectionFailure.h"
#include "datasource/SQLite.h"
#include "export/IsInstalled.h"
#include "pages/Layout.h"
#include "pages/PageLinks.h"
#include "shell/AppTitle.h"
#include "shell/FileExists.h"
#include "shell/HomePage.h"
#include "shell/KernelPath.h"
#include "shell/ProgramFolder.h"
#include "shell/Settings.h"
#include "widgets/AppIcon.h"
#include "widgets/ApplyFormColors.h"
#include "widgets/ApplySkin.h"
#include "widgets/DialogRole.h"
#include "widgets/HandCursor.h"
#include "widgets/PagePointer.h"

namespace vantrope {

namespace {

// The probe, keeping its reason for the message; an empty box needs none and opens nothing.
std::optional<QString> probeFailure(const QString& path,
                                    const std::function<void()>& beforeOpening = {}) {
    if (path.isEmpty()) {
        return QString();
    }
    return connectionFailure(path, beforeOpening);
}

// What a drag of file addresses brings: the one local file it names, or why it is refused.
struct DroppedFiles {
    QString file;
    QString refusal;
};

// Nothing for a drag without addresses (dropped text goes where it falls, as in any box).
std::optional<DroppedFiles> droppedFiles(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().isEmpty()) {
        return std::nullopt;
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() > 1) {
        return DroppedFiles{{}, Form1::tr("Drop one database file at a time.")};
    }
    if (!urls.first().isLocalFile()) {
        return DroppedFiles{{}, Form1::tr("Only a file on this computer can be dropped here.")};
    }
    return DroppedFiles{kernelAbsolutePath(urls.first().toLocalFile()), {}};
}

// Only the file's path is taken: the drop is a copy (or a link) whatever the source proposed,
// never a move, after which the program the file came from could remove it. False, and the
// drop refused, when the source offers nothing but a move.
bool takeAsCopy(QDropEvent& event) {
    if ((event.possibleActions() & Qt::CopyAction) != 0) {
        event.setDropAction(Qt::CopyAction);
    } else if ((event.possibleActions() & Qt::LinkAction) != 0) {
        event.setDropAction(Qt::LinkAction);
    } else {
        event.ignore();
        return false;
    }
    event.accept();
    return true;
}

// Where the file dialog opens: the folder of the path in the box when that folder exists, as
// the dialog would open where the user last was.
QString startFolder(const QString& path) {
    if (path.isEmpty()) {
        return {};
    }
    const QFileInfo named(kernelAbsolutePath(path));  // QFileInfo would clean ".." as text
    if (named.isDir()) {
        return named.absoluteFilePath();
    }
    const QFileInfo folder(named.absolutePath());
    return folder.isDir() ? folder.absoluteFilePath() : QString();
}

}  // namespace

Form1::Form1(PageLinks& links)
    : m_links(links), m_pointer(new PagePointer(*this)), m_messages(*this) {
    using layout::twipsRect;
    setObjectName(QStringLiteral("Form1"));
    layout::setUpPage(*this, tr("Setup Connections"), 8040, 2655, layout::arial(9, false));
    setDesignBackground(*this);

    Frame1 = new QGroupBox(tr("SQLite File"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setFont(layout::arial(9, true));
    Frame1->setGeometry(twipsRect(120, 120, 7800, 1875));
    setDesignBackground(*Frame1);

    Label7 = new QLabel(tr(" Database:"), Frame1);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setFont(layout::arial(9, true));
    Label7->setGeometry(twipsRect(240, 345, 975, 255));
    setDesignBackground(*Label7);

    Text1 = new QLineEdit(Frame1);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setFont(layout::arial(9, true));
    Text1->setGeometry(twipsRect(1320, 300, 5415, 345));

    PushButton5 = layout::makeButton(Frame1, "PushButton5", QStringLiteral("..."),
                                     twipsRect(6840, 300, 700, 345));
    PushButton3 = layout::makeButton(Frame1, "PushButton3", tr("Test Connection"),
                                     twipsRect(255, 780, 7305, 405));
    PushButton7 =
        layout::makeButton(Frame1, "PushButton7", tr("Help"), twipsRect(240, 1290, 3600, 405));
    PushButton6 = layout::makeButton(Frame1, "PushButton6", tr("Load Sample/Example Database"),
                                     twipsRect(3960, 1290, 3600, 405));
    PushButton2 =
        layout::makeButton(this, "PushButton2", tr("Next >"), twipsRect(120, 2130, 7800, 405));
    layout::makeWayOn(*PushButton2);
    setAcceptDrops(true);

    // What a screen reader speaks: the box is named for what it holds (not after the frame),
    // and captions made of signs get words.
    announceAsDialog(*this);
    setAccessibleDescription(tr("Name the SQLite database to copy tables from."));
    Label7->setBuddy(Text1);
    Text1->setAccessibleName(tr("Database file"));
    Text1->setAccessibleDescription(tr("The path of the SQLite database file."));
    PushButton5->setAccessibleName(tr("Browse"));
    PushButton5->setAccessibleDescription(tr("Choose the database file."));
    PushButton2->setAccessibleName(tr("Next"));

    // Tab order 0 to 5; the frame and the label (6, 7) take no focus.
    layout::setTabOrder({Text1, PushButton5, PushButton3, PushButton7, PushButton6, PushButton2});
    layout::focusFirstOnEveryOpening(*this, *Text1);

    connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    Text1->installEventFilter(this);
    connect(PushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(PushButton3, &QPushButton::clicked, this, [this] { PushButton3_Click(); });
    connect(PushButton5, &QPushButton::clicked, this, [this] { PushButton5_Click(); });
    connect(PushButton6, &QPushButton::clicked, this, [this] { PushButton6_Click(); });
    connect(PushButton7, &QPushButton::clicked, this, [this] { PushButton7_Click(); });

    m_pointer->addMoveRule(*this, PointerState::Default, true);
    m_pointer->addMoveRule(*Frame1, PointerState::Default, true);
    for (QPushButton* button : {PushButton2, PushButton3, PushButton5, PushButton6, PushButton7}) {
        m_pointer->addMoveRule(*button, PointerState::Hand, false);
    }
}

Form1::~Form1() = default;

void Form1::Form_Load() {
    NumberedProcedure<Form1LoadStep> proc(QStringLiteral("Form1.Form_Load"), m_messages);
    proc.step(Form1LoadStep::RollHomePage, [&] {
        const WizardOptions& options = m_links.options();
        RollHomePage(options.openUrl, options.homePageDraw, options.homePage);
    });
    proc.step(Form1LoadStep::ApplySkin, [&] { ApplySkin(*this, SkinFramework1); });
    const QString handCursor = programFile(QString::fromLatin1(kHandCursorFile));
    if (proc.test(Form1LoadStep::HasHandCursorFile, [&] { return FileExists(handCursor); })) {
        proc.step(Form1LoadStep::TakeCursorAndPath,
                  [&] { m_pointer->setHandCursor(loadCursorFile(handCursor)); });
    }
    proc.step(Form1LoadStep::TakeCursorAndPath, [&] {
        // A database named on the command line goes in like any change, so it is remembered.
        const QString named = m_links.options().database;
        Text1->setText(named.isEmpty()
                           ? Settings::read(QString::fromLatin1(Settings::kDatabasePathKey))
                           : named);
    });
    std::optional<QString> failure;
    if (proc.test(Form1LoadStep::DatabaseOpens, [&] {
            failure = probeFailure(Text1->text());
            return !failure;
        })) {
        proc.step(Form1LoadStep::GoOn, [&] { PushButton2_Click(); });
    } else if (!m_links.options().database.isEmpty()) {
        // A remembered path that no longer opens is passed over in silence; one the user has
        // just named is not. Said once the page is up, over it.
        m_namedDatabaseFailure = failure;
    }
    proc.step(Form1LoadStep::TitleAndIcon,
              [&] { setWindowTitle(QString::fromUtf8(build::kDisplayName)); });
    proc.step(Form1LoadStep::TitleAndIcon, [&] { setWindowIcon(appIcon()); });
    proc.step(Form1LoadStep::TitleAndIcon, [&] { SetAppTitle(); });
    proc.step(Form1LoadStep::RequireSpreadsheet, [&] {
        RequireExcel(m_messages, m_links.options().endAfterAdvice,
                     m_links.options().spreadsheetCheck);
    });
}

void Form1::PushButton2_Click() {
    NumberedProcedure<Form1NextStep> proc(QStringLiteral("Form1.PushButton2_Click"), m_messages);
    std::optional<QString> failure;
    if (proc.test(Form1NextStep::DatabaseOpens, [&] {
            failure = probeFailure(Text1->text());
            return !failure;
        })) {
        proc.step(Form1NextStep::ListTables,
                  [&] { AddTablesToSQLiteListbox(m_links.tableList(), *this, m_messages); });
        proc.step(Form1NextStep::ShowTablePage, [&] { m_links.showTablePage(); });
        proc.step(Form1NextStep::HidePage, [&] {
            hide();
            m_movedOn = true;
        });
    } else {
        proc.step(Form1NextStep::SayCouldNotConnect,
                  [&] { couldNotConnect(failure.value_or(QString())); });
    }
}

void Form1::PushButton3_Click() {
    // Every failure ends in the same message, with its reason; no report is shown. The wait
    // pointer comes up once the file is found and stays until the answer has been read.
    bool waited = false;
    const std::optional<QString> failure = probeFailure(Text1->text(), [&] {
        setPointerState(PointerState::Busy);
        waited = true;
    });
    if (failure) {
        couldNotConnect(*failure);
    } else {
        m_messages.showMessage(tr("Connection successful."));
    }
    if (waited) {
        setPointerState(PointerState::Default);
    }
}

void Form1::couldNotConnect(const QString& reason) {
    m_messages.showDetailedMessage(tr("Could not connect."), reason);
}

void Form1::PushButton5_Click() {
    NumberedProcedure<Form1BrowseStep> proc(QStringLiteral("Form1.PushButton5_Click"), m_messages);
    proc.step(Form1BrowseStep::StartInFolder, [&] {
        CommonDialog1.FileName.clear();
        CommonDialog1.InitDir = startFolder(Text1->text());
    });
    proc.step(Form1BrowseStep::SetFlags, [&] {
        CommonDialog1.Flags = CommonDialog::kFlagReadOnly | CommonDialog::kFlagExplorer |
                              CommonDialog::kFlagLongNames;
    });
    proc.step(Form1BrowseStep::SetTitle,
              [&] { CommonDialog1.DialogTitle = tr("Select SQLite Database"); });
    proc.step(Form1BrowseStep::SetFilter, [&] {
        // The dialog shows each description as given; the patterns stay as they are.
        CommonDialog1.Filter = tr("SQLite Database (*.db*)") + QStringLiteral("|*.db*|") +
                               tr("All Files (*.*)") + QStringLiteral("|*.*|");
    });
    proc.step(Form1BrowseStep::ShowOpen, [&] { CommonDialog1.ShowOpen(this); });
    if (proc.test(Form1BrowseStep::IsFileChosen,
                  [&] { return !CommonDialog1.FileName.isEmpty(); })) {
        proc.step(Form1BrowseStep::TakeFile, [&] {
            Text1->setText(CommonDialog1.FileName);
            // The file is chosen: Enter goes on with it, as from the box, not to the dialog again.
            Text1->setFocus(Qt::OtherFocusReason);
        });
    }
}

void Form1::PushButton6_Click() {
    NumberedProcedure<Form1SampleStep> proc(QStringLiteral("Form1.PushButton6_Click"), m_messages);
    proc.step(Form1SampleStep::PutSamplePath,
              [&] { Text1->setText(programFile(QStringLiteral("Samples/sample1.db3"))); });
}

void Form1::PushButton7_Click() {
    NumberedProcedure<Form1HelpStep> proc(QStringLiteral("Form1.PushButton7_Click"), m_messages);
    proc.step(Form1HelpStep::ShowHelp, [&] {
        //: %1 is the address of the SQLite browsing tool; keep the line breaks around it.
        m_messages.showMessage(tr("I use\r\r%1\r\rto interface with my SQLite database.")
                                   .arg(QString::fromUtf8(build::kSqliteSpyPage)));
    });
}

void Form1::sayWhyTheNamedDatabaseDidNotOpen() {
    if (const std::optional<QString> failure = std::exchange(m_namedDatabaseFailure, {})) {
        couldNotConnect(*failure);
    }
}

QString Form1::databasePath() const {
    return Text1->text();
}

PointerState Form1::pointerState() const {
    return m_pointer->state();
}

bool Form1::hasHandCursor() const {
    return m_pointer->hasHandCursor();
}

void Form1::setPointerState(PointerState state) {
    m_pointer->setState(state);
}

void Form1::Text1_Change() {
    Settings::write(QString::fromLatin1(Settings::kDatabasePathKey), Text1->text());
}

void Form1::Text1_GotFocus(Qt::FocusReason reason) {
    Text1->selectAll();
    if (reason == Qt::MouseFocusReason) {
        // The click that gave the focus places the caret after this; select again once it has.
        QTimer::singleShot(0, Text1, [text = Text1] { text->selectAll(); });
    }
}

bool Form1::takeDrop(QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (!droppedFiles(drag->mimeData())) {
                return false;
            }
            takeAsCopy(*drag);  // taken, or refused with a word when dropped
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const std::optional<DroppedFiles> dropped = droppedFiles(drop->mimeData());
            if (!dropped) {
                return false;
            }
            if (!takeAsCopy(*drop)) {
                return true;
            }
            if (dropped->refusal.isEmpty()) {
                Text1->setText(dropped->file);
            } else {
                // After the drop has ended: the program the files came from waits for its end.
                QTimer::singleShot(0, this, [this, refusal = dropped->refusal] {
                    m_messages.showMessage(refusal);
                });
            }
            return true;
        }
        default:
            return false;
    }
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
    if (!takeDrop(event)) {
        QWidget::dragEnterEvent(event);
    }
}

void Form1::dropEvent(QDropEvent* event) {
    if (!takeDrop(event)) {
        QWidget::dropEvent(event);
    }
}

void Form1::keyPressEvent(QKeyEvent* event) {
    // Reached only when the focused control leaves Enter alone, as the path box does.
    if (!layout::pressWayOnForEnter(*event, *PushButton2)) {
        QWidget::keyPressEvent(event);
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    // The box takes dropped text where it falls; a dropped file replaces the whole path.
    if (watched == Text1 && takeDrop(event)) {
        return true;
    }
    if (watched == Text1 && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason) {  // back from the field's own context menu
            Text1_GotFocus(reason);
        }
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    m_links.endProgram();
}

}  // namespace vantrope
