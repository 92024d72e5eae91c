/*
 * Creates each page on first use, runs its load once, and answers the pages' calls on one another
 * by handing them the page or option that serves them. Even databasePath() or tableList() can
 * therefore create and load a page.
 */
#include "pages/Wizard.h"

#include "pages/Form1.h"
#include "pages/Form2.h"

namespace vantrope {

Wizard::Wizard(Options options) : m_options(std::move(options)) {
    m_options.fillFromDesktop();
}

Wizard::~Wizard() {
    // Form2's list reads Form1's path while it goes; let it go first.
    m_form2.reset();
    m_form1.reset();
}

Form1& Wizard::form1() {
    if (!m_form1) {
        m_form1 = std::make_unique<Form1>(*this);
        // The pointer is stored before the load runs, so a call back to form1() during the load
        // gets this same page, not a second one.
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

const DatabasePathSource& Wizard::databasePath() {
    return form1();
}

SkinFramework& Wizard::skin() {
    return form1().skin();
}

void Wizard::showConnectionPage() {
    form1().show();
}

TableListTarget& Wizard::tableList() {
    return form2().ListView1();
}

void Wizard::showTablePage() {
    form2().show();
}

void Wizard::endProgram() {
    m_options.endProgram();
}

}  // namespace vantrope
