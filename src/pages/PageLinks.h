#pragma once

#include "pages/WizardOptions.h"

namespace vantrope {

class DatabasePathSource;
class SkinFramework;
class TableListTarget;

// What a page reaches beyond itself: the other page, the outside world and the program's end.
// The wizard gives it; a page knows neither the wizard nor the other page's class.
class PageLinks {
public:
    virtual const WizardOptions& options() const = 0;

    // The connection page, created and loaded when first touched: the one database path, the
    // skin that its start-up loaded, and the page shown again.
    virtual const DatabasePathSource& databasePath() = 0;
    virtual SkinFramework& skin() = 0;
    virtual void showConnectionPage() = 0;

    // The table page, created and loaded when first touched: its list and the page shown.
    virtual TableListTarget& tableList() = 0;
    virtual void showTablePage() = 0;

    // A page was closed.
    virtual void endProgram() = 0;

protected:
    ~PageLinks() = default;
};

}  // namespace vantrope
