#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "export/ColumnKinds.h"

namespace vantrope::cli {

class TableSelection;

// A column named by --text or --date: COLUMN, or TABLE.COLUMN (the table or query as exported),
// either part in double quotes as an SQL identifier is (a doubled quote for one), so that a
// name with a dot can be named.
struct ColumnChoice {
    ColumnKind kind;
    QString given;  // as on the command line, for messages
};

// Gives each ticked entry of the list the kinds chosen for its columns, each choice matched to
// exactly one column of one entry, as the entry's query names its columns (the exact name,
// else the one that differs only in ASCII case, as SQLite matches names; the table likewise).
// Reads the columns on a read-only connection of its own and runs nothing. Returns why the
// choices cannot be met (a column no entry has, a name that several columns answer to, a column
// given two kinds, a name that does not parse), or nullopt; each choice unmet says which.
std::optional<QString> chooseColumnKinds(const QString& databasePath,
                                         const QList<ColumnChoice>& choices, TableSelection& list);

}  // namespace vantrope::cli
