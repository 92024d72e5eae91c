#!/usr/bin/python3
"""Prints what an independent reader (openpyxl) finds in a workbook, as JSON.

{"active": <index of the active sheet>,
 "sheets": [{"name": ..., "rows": [[cell, ...], ...], "widths": {"A": 12.0, ...}}]}

Each cell is null (empty), a number, or a string.

With --summary, for large workbooks, each sheet gives only "name", "count" (rows), "first" (the
first two rows) and "last" (the last row), beside "active".
"""
import json
import sys

import openpyxl


def summary(path):
    json.dump(summary_of(path), sys.stdout, ensure_ascii=False)


def main(path):
    json.dump(read(path), sys.stdout, ensure_ascii=False)


def summary_of(path):
    book = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for sheet in book.worksheets:
        count, first, last = 0, [], None
        for row in sheet.iter_rows(values_only=True):
            count += 1
            if count <= 2:
                first.append(list(row))
            last = list(row)
        sheets.append({"name": sheet.title, "count": count, "first": first, "last": last})
    return {"active": book.worksheets.index(book.active), "sheets": sheets}


def read(path):
    book = openpyxl.load_workbook(path, read_only=False, data_only=False)
    sheets = []
    for sheet in book.worksheets:
        rows = [[cell for cell in row] for row in sheet.iter_rows(values_only=True)]
        widths = {
            letter: dimension.width
            for letter, dimension in sheet.column_dimensions.items()
            if dimension.width
        }
        sheets.append({"name": sheet.title, "rows": rows, "widths": widths})
    active = book.worksheets.index(book.active)
    return {"active": active, "sheets": sheets}


if __name__ == "__main__":
    if sys.argv[1] == "--summary":
        summary(sys.argv[2])
    else:
        main(sys.argv[1])
