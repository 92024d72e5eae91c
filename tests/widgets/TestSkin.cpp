/*
 * Checks how a window gets its colours and its skin: form colours taken from the application
 * palette, then a style sheet read from a skin file. ApplyFormColors is tested alone, ApplySkin
 * for both steps with the file looked up under the program folder, and SkinFramework directly for
 * load errors and fonts. The windows are never shown; the tests read back palettes, fill flags and
 * style sheets. Palette, application style sheet and program folder belong to the whole process,
 * so init sets them before each test.
 */
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "TestPaths.h"
#include "core/Error.h"
#include "shell/ProgramFolder.h"
#include "widgets/ApplyFormColors.h"
#include "widgets/ApplySkin.h"
#include "widgets/SkinFramework.h"

using namespace vantrope;

namespace {

QString builtSkin() {
    // The skin as the build leaves it. The test that needs it copies it into the temporary program
    // folder, so the built file itself is never changed.
    return QString::fromUtf8(test::kBinDir) + QStringLiteral("/x/o.cjs");
}

QColor buttonFace() {
    // Read at the time of the call, so it gives the colour that init has put into the application
    // palette.
    return QApplication::palette().color(QPalette::Active, QPalette::Button);
}

QColor background(const QWidget& widget) {
    return widget.palette().color(QPalette::Window);
}

// A window with one control of every kind that matters for the colours.
struct SampleWindow {
    // Declared first because the initialisers below take it as parent. It owns the controls and
    // deletes them with itself, so the pointers must not be deleted or used after it.
    QWidget window;
    QGroupBox* frame = new QGroupBox(QStringLiteral("Frame"), &window);
    QLabel* label = new QLabel(QStringLiteral("Label"), frame);  // inside the frame
    QCheckBox* check = new QCheckBox(&window);
    QLineEdit* text = new QLineEdit(frame);
    QPushButton* button = new QPushButton(QStringLiteral("Go"), &window);
    QListWidget* list = new QListWidget(&window);
    QProgressBar* bar = new QProgressBar(&window);

    SampleWindow() {
        // Gives the window, the frame and the label a layout background, which the test without a
        // skin file reads back as white. The other controls get none of their own.
        setDesignBackground(window);
        setDesignBackground(*frame);
        setDesignBackground(*label);
    }
};

}  // namespace

