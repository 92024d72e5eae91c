#!/usr/bin/python3
"""Opens every kept workbook in LibreOffice Calc and compares what it shows with openpyxl.

    open_in_libreoffice.py ARCHIVE [--larger-than BYTES | --at-most BYTES]

ARCHIVE holds NAME.xlsx with NAME.json ({"mode": "full", "summary" or "unread", "source",
"test", "book": what read_workbook.py printed, missing when unread: then it is read here}). All chosen workbooks are converted by headless
soffice runs on one profile, a batch of them each, every sheet to CSV, text cells quoted, values as shown: a date cell must show the
text it was made from, a number the double openpyxl read (to the 15 significant digits that
LibreOffice writes of any number). A workbook that LibreOffice cannot open, or opens with other
cells than openpyxl read (a repair loses or changes cells), fails. Exits 77 (skipped) when soffice is not installed or when the
archive holds no workbook of the chosen size.

Beside it, a second soffice run turns the first workbook of each test (of those read in full)
into flat ODF, whose database ranges with filter buttons are the autofilters LibreOffice found:
each sheet must have the one openpyxl read, over the same range, and no other.
"""
import datetime
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import read_workbook  # noqa: E402

SKIPPED = 77
# Unread workbooks beyond this size are compared by their summary (read_workbook.py --summary).
SUMMARY_FROM_BYTES = 4 * 1024 * 1024

# Field separator ",", text delimiter '"', UTF-8, from line 1, no column formats, default
# language, quote every text cell, (import only), cell values as shown, no formulas, keep
# spaces, every sheet into a file of its own.
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,true,false,false,-1"

# soffice converts only the first two hundred and some of the files it is given, and says
# nothing of the others: each run gets fewer.
FILES_PER_RUN = 100

ESCAPE = re.compile(r"_x([0-9A-Fa-f]{4})_")

TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
# One end of an ODF range address: the sheet (quoted, with '' for ', when it needs it), a full
# stop, the cell.
RANGE_END = re.compile(r"(?:'((?:[^']|'')*)'|([^.']*))\.\$?([A-Z]+)\$?([0-9]+)")


def shown_text(text):
    """The text as LibreOffice shows it: openpyxl hands "_xHHHH_" on undecoded, and Calc takes
    a text with a line feed as lines, a carriage return (alone or before a line feed) a line
    break; a text without a line feed keeps its carriage returns."""
    text = ESCAPE.sub(lambda match: chr(int(match.group(1), 16)), text)
    if "\n" not in text:
        return text
    return text.replace("\r\n", "\n").replace("\r", "\n")


DATE_TOKEN = re.compile(r'"([^"]*)"|\\(.)|\[[^\]]*\]|AM/PM|A/P|y+|m+|d+|h+|s+|\.0+|.',
                        re.IGNORECASE)
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]
DAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]


