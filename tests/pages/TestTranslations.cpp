/*
 * Checks which translation installTranslations() takes for a list of languages, and what the
 * wizard's pages, boxes and file dialog then say. The page tests share one path: install a
 * language, build both pages through Pages, and compare the snapshot of their texts with the
 * English list or a known caption. The order matters, because a page keeps the texts it was made
 * with. Installed translations belong to the whole application, so cleanup() takes them out
 * between tests. The system locale is fixed when a process starts, so the environment tests run
 * this same program again as a child, which prints its texts for the parent to parse.
 */
#include <QApplication>
#include <QProcess>
#include <QProgressBar>
#include <QtTest>
#include <cstdio>

#include "FaultInjection.h"
#include "PageFixture.h"
#include "PageTexts.h"
#include "TestPaths.h"
#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Wizard.h"
#include "shell/Translations.h"

using namespace vantrope;
using test::PageTexts;

namespace {

QString builtTranslations() {
    return QString::fromUtf8(test::kBinDir) + QStringLiteral("/translations");
}

// Both pages of a wizard on a database of two tables, made after the translation is installed
// (the pages take their texts as they are made).
struct Pages {
    // Callers declare the fixture before the Pages object, so the wizard is destroyed first and
    // the fixture it was set up from last.
    explicit Pages(test::PageFixture& fixture) {
        fixture.installSkin();
        // The database is made and its path stored before the wizard is created and started on the
        // fixture's options.
        fixture.storePath(fixture.makeDatabase(
            QStringLiteral("shop.db"), QStringLiteral("CREATE TABLE a(x); CREATE TABLE b(y);")));
        wizard = std::make_unique<Wizard>(fixture.options());
        wizard->start();
        wizard->form1().show();  // shown as the user sees them, styles and skin polished
        wizard->form2().show();
        // A snapshot, not a live view: a later change to a control does not show here, so a test
        // can compare a control after a run with how it began. Keys carry the page's name, as in
        // Form1/PushButton2 and Form2/ProgressBar1, which keeps the two pages' entries apart when
        // they are merged.
        texts = test::textsOf(wizard->form1());
        texts.insert(test::textsOf(wizard->form2()));
    }
    // Measured anew at each call from the controls as they are then, unlike texts.
    QStringList cut() { return test::cutTexts(wizard->form1()) + test::cutTexts(wizard->form2()); }

    std::unique_ptr<Wizard> wizard;
    PageTexts texts;
};

// Flushing after each line lets the parent see everything told so far even if the child ends
// abnormally later.
void say(const QString& line) {
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

}  // namespace

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each data row too, also after a failed one. The empty list takes no
    // language, as the row "none" of languageTaken checks, so no row starts with the language of
    // the one before.
    void cleanup() { installTranslations(builtTranslations(), {}); }

    // A language's translation: every text of the pages, screen reader's too, in it (but for
    // the texts the language writes as English does), none cut by its control.
    void pagesSpeakTheLanguage_data() {
        QTest::addColumn<QString>("uiLanguage");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("next");  // one caption in full, against a mix-up of files
        QTest::addColumn<QStringList>("asInEnglish");
        // These are excused from the check for untranslated texts. An entry may be a text or the
        // key of a control, since the test looks for both.
        const QStringList signs{"...", "Vantrope"};  // the same in every language
        QTest::addRow("German") << "de-DE"
                                << "de"
                                << "Weiter >" << signs;
        // French adds "Tables", a word it spells as English does; without it the row would report
        // that caption as untranslated.
        QTest::addRow("French") << "fr-FR"
                                << "fr"
                                << "Suivant >" << signs + QStringList{"Tables"};
        QTest::addRow("Spanish") << "es-ES"
                                 << "es"
                                 << "Siguiente >" << signs;
        QTest::addRow("Brazilian Portuguese") << "pt-BR"
                                              << "pt_BR"
                                              << "Avançar >" << signs;
        QTest::addRow("Simplified Chinese") << "zh-CN"
                                            << "zh_CN"
                                            << "下一步 >" << signs;
    }
    void pagesSpeakTheLanguage() {
        QFETCH(QString, uiLanguage);
        QFETCH(QString, taken);
        QFETCH(QString, next);
        QFETCH(QStringList, asInEnglish);
        // The result is the translation's name, not the language asked for: "pt-BR" gives "pt_BR",
        // and "de-DE" gives "de".
        QCOMPARE(installTranslations(builtTranslations(), {uiLanguage}), taken);
        test::PageFixture fixture;
        Pages pages(fixture);
        QCOMPARE(pages.texts.value(QStringLiteral("Form1/PushButton2")), next);
        // Equal keys are needed for the loop below: value() gives an empty string for a missing
        // key, which differs from the English text and would pass as translated.
        QCOMPARE(pages.texts.keys(), test::englishPageTexts().keys());
        QStringList untranslated;
        // The begin and end come from separate calls, so englishPageTexts() has to give the same
        // container each time.
        for (auto it = test::englishPageTexts().cbegin(); it != test::englishPageTexts().cend();
             ++it) {
            // In the German row a button still reading "Next >" is listed as "Form1/PushButton2:
            // Next >", while "..." is let through because it is among the signs. All such texts
            // are gathered first, so one failure names them all.
            if (pages.texts.value(it.key()) == it.value() && !asInEnglish.contains(it.value()) &&
                !asInEnglish.contains(it.key())) {
                untranslated << it.key() + QStringLiteral(": ") + it.value();
            }
        }
        QVERIFY2(untranslated.isEmpty(), qPrintable(untranslated.join(QLatin1Char('\n'))));
        QVERIFY2(pages.cut().isEmpty(), qPrintable(pages.cut().join(QLatin1Char('\n'))));
        QCOMPARE(fixture.all(), QStringList());
    }

