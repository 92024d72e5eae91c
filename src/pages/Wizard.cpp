#include "pages/Wizard.h"

#include <QDesktopServices>
#include <QUrl>

#include "export/IsInstalled.h"
#include "pages/Form1.h"
#include "pages/Form2.h"

namespace vantrope {

Wizard::Options Wizard::Options::forDesktop() {
    Options options;
    options.openUrl = [](const QString& address) {
        QDesktopServices::openUrl(QUrl(address));  // not waited for; its answer does not matter
    };
    options.endAfterAdvice = endProgramNow;
    // The settings are written as they change, so there is nothing left to save.
    options.endProgram = endProgramNow;
    return options;
}

Wizard::Wizard(Options options) : m_options(std::move(options)) {
    const Options desktop = Options::forDesktop();
    if (!m_options.openUrl) {
        m_options.openUrl = desktop.openUrl;
    }
    if (!m_options.endAfterAdvice) {
        m_options.endAfterAdvice = desktop.endAfterAdvice;
    }
    if (!m_options.endProgram) {
        m_options.endProgram = desktop.endProgram;
    }
}

Wizard::~Wizard() {
    // Form2's list reads Form1's path while it goes; let it go first.
    m_form2.reset();
    m_form1.reset();
}

Form1& Wizard::form1() {
    if (!m_form1) {
        m_form1 = std::make_unique<Form1>(*this);
        m_form1->Form_Load();
    }
    return *m_form1;
}

Form2& Wizard::form2() {
    if (!m_form2) {
        m_form2 = std::make_unique<Form2>(*this);
        m_form2->Form_Load();
    }
    return *m_form2;
}

void Wizard::start() {
    Form1& page = form1();
    if (!page.movedOn()) {
        page.show();
        page.sayWhyTheNamedDatabaseDidNotOpen();
    }
}

void Wizard::endProgram() {
    m_options.endProgram();
}

}  // namespace vantrope