def shown_date(cell):
    """What a date cell's number format shows of openpyxl's moment: {"datetime", "format"}.
    The moment is rounded to the fraction digits shown, whole seconds when none are, as Calc
    rounds it; "m" is minutes right after an hour or right before a second."""
    moment = datetime.datetime.fromisoformat(cell["datetime"])
    tokens = [match for match in DATE_TOKEN.finditer(cell["format"])]
    parts = [match.group(0).lower() for match in tokens]
    digits = max([len(part) - 1 for part in parts if part.startswith(".0")] or [0])
    unit = 10 ** (6 - digits)  # microseconds
    since = (moment - datetime.datetime.min) // datetime.timedelta(microseconds=1)
    moment = datetime.datetime.min + datetime.timedelta(
        microseconds=(since + unit // 2) // unit * unit)
    twelve = any(part in ("am/pm", "a/p") for part in parts)
    kinds = [part[0] if part[:1] in "ymdhs" and part[:1].isalpha() else None for part in parts]

    def minutes(at):
        before = next((kind for kind in reversed(kinds[:at]) if kind), None)
        after = next((kind for kind in kinds[at + 1:] if kind), None)
        return len(parts[at]) <= 2 and (before == "h" or after == "s")

    out = []
    for at, match in enumerate(tokens):
        token, part = match.group(0), parts[at]
        hour = moment.hour % 12 or 12 if twelve else moment.hour
        if match.group(1) is not None:
            out.append(match.group(1))
        elif match.group(2) is not None:
            out.append(match.group(2))
        elif token.startswith("["):
            continue
        elif part == "am/pm":
            out.append("AM" if moment.hour < 12 else "PM")
        elif part == "a/p":
            out.append("A" if moment.hour < 12 else "P")
        elif kinds[at] == "y":
            out.append("%02d" % (moment.year % 100) if len(part) <= 2 else "%04d" % moment.year)
        elif kinds[at] == "m" and minutes(at):
            out.append("%02d" % moment.minute if len(part) == 2 else "%d" % moment.minute)
        elif kinds[at] == "m":
            name = MONTHS[moment.month - 1]
            out.append({1: "%d" % moment.month, 2: "%02d" % moment.month, 3: name[:3],
                        4: name}.get(len(part), name[0]))
        elif kinds[at] == "d":
            name = DAYS[moment.weekday()]
            out.append({1: "%d" % moment.day, 2: "%02d" % moment.day, 3: name[:3]}.get(
                len(part), name))
        elif kinds[at] == "h":
            out.append("%02d" % hour if len(part) >= 2 else "%d" % hour)
        elif kinds[at] == "s":
            out.append("%02d" % moment.second if len(part) >= 2 else "%d" % moment.second)
        elif part.startswith(".0"):
            out.append("." + ("%06d" % moment.microsecond)[:len(part) - 1])
        else:
            out.append(token)
    return "".join(out)


FIELD = re.compile(r'(?:"((?:[^"]|"")*)"|([^,"\r\n]*))(,|\r?\n|$)')


def parse_csv(data):
    """Rows of (text, quoted) pairs; the quoting tells a text cell from a number."""
    rows, row, position = [], [], 0
    while position < len(data):
        match = FIELD.match(data, position)
        if match is None:
            raise ValueError("unreadable CSV at character %d" % position)
        if match.group(1) is not None:
            row.append((match.group(1).replace('""', '"'), True))
        else:
            row.append((match.group(2), False))
        if match.group(3) != ",":
            rows.append(row)
            row = []
        if match.end() == position:
            break
        position = match.end()
    if row:
        rows.append(row)
    return rows


def trimmed(rows, empty):
    """Rows without their trailing empty cells, without trailing empty rows."""
    out = []
    for row in rows:
        row = list(row)
        while row and empty(row[-1]):
            row.pop()
        out.append(row)
    while out and not out[-1]:
        out.pop()
    return out


def same_cell(expected, shown):
    """expected: openpyxl's cell (None, number or text); shown: (text, quoted) from the CSV."""
    text, quoted = shown
    if expected is None:
        return text == "" and not quoted
    if isinstance(expected, str):
        return quoted and text == shown_text(expected)
    if isinstance(expected, dict):
        # A date whose text holds the field separator is quoted as a text would be.
        return (not quoted or "," in text) and text == shown_date(expected)
    if quoted or text == "":
        return False
    try:
        number = float(text)
    except ValueError:
        return False
    # LibreOffice rounds what it writes to 15 significant digits, whatever the cell holds.
    return number == expected or number == float("%.15g" % expected)


def describe(cell):
    return repr(cell)


def compare_rows(expected_rows, shown_rows, first_row=1):
    expected_rows = trimmed(expected_rows, lambda cell: cell is None)
    shown_rows = trimmed(shown_rows, lambda cell: cell == ("", False))
    for r in range(max(len(expected_rows), len(shown_rows))):
        expected = expected_rows[r] if r < len(expected_rows) else []
        shown = shown_rows[r] if r < len(shown_rows) else []
        for k in range(max(len(expected), len(shown))):
            e = expected[k] if k < len(expected) else None
            s = shown[k] if k < len(shown) else ("", False)
            if not same_cell(e, s):
                return "row %d, column %d: openpyxl read %s, LibreOffice shows %s" % (
                    first_row + r, k + 1, describe(e), describe(s))
    return None


def compare_summary(sheet, shown_rows):
    shown_rows = trimmed(shown_rows, lambda cell: cell == ("", False))
    if len(shown_rows) != sheet["count"]:
        return "%d rows in LibreOffice, %d read by openpyxl" % (len(shown_rows), sheet["count"])
    problem = compare_rows(sheet["first"], shown_rows[:len(sheet["first"])])
    if problem is None and sheet["last"] is not None:
        problem = compare_rows([sheet["last"]], shown_rows[-1:], first_row=len(shown_rows))
    return problem


def filters_shown(fods_path):
    """The autofilters of a flat ODF document by sheet name, each as "A1:C3" ("A1" for one
    cell)."""
    import xml.etree.ElementTree as ElementTree
    filters = {}
    for _, element in ElementTree.iterparse(fods_path):
        if element.tag == TABLE + "table":
            element.clear()  # the cells are the CSV check's business
        elif element.tag == TABLE + "database-range":
            if element.get(TABLE + "display-filter-buttons") != "true":
                continue
            ends = [RANGE_END.fullmatch(end)
                    for end in element.get(TABLE + "target-range-address").split(":")]
            if None in ends:
                filters["?"] = element.get(TABLE + "target-range-address")
                continue
            sheet = ends[0].group(1).replace("''", "'") if ends[0].group(1) is not None \
                else ends[0].group(2)
            cells = ["%s%s" % (end.group(3), end.group(4)) for end in ends]
            filters[sheet] = cells[0] if len(set(cells)) == 1 else ":".join(cells)
    return filters


def check_filters(name, record, fods_folder):
    fods_path = os.path.join(fods_folder, name + ".fods")
    if not os.path.exists(fods_path):
        return ["LibreOffice made no flat ODF copy to show its filters"]
    shown = filters_shown(fods_path)
    problems = []
    for sheet in record["book"]["sheets"]:
        expected, found = sheet.get("filter"), shown.pop(sheet["name"], None)
        if expected != found:
            problems.append("sheet %r: openpyxl read the filter %s, LibreOffice shows %s" % (
                sheet["name"], expected, found))
    if shown:
        problems.append("filters LibreOffice has on no sheet openpyxl read: %r" % shown)
    return problems


def check_workbook(name, record, csv_folder):
    book = record["book"]
    problems = []
    for sheet in book["sheets"]:
        csv_path = os.path.join(csv_folder, "%s-%s.csv" % (name, sheet["name"]))
        if not os.path.exists(csv_path):
            problems.append("sheet %r is missing in LibreOffice" % sheet["name"])
            continue
        with open(csv_path, encoding="utf-8", newline="") as file:
            shown = parse_csv(file.read())
        if record["mode"] == "summary":
            problem = compare_summary(sheet, shown)
        else:
            problem = compare_rows(sheet["rows"], shown)
        if problem:
            problems.append("sheet %r: %s" % (sheet["name"], problem))
    expected = {"%s-%s.csv" % (name, sheet["name"]) for sheet in book["sheets"]}
    extra = [os.path.basename(path) for path in glob.glob(os.path.join(csv_folder, name + "-*.csv"))
             if os.path.basename(path) not in expected]
    if extra:
        problems.append("sheets LibreOffice has but openpyxl did not read: %r" % extra)
    return problems


class Conversion:
    """soffice runs, one after another on a thread of their own, that convert paths in
    batches; wait() gives the first failing run's exit code (or 0) and everything they wrote
    to stderr."""

    def __init__(self, soffice, profile, target, outdir, paths):
        self._errors, self._code = [], 0
        self._thread = threading.Thread(
            target=self._run, args=(soffice, profile, target, outdir, paths))
        self._thread.start()

    def _run(self, soffice, profile, target, outdir, paths):
        for start in range(0, len(paths), FILES_PER_RUN):
            done = subprocess.run(
                [soffice, "-env:UserInstallation=file://" + profile, "--headless", "--norestore",
                 "--nologo", "--convert-to", target, "--outdir", outdir,
                 *paths[start:start + FILES_PER_RUN]],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                text=True, timeout=3000)
            self._errors.append(done.stderr)
            self._code = self._code or done.returncode

    def wait(self):
        self._thread.join()
        return self._code, "".join(self._errors)


def main(arguments):
    archive = arguments[0]
    larger_than, at_most = None, None
    if len(arguments) == 3 and arguments[1] == "--larger-than":
        larger_than = int(arguments[2])
    elif len(arguments) == 3 and arguments[1] == "--at-most":
        at_most = int(arguments[2])
    soffice = shutil.which("soffice")
    if soffice is None:
        print("SKIPPED: LibreOffice (soffice) is not installed; "
              "scripts/install-deps.sh test installs libreoffice-calc")
        return SKIPPED

    workbooks = []
    for path in sorted(glob.glob(os.path.join(archive, "*.xlsx"))):
        size = os.path.getsize(path)
        if (larger_than is not None and size <= larger_than) or (
                at_most is not None and size > at_most):
            continue
        if os.path.exists(path[:-len(".xlsx")] + ".json"):
            workbooks.append(path)
    if not workbooks:
        print("SKIPPED: no kept workbooks of this size in %s (run the whole test suite first)"
              % archive)
        return SKIPPED

    work = tempfile.mkdtemp(prefix="vantrope-libreoffice-")
    try:
        csv_folder = os.path.join(work, "csv")
        os.mkdir(csv_folder)
        started = time.monotonic()
        # A profile of its own, so that no user setting or running instance takes part.
        office = Conversion(soffice, os.path.join(work, "profile"), CSV_FILTER, csv_folder,
                            workbooks)
        # The filters are written alike for every sheet: one workbook of each test shows them.
        fods_folder = os.path.join(work, "fods")
        os.mkdir(fods_folder)
        filter_sample, tests_seen = [], set()
        for path in workbooks:
            with open(path[:-len(".xlsx")] + ".json", encoding="utf-8") as file:
                record = json.load(file)
            test = (os.path.basename(path).split("-")[0], record.get("test"))
            if record["mode"] != "summary" and os.path.getsize(path) < SUMMARY_FROM_BYTES \
                    and test not in tests_seen:
                tests_seen.add(test)
                filter_sample.append(path)
        filter_office = Conversion(soffice, os.path.join(work, "filter-profile"), "fods",
                                   fods_folder, filter_sample) if filter_sample else None
        # While LibreOffice works, openpyxl reads the workbooks that no test read.
        failures, records = [], {}
        for path in workbooks:
            with open(path[:-len(".xlsx")] + ".json", encoding="utf-8") as file:
                record = json.load(file)
            records[path] = record
            if record["mode"] != "unread":
                continue
            try:
                if os.path.getsize(path) >= SUMMARY_FROM_BYTES:
                    record["mode"], record["book"] = "summary", read_workbook.summary_of(path)
                else:
                    record["mode"], record["book"] = "full", read_workbook.read(path)
            except Exception as error:  # openpyxl cannot read it either
                failures.append("%s (%s, %s): openpyxl cannot read it: %s" % (
                    os.path.basename(path), record["test"], record["source"], error))
        office_code, errors = office.wait()
        filter_code, filter_errors = filter_office.wait() if filter_office else (0, "")
        seconds = time.monotonic() - started
        for path, record in records.items():
            if "book" not in record:
                continue
            name = os.path.basename(path)[:-len(".xlsx")]
            problems = check_workbook(name, record, csv_folder)
            if path in filter_sample and record["mode"] == "full":
                problems += check_filters(name, record, fods_folder)
            for problem in problems:
                failures.append("%s (%s, %s): %s" % (os.path.basename(path), record["test"],
                                                    record["source"], problem))
        print("LibreOffice opened %d workbooks in %.1f s, and showed the filters of %d of them" % (
            len(workbooks), seconds, len(filter_sample)))
        if office_code != 0 or filter_code != 0 or failures:
            print("soffice exit code %d\n%s" % (office_code, errors.strip()))
            if filter_code != 0:
                print("soffice exit code %d for the filters\n%s" % (filter_code,
                                                                   filter_errors.strip()))
            for failure in failures:
                print("FAIL: " + failure)
            return 1
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