    // The run's texts on the page and in its boxes are the language's; an error report is the
    // same in every language, for the people who receive it.
    void runSpeaksTheLanguageButReportsStayEnglish_data() {
        QTest::addColumn<QString>("uiLanguage");
        QTest::addColumn<QString>("done");
        QTest::addColumn<QString>("help");        // the first line of Help's box
        QTest::addColumn<QStringList>("dialog");  // the file dialog's title and filters
        QTest::addRow("German") << "de"
                                << "Fertig."
                                << "Ich verwende"
                                << QStringList{"SQLite-Datenbank auswählen",
                                               "SQLite-Datenbank (*.db*)", "Alle Dateien (*.*)"};
        QTest::addRow("Simplified Chinese")
            << "zh-CN"
            << "完成。"
            << "我使用"
            << QStringList{"选择 SQLite 数据库", "SQLite 数据库 (*.db*)", "所有文件 (*.*)"};
        // The control row: with no translation taken, the same steps must give the English texts.
        QTest::addRow("C") << "C"
                           << "Done."
                           << "I use"
                           << QStringList{"Select SQLite Database", "SQLite Database (*.db*)",
                                          "All Files (*.*)"};
    }
    void runSpeaksTheLanguageButReportsStayEnglish() {
        QFETCH(QString, uiLanguage);
        QFETCH(QString, done);
        QFETCH(QString, help);
        QFETCH(QStringList, dialog);
        installTranslations(builtTranslations(), {uiLanguage});
        test::PageFixture fixture;
        Pages pages(fixture);
        Form1& connection = pages.wizard->form1();
        CommonDialog::resetTestHooks();
        // The answer is laid down before the click, as the dialog is asked for during it. The
        // request is still recorded when the user cancels, and that is what the test reads.
        CommonDialog::setNextFileName(QString());  // the user cancels
        connection.PushButton5_Click();
        const std::optional<CommonDialog::Request> shown = CommonDialog::lastRequest();
        // A failed QVERIFY returns from the test, so the optional is not dereferenced when no
        // dialog was asked for.
        QVERIFY(shown);
        // Title first, then each filter's description, in the order of the "dialog" column. The
        // pattern is compared apart from them, as it must not change with the language.
        QStringList seen{shown->title};
        for (const CommonDialog::NameFilter& filter : shown->filters) {
            seen << filter.description;
        }
        QCOMPARE(seen, dialog);
        QCOMPARE(shown->filters.value(0).pattern, QStringLiteral("*.db*"));
        connection.PushButton7_Click();
        test::failSteps(QStringLiteral("Form1.PushButton7_Click"), {100});
        connection.PushButton7_Click();
        test::clearFaults();
        Form2& tables = pages.wizard->form2();
        tables.PushButton8_Click();
        tables.PushButton5_Click();
        // Three boxes in order: Help, the error report, and the end of the run. The count is
        // compared first because the lines below index 0 to 2.
        QCOMPARE(fixture.boxes.size(), 3);
        QCOMPARE(fixture.boxes[0].text.section(QLatin1Char('\n'), 0, 0), help);
        const MessageBox::Shown& report = fixture.boxes[1];
        QCOMPARE(report.kind, MessageBox::Kind::ErrorReport);
        QCOMPARE(report.title, QStringLiteral("Application Error"));
        // Only the beginning is compared, so the address after "to " is left open. The expected
        // words are the same in the German and Chinese rows.
        QVERIFY2(
            report.text.startsWith(QStringLiteral("Injected failure.\nin Corvessa2021/08/31."
                                                  "Form1.PushButton7_Click at line 100\n\n"
                                                  "Please email screenshot of this message to ")),
            qPrintable(report.text));
        QCOMPARE(fixture.boxes[2].text, done);
        // The workbook may arrive after the clicks have returned. The macro keeps handling events
        // while it waits, for up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.receivedWorkbooks().size(), 1, 20000);
        const auto* bar = tables.findChild<QProgressBar*>(QStringLiteral("ProgressBar1"));
        // At rest again, as the page was made.
        QCOMPARE(bar->text(), pages.texts.value(QStringLiteral("Form2/ProgressBar1")));
    }