class TestSkin : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(m_folder.isValid());
        setProgramFolder(m_folder.path());
        // A palette whose button face differs from white and from every default colour.
        QPalette palette = QApplication::palette();
        // With a button face equal to white, a window that kept its layout colour could not be
        // told from one that got the form colour.
        palette.setColor(QPalette::Button, QColor(0xd4, 0xd0, 0xc8));
        QApplication::setPalette(palette);
        qApp->setStyleSheet(QString());
    }
    void cleanup() {
        setProgramFolder(QString());
        // QFile::copy refuses to overwrite, and the test without a skin file needs it gone, so no
        // test may leave its skin behind for the next.
        QFile::remove(m_folder.filePath(QStringLiteral("x/o.cjs")));
    }

    void formColoursGoToWindowFramesLabelsAndBoxesOnly() {
        SampleWindow sample;
        // What each of them paints its face with.
        const QColor textBefore = sample.text->palette().color(QPalette::Base);
        // Text box and list paint their face with Base and the button with Button, so a change of
        // Window alone would not show on them; these values are taken before the call to compare
        // with afterwards.
        const QColor listBefore = sample.list->palette().color(QPalette::Base);
        const QColor buttonBefore = sample.button->palette().color(QPalette::Button);
        ApplyFormColors(sample.window);
        QCOMPARE(background(sample.window), buttonFace());
        QCOMPARE(background(*sample.frame), buttonFace());
        QCOMPARE(background(*sample.label), buttonFace());
        QCOMPARE(background(*sample.check), buttonFace());
        // A child widget does not paint its Window colour unless this flag is set, so the right
        // palette alone would leave the label without a visible background.
        QVERIFY(sample.label->autoFillBackground());
        QCOMPARE(sample.text->palette().color(QPalette::Base), textBefore);
        QCOMPARE(sample.list->palette().color(QPalette::Base), listBefore);
        QCOMPARE(sample.button->palette().color(QPalette::Button), buttonBefore);
        QVERIFY(!sample.text->autoFillBackground());
        QVERIFY(!sample.button->autoFillBackground());
        QVERIFY(!sample.list->autoFillBackground());
        QVERIFY(!sample.bar->autoFillBackground());
    }

    void withoutTheSkinFileThePageKeepsItsLayoutColours() {
        SampleWindow sample;
        SkinFramework skin;
        ApplySkin(sample.window, skin);
        QVERIFY(!skin.isLoaded());
        QCOMPARE(background(sample.window), QColor(Qt::white));
        QCOMPARE(background(*sample.frame), QColor(Qt::white));
        QCOMPARE(sample.frame->styleSheet(), QString());
    }

    void theSkinGoesOnThePageOnly() {
        QDir(m_folder.path()).mkpath(QStringLiteral("x"));
        QVERIFY(QFile::copy(builtSkin(), m_folder.filePath(QStringLiteral("x/o.cjs"))));
        SampleWindow sample;
        SkinFramework skin;
        ApplySkin(sample.window, skin);
        QVERIFY(skin.isLoaded());
        // Masked, so that other options may be set besides this one.
        QCOMPARE(skin.options() & SkinFramework::kOptionWindowOnly,
                 SkinFramework::kOptionWindowOnly);
        QVERIFY(skin.followPalette());
        QVERIFY(skin.keepLayoutFonts());
        QVERIFY(sample.frame->styleSheet().startsWith(QLatin1String(SkinFramework::kMarker)));
        QVERIFY(sample.button->styleSheet().startsWith(QLatin1String(SkinFramework::kMarker)));
        QCOMPARE(qApp->styleSheet(), QString());
        // A box opened over the page keeps the desktop's look.
        QDialog box(&sample.window);
        // A style sheet set on the window would pass down to this dialog, its child. The checks on
        // the frame and the button above show that they carry the sheet themselves.
        auto* ok = new QPushButton(QStringLiteral("OK"), &box);
        // Qt applies a style sheet when a widget is polished, normally on its first show. Nothing
        // is shown here, so without these calls WA_StyleSheet would say nothing about either
        // button.
        sample.button->ensurePolished();
        ok->ensurePolished();
        QVERIFY(sample.button->testAttribute(Qt::WA_StyleSheet));
        QVERIFY(!ok->testAttribute(Qt::WA_StyleSheet));
        QCOMPARE(background(sample.window), buttonFace());
        QCOMPARE(background(*sample.label), buttonFace());
    }

    void skinFilesThatCannotBeLoaded_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("variant");
        QTest::addRow("no marker") << QByteArray("QPushButton { color: red; }") << QString();
        // The length is given because the content ends in a NUL: 21 characters of comment and 3
        // bytes that are not valid UTF-8 text make 24.
        QTest::addRow("not text") << QByteArray("/* Vantrope skin 1 */\xff\xfe\x00", 24)
                                  << QString();
        QTest::addRow("broken rules")
            << QByteArray("/* Vantrope skin 1 */\nQPushButton { color: red; ") << QString();
        // The rules themselves are well formed here, so the failure comes from the variant asked
        // for.
        QTest::addRow("unknown variant")
            << QByteArray("/* Vantrope skin 1 */\nQLabel { color: red; }")
            << QStringLiteral("Blue");
    }
    void skinFilesThatCannotBeLoaded() {
        QFETCH(QByteArray, content);
        QFETCH(QString, variant);
        const QString path = m_folder.filePath(QStringLiteral("skin.cjs"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        SkinFramework skin;
        try {
            skin.LoadSkin(path, variant);
            QFAIL("loaded");
        } catch (const Error& error) {
            // The message names the file without its folder.
            QVERIFY2(error.description().startsWith(QLatin1String("Cannot load the skin skin.cjs")),
                     qPrintable(error.description()));
        }
        QVERIFY(!skin.isLoaded());
    }

    void aMissingSkinOrNoSkinIsAnError() {
        SkinFramework skin;
        QVERIFY_THROWS_EXCEPTION(
            Error, skin.LoadSkin(m_folder.filePath(QStringLiteral("none")), QString()));
        QWidget window;
        // ApplyWindow needs a skin loaded before it; this framework has none.
        QVERIFY_THROWS_EXCEPTION(Error, skin.ApplyWindow(window));
    }

    void aFailingSkinKeepsTheColoursAlreadyGiven() {
        // ApplySkin passes the failure on, after the colour step has been done.
        QDir(m_folder.path()).mkpath(QStringLiteral("x"));
        QFile file(m_folder.filePath(QStringLiteral("x/o.cjs")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a skin");
        file.close();
        SampleWindow sample;
        SkinFramework skin;
        QVERIFY_THROWS_EXCEPTION(Error, ApplySkin(sample.window, skin));
        // The colour step has run although the call threw, while no part of a style sheet was set.
        QCOMPARE(background(*sample.frame), buttonFace());
        QCOMPARE(sample.frame->styleSheet(), QString());
    }

    void layoutFontsStayUnderASkinWithFonts() {
        const QString path = m_folder.filePath(QStringLiteral("fonts.cjs"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The colour stands between two font declarations, so whatever holds the fonts back must
        // leave the rule between them in place.
        file.write(
            "/* Vantrope skin 1 */\nQPushButton { font: bold 30pt \"Courier\"; color: red; "
            "font-size: 40px }");
        file.close();
        for (const bool keep : {true, false}) {
            QWidget window;
            auto* button = new QPushButton(QStringLiteral("Go"), &window);
            QFont layoutFont(QStringLiteral("Arial"));
            layoutFont.setPointSizeF(11.25);
            button->setFont(layoutFont);
            SkinFramework skin;
            skin.LoadSkin(path, QString());
            skin.setOptions(SkinFramework::kOptionWindowOnly);
            skin.setKeepLayoutFonts(keep);
            skin.ApplyWindow(window);
            button->ensurePolished();
            // 11.25 is 11 + 1/4, which a double holds exactly, so comparing with == is sound. With
            // keep false the sheet's font takes over and the size must differ.
            QCOMPARE(button->font().pointSizeF() == 11.25, keep);
            QVERIFY(button->styleSheet().contains(QLatin1String("color: red")));
        }
    }

private:
    // Shared by all tests and deleted with the test object. Files other than x/o.cjs stay between
    // tests, which is why their writers open them with Truncate.
    QTemporaryDir m_folder;
};

QTEST_MAIN(TestSkin)
#include "TestSkin.moc"
