#!/usr/bin/python3
"""check_workbook.py WORKBOOK DATABASE: the workbook holds every table of DATABASE, one sheet a
table, each with the table's column names in its first row and one further row a record.
Sheets are matched to tables by that content, since sheet names follow the spreadsheet's rules
rather than the table names. Prints what differs."""
import collections
import os
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import read_workbook  # noqa: E402


def main(workbook, database):
    connection = sqlite3.connect(f"file:{database}?mode=ro", uri=True)
    tables = collections.Counter()
    names = connection.execute("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') "
                               "AND name NOT LIKE 'sqlite_%'").fetchall()
    for (name,) in names:
        cursor = connection.execute('SELECT * FROM "{}"'.format(name.replace('"', '""')))
        tables[(tuple(column[0] for column in cursor.description), len(cursor.fetchall()))] += 1
    sheets = collections.Counter()
    for sheet in read_workbook.read(workbook)["sheets"]:
        rows = sheet["rows"]
        sheets[(tuple(rows[0]) if rows else (), max(len(rows) - 1, 0))] += 1
    if sheets != tables:
        for (header, count), times in (tables - sheets).items():
            print(f"no sheet for the table with columns {list(header)} and {count} records")
        for (header, count), times in (sheets - tables).items():
            print(f"a sheet with header {list(header)} and {count} rows matches no table")
        return 1
    print(f"All {len(names)} tables of the sample read back from the workbook")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