    // vantrope-export speaks English in every language: scripts read its words.
    void exporterStaysEnglish() {
        QTemporaryDir folder;
        QProcess exporter;
        // The child keeps the rest of this process's environment. LC_ALL has to go because it
        // outranks LANG and could hide the German set here; LANGUAGE is set too, so that an
        // inherited list does not decide instead.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("LC_ALL"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
        exporter.setProcessEnvironment(environment);
        exporter.start(QString::fromUtf8(test::kBinDir) + QStringLiteral("/vantrope-export"),
                       {QStringLiteral("-o"), folder.filePath(QStringLiteral("book.xlsx")),
                        QString::fromUtf8(test::kBinDir) + QStringLiteral("/Samples/sample1.db3")});
        // False when the program could not be started as well as when it takes over a minute, so
        // the exit code below is read only from a run that ended.
        QVERIFY(exporter.waitForFinished(60000));
        const QString errors = QString::fromUtf8(exporter.readAllStandardError());
        QCOMPARE(exporter.exitCode(), 0);
        // The word is looked for on standard error. The German pages say "Fertig." at the same
        // point.
        QVERIFY2(errors.startsWith(QStringLiteral("Done.\n")), qPrintable(errors));
    }

    // Without a translation the pages read as written, and every text fits there too.
    void englishAsWritten() {
        // No translation is told by an empty name; QCOMPARE treats a null and an empty QString as
        // equal.
        QCOMPARE(installTranslations(builtTranslations(), {QStringLiteral("C")}), QString());
        test::PageFixture fixture;
        Pages pages(fixture);
        const QStringList changed = test::differences(pages.texts, test::englishPageTexts());
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
        QVERIFY2(pages.cut().isEmpty(), qPrintable(pages.cut().join(QLatin1Char('\n'))));
    }

