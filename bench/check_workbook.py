"""Read-back check of a benchmark workbook against its database, with openpyxl in read-only
mode: one sheet a table (found by name), the header, and the rows; prints "ok", or what differs
and exits 1. With --sample N only the first N data rows of each sheet are compared and the row
count comes from the sheet's recorded dimension (openpyxl reads about 40,000 cells a second).
  check_workbook.py [--sample N] DATABASE WORKBOOK.xlsx"""

import argparse
import datetime
import itertools
import re
import sys

import openpyxl

import bench_tables


PLAIN_DECIMAL = re.compile(r"-?(0|[1-9][0-9]*)(\.[0-9]*[1-9])?")


def is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def same(expected, found):
    if expected is None or expected == "":
        return found is None or found == ""
    if is_number(expected):
        return is_number(found) and float(found) == float(expected)
    # vantrope-export stores a text that is exactly the plain form of a number as that number,
    # as a spreadsheet does with typed-in text.
    if isinstance(expected, str) and is_number(found) and PLAIN_DECIMAL.fullmatch(expected):
        return float(expected) == float(found)
    # ... and an ISO date or date-time as a date cell at that moment.
    if isinstance(expected, str) and isinstance(found, datetime.datetime):
        try:
            return datetime.datetime.fromisoformat(expected) == found
        except ValueError:
            return False
    return found == expected


def expected_rows(connection, table):
    binary = bench_tables.binary_columns(connection, table)
    cursor = connection.execute(f"SELECT * FROM {bench_tables.quoted(table)}")
    yield tuple(column[0] for column in cursor.description)
    for row in cursor:
        yield tuple(cell_value(flag, value) for flag, value in zip(binary, row))


# The longest bytes whose text X'0A1B' fits in a cell of 32,767 characters.
LONGEST_CELL_BLOB = (32767 - 3) // 2


def cell_value(binary_column, value):
    """What vantrope-export puts in a cell, by the value: bytes show "{BINARY DATA}" in a binary
    column and where their text would not fit in a cell, else their text X'0A1B'; every other
    value (NULL, a number, a text) is itself in every column."""
    if not isinstance(value, bytes):
        return value
    if binary_column or len(value) > LONGEST_CELL_BLOB:
        return bench_tables.BINARY_DATA
    return "X'" + value.hex().upper() + "'"


def check_sheet(connection, table, sheet, sample):
    width = len(bench_tables.binary_columns(connection, table))
    expected = expected_rows(connection, table)
    found_rows = sheet.iter_rows(values_only=True)
    if sample is not None:
        expected = itertools.islice(expected, sample + 1)
        found_rows = itertools.islice(found_rows, sample + 1)
    count = 0
    for number, (want, found) in enumerate(itertools.zip_longest(expected, found_rows), start=1):
        if want is None:
            return f"{table}: more rows than the table has ({number} or more)"
        if found is None:
            return f"{table}: row {number} is missing"
        found = tuple(found[:width]) + (None,) * max(0, width - len(found))
        for column, (a, b) in enumerate(zip(want, found), start=1):
            if not same(a, b):
                return f"{table}: row {number}, column {column}: {b!r} instead of {a!r}"
        count = number
    if sample is not None:
        rows = connection.execute(f"SELECT count(*) FROM {bench_tables.quoted(table)}").fetchone()[0]
        if sheet.max_row != rows + 1:
            return f"{table}: {sheet.max_row} rows recorded instead of {rows + 1}"
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sample", type=int)
    parser.add_argument("database")
    parser.add_argument("workbook")
    args = parser.parse_args()
    connection = bench_tables.connect(args.database)
    tables = bench_tables.tables(connection)
    workbook = openpyxl.load_workbook(args.workbook, read_only=True, data_only=True)
    problem = None
    if len(workbook.sheetnames) != len(tables):
        problem = f"{len(workbook.sheetnames)} sheets instead of {len(tables)}"
    for table in tables:
        if problem:
            break
        if table[:31] not in workbook.sheetnames:
            problem = f"no sheet for table {table}"
        else:
            problem = check_sheet(connection, table, workbook[table[:31]], args.sample)
    print(problem or "ok")
    return 1 if problem else 0


if __name__ == "__main__":
    sys.exit(main())
