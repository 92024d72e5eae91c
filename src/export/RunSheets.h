#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <vector>

namespace vantrope {

class ExportTableList;
class Workbook;
class Worksheet;

// The sheets a run's tables take, and the names they keep free for one another.
class RunSheets {
public:
    // The names the run makes up (a long name cut, a name cleaned, a number, a piece of a long
    // table) keep clear of the own names (isOwnSheetName) of the ticked tables, so that each
    // table finds its name free when its turn comes; tables that are not exported change no
    // names. An entry that cannot be read now is reported when the run reaches it.
    void keepExportedNamesFree(const ExportTableList& list, int positions);

    // Whether sheet may not take the name: another sheet of the workbook has it, or it is made
    // up and an exported table's own name.
    bool isTaken(const QString& name, bool madeUp, Workbook& workbook,
                 const Worksheet* sheet) const;

    // Numbers go on from the last one a name's base was given: many tables alike in their first
    // 30 characters are numbered in one pass, not each from 1 up again.
    int firstNumber(const QString& base) const;
    void keepNextNumber(const QString& base, int number);

    // The first table takes the workbook's own sheet; every later one adds a sheet.
    bool firstSheet = false;
    // In the order they received their tables.
    std::vector<Worksheet*> written;
    // Each listed table's or query's first sheet, in list order, with what it was read from.
    struct Listed {
        QString name;   // as listed
        QString query;  // the SQL its rows were read with
        Worksheet* sheet;
    };
    std::vector<Listed> listed;

private:
    QSet<QString> m_exportedNames;      // keys (sheetNameKey) of the ticked tables' own names
    QHash<QString, int> m_nextNumbers;  // by the key of a numbered name's base
};

}  // namespace vantrope
