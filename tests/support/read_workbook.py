#!/usr/bin/python3
"""Prints what an independent reader (openpyxl) finds in a workbook, as JSON.

{"active": <index of the active sheet>,
 "sheets": [{"name": ..., "rows": [[cell, ...], ...], "widths": {"A": 12.0, ...},
             "freeze": "A2" or null, "boldRows": [1, ...], "filter": "A1:C9" or null}]}

Each cell is null (empty), a number, a string, or for a date cell
{"datetime": "2021-08-31T13:45:07.250", "format": its number format}. boldRows lists the rows
whose every cell is bold; filter is the range of the sheet's autofilter.

With --summary, for large workbooks, each sheet gives only "name", "count" (rows), "first" (the
first two rows) and "last" (the last row), beside "active".
"""
import datetime
import json
import sys

import openpyxl


def summary(path):
    json.dump(summary_of(path), sys.stdout, ensure_ascii=False)


def main(path):
    json.dump(read(path), sys.stdout, ensure_ascii=False)


def cell_value(value, number_format):
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time)):
        text = value.isoformat(timespec="milliseconds") if isinstance(
            value, (datetime.datetime, datetime.time)) else value.isoformat()
        return {"datetime": text, "format": number_format}
    return value


def summary_of(path):
    book = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    for sheet in book.worksheets:
        count, first, last = 0, [], None
        for row in sheet.iter_rows():
            count += 1
            values = [cell_value(cell.value, cell.number_format) if cell.value is not None
                      else None for cell in row]
            if count <= 2:
                first.append(values)
            last = values
        sheets.append({"name": sheet.title, "count": count, "first": first, "last": last})
    return {"active": book.worksheets.index(book.active), "sheets": sheets}


def read(path):
    book = openpyxl.load_workbook(path, read_only=False, data_only=False)
    sheets = []
    for sheet in book.worksheets:
        rows, bold_rows = [], []
        for number, row in enumerate(sheet.iter_rows(), start=1):
            rows.append([cell_value(cell.value, cell.number_format) for cell in row])
            filled = [cell for cell in row if cell.value is not None]
            if filled and all(cell.font.b for cell in filled):
                bold_rows.append(number)
        widths = {
            letter: dimension.width
            for letter, dimension in sheet.column_dimensions.items()
            if dimension.width
        }
        sheets.append({"name": sheet.title, "rows": rows, "widths": widths,
                       "freeze": sheet.freeze_panes, "boldRows": bold_rows,
                       "filter": sheet.auto_filter.ref})
    active = book.worksheets.index(book.active)
    return {"active": active, "sheets": sheets}


if __name__ == "__main__":
    if sys.argv[1] == "--summary":
        summary(sys.argv[2])
    else:
        main(sys.argv[1])
