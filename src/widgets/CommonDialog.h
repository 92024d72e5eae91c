#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

namespace vantrope {

// The open-file dialog of the connection page, set up by properties in the manner of the
// common dialog control and shown with ShowOpen.
class CommonDialog {
public:
    static constexpr int kFlagReadOnly = 0x1;
    static constexpr int kFlagExplorer = 0x80000;
    static constexpr int kFlagLongNames = 0x200000;

    QString FileName;
    int Flags = 0;
    QString DialogTitle;
    // Pairs of description and pattern, each followed by "|": "Text (*.txt)|*.txt|".
    QString Filter;
    int FilterIndex = 1;  // the pair selected when the dialog opens, from 1
    QString InitDir;      // the folder it opens in; empty: the desktop's choice

    // Shows the dialog and waits; FileName holds the chosen file, or the empty text on cancel.
    void ShowOpen(QWidget* parent);

    struct NameFilter {
        QString description;
        QString pattern;
    };
    struct Request {
        QString title;
        QList<NameFilter> filters;
        int selectedFilter = 0;  // from 0
        QString fileName;
        QString directory;  // empty: none is set
        bool readOnly = false;
    };

    // The pairs of a Filter text, patterns as this system reads them ("*.*" means every file).
    static QList<NameFilter> parseFilter(const QString& filter);

    // Test hook in front of the dialog: the next ShowOpen is answered with this name (empty
    // for cancel) without showing anything. lastRequest() tells what that dialog would have
    // offered.
    static void setNextFileName(const QString& fileName);
    static std::optional<Request> lastRequest();
    static void resetTestHooks();

private:
    static QString show(QWidget* parent, const Request& request);
};

}  // namespace vantrope