    // The first of the user's languages that has a translation is taken, with Qt's own beside
    // it; English or C before it keeps the texts as written.
    void languageTaken_data() {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QString>("taken");
        QTest::addRow("German of Germany") << QStringList{"de-DE", "de-Latn-DE", "de"} << "de";
        QTest::addRow("German of Austria") << QStringList{"de-AT", "de-Latn-AT", "de"} << "de";
        QTest::addRow("Brazil") << QStringList{"pt-BR", "pt-Latn-BR", "pt"} << "pt_BR";
        // A bare "pt" must not lead to pt_BR either, so the list ends with nothing taken.
        QTest::addRow("Portugal: not Brazil's") << QStringList{"pt-PT", "pt-Latn-PT", "pt"} << "";
        QTest::addRow("Simplified Chinese") << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << "zh_CN";
        QTest::addRow("Traditional Chinese: not the simplified")
            << QStringList{"zh-TW", "zh-Hant-TW"} << "";
        // Neither Italian entry has a translation, so the search goes on to "fr" and stops there,
        // before "de".
        QTest::addRow("first translated of several")
            << QStringList{"it", "it-IT", "fr", "fr-FR", "de"} << "fr";
        // English ends the search although German, which has a translation, comes later.
        QTest::addRow("English before German") << QStringList{"en", "en-US", "de"} << "";
        QTest::addRow("C") << QStringList{"C"} << "";
        QTest::addRow("none") << QStringList{} << "";
    }
    void languageTaken() {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QString, taken);
        QCOMPARE(installTranslations(builtTranslations(), uiLanguages), taken);
        // translate() gives back the source text when no installed translation has it. "Finish"
        // therefore stays itself exactly when nothing was taken: for Brazil both sides are false,
        // for "C" both are true. This shows that the translation is really in use, not just named.
        QCOMPARE(QCoreApplication::translate("vantrope::Form2", "Finish") == "Finish",
                 taken.isEmpty());
    }

    // Qt's standard buttons and the box's details button speak the language too, where Debian's
    // qt6-translations-l10n is installed; and go back to English with ours.
    void qtTextsInTheSameLanguage() {
        // Qt's German file stands for the whole package; without it the checks below would fail
        // for a reason outside this program.
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_de.qm"))) {
            QSKIP("Qt's own translations (qt6-translations-l10n) are not installed");
        }
        installTranslations(builtTranslations(), {QStringLiteral("de-DE")});
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Abbrechen"));
        QCOMPARE(QCoreApplication::translate("QMessageBox", "Show Details..."),
                 QString("Details einblenden..."));
        // Changed back within the test, not left to cleanup(), to show that Qt's own translation
        // is removed along with the program's.
        installTranslations(builtTranslations(), {QStringLiteral("C")});
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("Cancel"));
    }

    // The user's language as the desktop sets it: LANGUAGE, then LC_ALL, LC_MESSAGES, LANG; in
    // a child of this program, whose system locale is read from them at its start.
    void languageFromTheEnvironment_data() {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("next");
        // Blanks what the test run itself inherited, since an empty locale variable counts as
        // unset. Rows append their own settings, so a name can occur twice, as LC_MESSAGES does in
        // the second row, and the later one has to win.
        const QStringList noOverride{"LC_ALL=", "LC_MESSAGES=", "LANGUAGE="};
        QTest::addRow("LANG") << noOverride + QStringList{"LANG=de_DE.UTF-8"} << "de"
                              << "Weiter >";
        QTest::addRow("LC_MESSAGES over LANG")
            << noOverride + QStringList{"LANG=de_DE.UTF-8", "LC_MESSAGES=es_ES.UTF-8"} << "es"
            << "Siguiente >";
        QTest::addRow("LANGUAGE's list over LANG")
            << noOverride + QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=it:fr:de"} << "fr"
            << "Suivant >";
        QTest::addRow("LANGUAGE=C")
            << noOverride + QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=C"} << ""
            << "Next >";
        QTest::addRow("LC_ALL=C") << noOverride + QStringList{"LANG=zh_CN.UTF-8", "LC_ALL=C"} << ""
                                  << "Next >";
        QTest::addRow("English first")
            << noOverride + QStringList{"LANG=en_GB.UTF-8", "LANGUAGE=en_GB:de"} << ""
            << "Next >";
    }
    void languageFromTheEnvironment() {
        QFETCH(QStringList, environment);
        QFETCH(QString, taken);
        QFETCH(QString, next);
        const test::ChildResult child = test::runChild(QStringLiteral("texts"), environment);
        QVERIFY2(child.exitCode == 0, qPrintable(child.errors));
        // Skipping empty parts drops the one after the last newline. More than one line is
        // required: the TAKEN line and at least one text.
        const QStringList lines = child.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(lines.size() > 1, qPrintable(child.output + child.errors));
        QCOMPARE(lines.first(), QStringLiteral("TAKEN ") + taken);
        PageTexts texts;
        for (const QString& line : lines.mid(1)) {
            // Split at the first equals sign, so a text may contain more of them but a key may
            // not: "Form1/PushButton2=Next >" gives the key and "Next >".
            const qsizetype equals = line.indexOf(QLatin1Char('='));
            texts.insert(line.left(equals), line.mid(equals + 1));
        }
        QCOMPARE(texts.value(QStringLiteral("Form1/PushButton2")), next);
        // With no language taken, every text must be the English one, not just the caption
        // compared above.
        if (taken.isEmpty()) {
            const QStringList changed = test::differences(texts, test::englishPageTexts());
            QVERIFY2(changed.isEmpty(), qPrintable(changed.join(QLatin1Char('\n'))));
        }
    }
};

// The child: takes the language of its environment as the program does, then tells the
// language taken and every text of the pages, one a line.
int childTexts() {
    // Called without a list, so the languages come from the environment, and before Pages is
    // built, so the pages take them up. The parent expects this line first; with nothing taken it
    // is "TAKEN " with an empty name.
    say(QStringLiteral("TAKEN ") + installTranslations(builtTranslations()));
    test::PageFixture fixture;
    Pages pages(fixture);
    for (auto it = pages.texts.cbegin(); it != pages.texts.cend(); ++it) {
        // A copy, because replace() changes the string in place and the stored text is const.
        // Newlines are written as a backslash and an n, since the parent takes each line for one
        // text.
        QString text = it.value();
        say(it.key() + QLatin1Char('=') + text.replace(QLatin1Char('\n'), QStringLiteral("\\n")));
    }
    return 0;
}

// Written out in place of QTEST_MAIN because the program has two roles. The child's arguments are
// looked at before Qt Test sees them, and argc is tested first so that argv[1] exists.
int main(int argc, char** argv) {
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        QApplication application(argc, argv);
        return childTexts();
    }
    // The application has to exist before any page is made or translation installed. qExec()
    // returns the number of failed tests, so the exit code is zero only when none failed.
    QApplication application(argc, argv);
    TestTranslations test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestTranslations.moc"
