#!/usr/bin/python3
"""Prints what an independent reader (openpyxl) finds in a workbook, as JSON.

{"active": <index of the active sheet>,
 "sheets": [{"name": ..., "rows": [[cell, ...], ...], "widths": {"A": 12.0, ...}}]}

Each cell is null (empty), a number, or a string.
"""
import json
import sys

import openpyxl


def main(path):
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
    json.dump({"active": active, "sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
