#pragma once

#include <QString>
#include <functional>

#include "shell/HomePage.h"

namespace vantrope {

// What the pages reach outside the program through; tests put their own in.
struct WizardOptions {
    UrlOpener openUrl;  // the desktop's URL opener
    HomePageDraw homePageDraw = HomePageDraw::fromClock();
    QString homePage = homePageAddress();    // empty: no home page
    std::function<void()> endAfterAdvice;    // after the spreadsheet advice: ends the program
    std::function<bool()> spreadsheetCheck;  // empty: ask for the user's spreadsheet program
    std::function<void()> endProgram;        // a page was closed: ends the program
    // The database named on the command line; when not empty it takes the place of the
    // remembered path at start-up.
    QString database;

    static WizardOptions forDesktop();
    // The desktop's own for each way out that was left empty.
    void fillFromDesktop();
};

}  // namespace vantrope
