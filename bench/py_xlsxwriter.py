"""Benchmark program: every table of an SQLite database into one worksheet each, written by
Python's xlsxwriter in constant-memory mode (numbers as numbers, texts as strings).
  py_xlsxwriter.py DATABASE OUTPUT.xlsx"""

import sys

import xlsxwriter

import bench_tables


def main(database, output):
    connection = bench_tables.connect(database)
    workbook = xlsxwriter.Workbook(output, {"constant_memory": True})
    for table in bench_tables.tables(connection):
        sheet = workbook.add_worksheet(table[:31])
        binary = bench_tables.binary_columns(connection, table)
        cursor = connection.execute(f"SELECT * FROM {bench_tables.quoted(table)}")
        sheet.write_row(0, 0, [column[0] for column in cursor.description])
        for r, row in enumerate(cursor, start=1):
            for c, value in enumerate(row):
                if binary[c] or isinstance(value, bytes):
                    sheet.write_string(r, c, bench_tables.BINARY_DATA)
                elif value is None:
                    continue
                elif isinstance(value, str):
                    sheet.write_string(r, c, value)
                else:
                    sheet.write_number(r, c, value)
    workbook.close()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: py_xlsxwriter.py DATABASE OUTPUT.xlsx")
    main(sys.argv[1], sys.argv[2])
