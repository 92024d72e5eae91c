#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "DatabaseGuard.h"
#include "RecordingMessageSink.h"
#include "core/Yielder.h"
#include "datasource/DatabasePathSource.h"
#include "export/ExportPorts.h"

namespace vantrope::test {

struct ListEntry {
    QString text;
    bool ticked = false;
    std::optional<QString> query;  // none: a table
    ColumnKindChoices kinds;
};

// Positions outside the list fail as the wizard's list does.
class FakeTableList final : public ExportTableList {
public:
    int count() const override { return int(entries.size()); }
    bool isTicked(int position) const override { return entry(position).ticked; }
    QString text(int position) const override { return entry(position).text; }
    std::optional<QString> query(int position) const override { return entry(position).query; }
    ColumnKindChoices columnKinds(int position) const override { return entry(position).kinds; }

    QList<ListEntry> entries;

private:
    const ListEntry& entry(int position) const;
};

class RecordingProgress final : public ExportProgress {
public:
    void setValue(double value) override { values << value; }
    void setText(const QString& text) override { texts << text; }
    bool wantsText() override { return textWanted; }

    QList<double> values;
    QStringList texts;
    bool textWanted = true;
};

class FakeWindow final : public ExportWindow {
public:
    void setPointer(PointerState state) override { pointers << int(state); }
    WindowState windowState() const override { return state; }
    void setWindowState(WindowState newState) override { state = newState; }

    QList<int> pointers;
    WindowState state = WindowState::Normal;
};

// Runs a callback at chosen yields, standing in for window events during an export.
class ScriptedYielder final : public Yielder {
public:
    void yield() override {
        ++count;
        if (onYield) {
            onYield(count);
        }
    }

    int count = 0;
    std::function<void(int)> onYield;
};

// Writes each workbook into the test's folder instead of handing it to a program.
class FileSpreadsheetFactory final : public SpreadsheetFactory {
public:
    explicit FileSpreadsheetFactory(QString folder) : m_folder(std::move(folder)) {}
    std::unique_ptr<Application> createApplication() override;

    QStringList written;  // target paths, one per created application
    bool failCreation = false;

private:
    QString m_folder;
};

// One export run's whole world, on a database made from SQL.
class ExportFixture {
public:
    ExportFixture();
    // Fails the test when the run changed the database.
    ~ExportFixture();
    ExportFixture(const ExportFixture&) = delete;
    ExportFixture& operator=(const ExportFixture&) = delete;

    bool makeDatabase(const QString& sql);
    void tick(const QStringList& names);  // list entries, ticked
    void addUnticked(const QString& name);
    void run();

    // What openpyxl reads from the workbook the last run wrote.
    QJsonObject readBack() const;
    QStringList sheetNames() const;

    QTemporaryDir dir;
    QString databasePath;
    DatabaseGuards databases;
    FakeTableList list;
    RecordingProgress progress;
    FakeWindow window;
    RecordingMessageSink sink;
    ScriptedYielder yielder;
    FixedDatabasePath path;
    DataAccessFactory dataAccess;
    FileSpreadsheetFactory spreadsheets;
    bool isExporting = false;
    ExportContext context;
};

}  // namespace vantrope::test
