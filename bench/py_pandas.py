"""Benchmark program: every table of an SQLite database read with pandas.read_sql and written
with DataFrame.to_excel, one worksheet a table, through the given engine.
  py_pandas.py openpyxl|xlsxwriter DATABASE OUTPUT.xlsx"""

import sys

import pandas

import bench_tables


def main(engine, database, output):
    connection = bench_tables.connect(database)
    with pandas.ExcelWriter(output, engine=engine) as writer:
        for table in bench_tables.tables(connection):
            frame = pandas.read_sql(f"SELECT * FROM {bench_tables.quoted(table)}", connection)
            for column, binary in zip(frame.columns, bench_tables.binary_columns(connection, table)):
                if binary:
                    frame[column] = bench_tables.BINARY_DATA
            frame.to_excel(writer, sheet_name=table[:31], index=False)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in ("openpyxl", "xlsxwriter"):
        sys.exit("usage: py_pandas.py openpyxl|xlsxwriter DATABASE OUTPUT.xlsx")
    main(*sys.argv[1:])
