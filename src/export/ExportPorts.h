#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "core/PointerState.h"
#include "export/ColumnKinds.h"

namespace vantrope {

class Application;
class Connection;
class DatabasePathSource;
class MessageSink;
class Recordset;
class Yielder;

// The list of what the export reads, one sheet each: positions from 1, read when the run
// reaches them. An entry is a table (or view) of the database, read whole, or a query of the
// user's, whose text names its sheet as a table's name does.
class ExportTableList {
public:
    virtual ~ExportTableList() = default;
    virtual int count() const = 0;
    virtual bool isTicked(int position) const = 0;
    virtual QString text(int position) const = 0;
    // The query that the entry's rows come from; none for a table.
    virtual std::optional<QString> query(int /*position*/) const { return std::nullopt; }
    // The kinds chosen for the entry's columns; none: every cell by its value.
    virtual ColumnKindChoices columnKinds(int /*position*/) const { return {}; }
};

// The progress bar: value from 0 to 100 and a line of text shown literally.
class ExportProgress {
public:
    virtual ~ExportProgress() = default;
    virtual void setValue(double value) = 0;
    virtual void setText(const QString& text) = 0;
    // Whether a per-cell text would be shown now; the run builds one only then.
    virtual bool wantsText() { return true; }
};

// The export window's state, with the numbers it has always had.
enum class WindowState { Normal = 0, Minimised = 1 };

// The window that runs the export: its pointer and whether it is minimised.
class ExportWindow {
public:
    virtual ~ExportWindow() = default;
    virtual void setPointer(PointerState state) = 0;
    virtual WindowState windowState() const = 0;
    virtual void setWindowState(WindowState state) = 0;
};

class DataAccessFactory {
public:
    virtual ~DataAccessFactory() = default;
    virtual std::unique_ptr<Connection> createConnection();
    virtual std::unique_ptr<Recordset> createRecordset();
};

class SpreadsheetFactory {
public:
    virtual ~SpreadsheetFactory() = default;
    // Throws Error when no spreadsheet application can be started.
    virtual std::unique_ptr<Application> createApplication() = 0;
};

// How big tables are read: in ranges of their rows, each on a connection and a thread of its own
// (small tables, views and what cannot be read in ranges are read on the run's connection).
struct RangeReadSettings {
    int readers = 0;  // at most; 0: one per processor, 1: never in ranges
    // Fewer rows than two such ranges: one connection. A range's own connection, thread and
    // count cost little beside its rows: a table of 50,000 rows is read faster in a dozen
    // ranges than in three.
    qint64 minRowsPerRange = 4'096;
    // From three readers on, a table is cut into this many ranges per reader: ranges of the
    // same rows do not take the same time, and a reader done early takes the next one.
    int rangesPerReader = 3;
};

// Everything one export run talks to.
struct ExportContext {
    ExportTableList& list;
    ExportProgress& progress;
    ExportWindow& window;
    MessageSink& messages;
    Yielder& yielder;
    const DatabasePathSource& databasePath;
    DataAccessFactory& dataAccess;
    SpreadsheetFactory& spreadsheets;
    RangeReadSettings rangeReading = {};
    // Whether each sheet's header row gets filter buttons over the sheet's cells.
    bool headerFilters = true;
    // Whether a last sheet lists each sheet's table or query, its SQL, the database and the
    // moment of the state read.
    bool querySheet = false;
};

}  // namespace vantrope
