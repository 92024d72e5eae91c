/*
 * Loads a style sheet from a file, checks it and puts it on the whole application or on the direct
 * child controls of a window. LoadSkin must succeed before ApplyWindow, which throws otherwise.
 * ApplyWindow records the window and the scope, then hands the sheet from effectiveStyleSheet to
 * setSheet. With palette following on, it also installs this object as the window's event filter,
 * and eventFilter later repeats the same setSheet path using the recorded scope.
 */
#include "widgets/SkinFramework.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include "core/Error.h"

namespace vantrope {

namespace {

// Qt reports a style sheet it cannot parse only as a warning; catch it while a probe widget
// takes the sheet.
QStringList* g_parseWarnings = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void collectParseWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (g_parseWarnings != nullptr && type == QtWarningMsg &&
        text.contains(QLatin1String("Could not parse"))) {
        g_parseWarnings->append(text);
        return;
    }
    // Everything else still reaches the handler that was active before the probe.
    if (g_previousHandler != nullptr) {
        g_previousHandler(type, context, text);
    }
}

bool parses(const QString& styleSheet) {
    QStringList warnings;
    // Points at a local list, so it must be reset to null before this function returns.
    g_parseWarnings = &warnings;
    g_previousHandler = qInstallMessageHandler(collectParseWarnings);
    {
        QWidget probe;
        probe.setStyleSheet(styleSheet);
        // The probe is never shown, so polishing has to be forced for the sheet to be applied
        // here.
        probe.ensurePolished();
    }
    qInstallMessageHandler(g_previousHandler);
    g_parseWarnings = nullptr;
    return warnings.isEmpty();
}

}  // namespace

void SkinFramework::LoadSkin(const QString& path, const QString& variant) {
    const QString name = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(QStringLiteral("Cannot load the skin %1: %2").arg(name, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8.hasError() || !text.startsWith(QLatin1String(kMarker))) {
        throw Error(QStringLiteral("Cannot load the skin %1: the file is not a skin.").arg(name));
    }
    if (!variant.isEmpty()) {
        throw Error(QStringLiteral("Cannot load the skin %1: it has no variant named %2.")
                        .arg(name, variant));
    }
    if (!parses(text)) {
        throw Error(
            QStringLiteral("Cannot load the skin %1: its style rules cannot be read.").arg(name));
    }
    // Stored only after every check has passed: a failed load leaves the earlier skin in place.
    m_styleSheet = text;
    m_loaded = true;
}

QString SkinFramework::effectiveStyleSheet() const {
    if (!m_keepLayoutFonts) {
        return m_styleSheet;
    }
    // The value stops at a semicolon or closing brace, so a last declaration without a semicolon
    // keeps its block intact: "QLabel { font: 9pt }" becomes "QLabel { }".
    static const QRegularExpression fontDeclaration(
        QStringLiteral("\\bfont(-family|-size|-style|-weight)?\\s*:[^;}]*;?"));
    // Works on a copy, since remove() edits in place and m_styleSheet must keep its fonts for when
    // the flag is turned off.
    return QString(m_styleSheet).remove(fontDeclaration);
}

void SkinFramework::ApplyWindow(QWidget& window) {
    if (!m_loaded) {
        throw Error(QStringLiteral("No skin has been loaded."));
    }
    // A later setOptions has no effect, even on palette refreshes, until the next ApplyWindow.
    m_wholeProgram = (m_options & kOptionWindowOnly) == 0;
    if (!m_windows.contains(&window)) {
        m_windows.append(&window);
    }
    setSheet(window, effectiveStyleSheet());
    if (m_followPalette) {
        window.installEventFilter(this);
    }
}

void SkinFramework::setSheet(QWidget& window, const QString& sheet) {
    if (m_wholeProgram) {
        qApp->setStyleSheet(sheet);
        return;
    }
    // On each control rather than on the window: a style sheet reaches every child of the
    // widget it is set on, and a box opened over the window is such a child.
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!control->isWindow()) {
            control->setStyleSheet(sheet);
        }
    }
}

bool SkinFramework::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange) {
        for (const QPointer<QWidget>& window : std::as_const(m_windows)) {
            if (window == watched) {
                // Setting the sheet again makes Qt resolve its palette() references anew.
                setSheet(*window, QString());
                setSheet(*window, effectiveStyleSheet());
            }
        }
    }
    // The base class returns false, so the window still receives the event.
    return QObject::eventFilter(watched, event);
}

}  // namespace vantrope
