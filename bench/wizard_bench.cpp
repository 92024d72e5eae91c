// The wizard's export of a whole database, driven as a user would on the offscreen platform:
// the path typed into the connection page, "Next >", "Select All", "Finish", the "Done." box
// answered at once. The workbook goes to the spreadsheet program named by
// VANTROPE_SPREADSHEET_APP (the benchmark gives "true"), after being written like any other.
//   vantrope_bench_wizard DATABASE
// Prints the seconds that "Finish" took; bench/wizard_run.sh times the whole process.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <cstdio>

#include "pages/Form1.h"
#include "pages/Form2.h"
#include "pages/Wizard.h"
#include "widgets/MessageBox.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantrope_bench_wizard DATABASE\n");
        return 2;
    }
    using namespace vantrope;
    int problems = 0;
    bool done = false;
    MessageBox::setHook([&](const MessageBox::Shown& shown) {
        if (shown.kind == MessageBox::Kind::Plain && shown.text == QLatin1String("Done.")) {
            done = true;
        } else {
            ++problems;
            std::fprintf(stderr, "%s\n", qPrintable(shown.text));
        }
    });
    Wizard::Options options = Wizard::Options::forDesktop();
    options.openUrl = [](const QString&) {};
    options.homePageDraw = {[] { return 0; }, [](int) { return 0.5; }};
    Wizard wizard(options);
    wizard.start();

    Form1& connection = wizard.form1();
    connection.findChild<QLineEdit*>(QStringLiteral("Text1"))
        ->setText(QString::fromLocal8Bit(argv[1]));
    connection.findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
    Form2& tables = wizard.form2();
    tables.findChild<QPushButton*>(QStringLiteral("PushButton8"))->click();
    QElapsedTimer timer;
    timer.start();
    tables.findChild<QPushButton*>(QStringLiteral("PushButton5"))->click();
    std::printf("Finish: %.3f s\n", timer.nsecsElapsed() / 1e9);
    std::fflush(stdout);
    // Ends as the wizard does when its page is closed: at once.
    std::_Exit(done && problems == 0 ? 0 : 1);
}
