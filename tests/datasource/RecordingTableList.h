#pragma once

#include <QStringList>

#include "datasource/DatabasePathSource.h"
#include "datasource/TableListTarget.h"

namespace vantrope::test {

// The table list, recording its items and every call made on it.
class RecordingTableList final : public TableListTarget {
public:
    void clear() override {
        items.clear();
        calls << QStringLiteral("clear");
    }
    void addItem(const QString& text) override {
        items << text;
        calls << QStringLiteral("add ") + text;
    }

    QStringList items;
    QStringList calls;
};

// A path field whose text a test changes between calls.
class EditablePath final : public DatabasePathSource {
public:
    QString databasePath() const override { return text; }
    QString text;
};

}  // namespace vantrope::test
