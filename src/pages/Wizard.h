#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "shell/HomePage.h"

namespace vantrope {

class Form1;
class Form2;

// The two pages of one run. Each exists once, created when first touched; its load runs then.
class Wizard {
public:
    // What the pages reach outside the program through; tests put their own in.
    struct Options {
        UrlOpener openUrl;  // the desktop's URL opener
        HomePageDraw homePageDraw = HomePageDraw::fromClock();
        QString homePage = homePageAddress();    // empty: no home page
        std::function<void()> endAfterAdvice;    // after the spreadsheet advice: ends the program
        std::function<bool()> spreadsheetCheck;  // empty: ask for the user's spreadsheet program
        std::function<void()> endProgram;        // a page was closed: ends the program
        // The database named on the command line; when not empty it takes the place of the
        // remembered path at start-up.
        QString database;

        static Options forDesktop();
    };

    explicit Wizard(Options options = Options::forDesktop());
    ~Wizard();
    Wizard(const Wizard&) = delete;
    Wizard& operator=(const Wizard&) = delete;

    Form1& form1();
    Form2& form2();
    bool hasForm1() const { return m_form1 != nullptr; }
    bool hasForm2() const { return m_form2 != nullptr; }

    // Loads the connection page (the start-up sequence) and shows it, unless the start-up has
    // already gone on to the table list; then says why a database named on the command line
    // did not open.
    void start();

    const UrlOpener& urlOpener() const { return m_options.openUrl; }
    const HomePageDraw& homePageDraw() const { return m_options.homePageDraw; }
    const QString& homePage() const { return m_options.homePage; }
    const std::function<void()>& endAfterAdvice() const { return m_options.endAfterAdvice; }
    const std::function<bool()>& spreadsheetCheck() const { return m_options.spreadsheetCheck; }
    const QString& databaseArgument() const { return m_options.database; }
    void endProgram();

private:
    Options m_options;
    std::unique_ptr<Form1> m_form1;
    std::unique_ptr<Form2> m_form2;
};

}  // namespace vantrope
