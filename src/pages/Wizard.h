#pragma once

#include <memory>

#include "pages/PageLinks.h"
#include "pages/WizardOptions.h"

namespace vantrope {

class Form1;
class Form2;

// The two pages of one run. Each exists once, created when first touched; its load runs then.
class Wizard final : public PageLinks {
public:
    using Options = WizardOptions;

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

    const Options& options() const override { return m_options; }
    const DatabasePathSource& databasePath() override;
    SkinFramework& skin() override;
    void showConnectionPage() override;
    TableListTarget& tableList() override;
    void showTablePage() override;
    void endProgram() override;

private:
    Options m_options;
    std::unique_ptr<Form1> m_form1;
    std::unique_ptr<Form2> m_form2;
};

}  // namespace vantrope
