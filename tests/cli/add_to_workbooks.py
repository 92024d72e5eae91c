#!/usr/bin/python3
"""Adds sheets to workbooks that four other programs wrote, and checks what comes out.

    add_to_workbooks.py EXPORTER SCHEMAS

The workbooks are made here: by openpyxl (a formula, a defined name, a custom number format),
by xlsxwriter (libxlsxwriter's Python twin), by LibreOffice from a CSV file and by Gnumeric's
ssconvert. For each, vantrope-export --add-to must leave every old part but the four it changes
byte for byte as it was (compressed bytes, CRC and all), keep the old sheets' cells and the
file's mode, and add sheets that openpyxl reads as the database holds them, that LibreOffice
and Gnumeric convert without a complaint they did not have for the old workbook, and whose
changed and new parts are valid against the schemas (well-formed only without them). Then --replace-sheet on one of them,
a table of workbooks that must be refused and stay byte for byte as they were, and a write that
fails (the file size limit) leaving the old file whole. A writer whose program is not installed
is skipped with a note; exits 77 when none can be tried.
"""
import csv
import glob
import os
import resource
import shutil
import signal
import sqlite3
import struct
import subprocess
import sys
import tempfile
import zipfile

SKIPPED = 77
CHANGED = {"[Content_Types].xml", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
           "xl/styles.xml"}
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,true,false,false,-1"
ROWS = [(1, "pen", 2.5, "2021-08-31"), (2, "007", -1.25, "2022-01-02 13:45")]

failures = []
notes = []


def fail(message):
    failures.append(message)


def raw_members(path):
    """Each member's name: (local header fields that matter, its compressed bytes)."""
    members = {}
    with open(path, "rb") as handle:
        data = handle.read()
    with zipfile.ZipFile(path) as container:
        for info in container.infolist():
            start = info.header_offset
            name_size, extra_size = struct.unpack("<HH", data[start + 26:start + 30])
            begin = start + 30 + name_size + extra_size
            members[info.filename] = ((info.compress_type, info.CRC, info.file_size),
                                      data[begin:begin + info.compress_size])
    return members


def make_database(folder):
    path = os.path.join(folder, "shop.db")
    database = sqlite3.connect(path)
    database.execute("CREATE TABLE orders (id INTEGER, item TEXT, price REAL, day TEXT)")
    database.executemany("INSERT INTO orders VALUES (?, ?, ?, ?)", ROWS)
    database.execute("CREATE TABLE Data (x)")  # the name of a sheet some workbooks have
    database.execute("INSERT INTO Data VALUES (5)")
    database.commit()
    database.close()
    return path


def make_workbooks(folder):
    books = {}
    try:
        import openpyxl
        from openpyxl.workbook.defined_name import DefinedName
        book = openpyxl.Workbook()
        sheet = book.active
        sheet.title = "Data"
        sheet.append(["a", "b"])
        sheet.append([1, 0.5])
        sheet["C2"] = "=A2*2"
        sheet["B2"].number_format = "0.0%"
        book.create_sheet("Second")["A1"] = "second"
        book.defined_names.append(DefinedName("Total", attr_text="Data!$A$2"))
        books["openpyxl"] = os.path.join(folder, "openpyxl.xlsx")
        book.save(books["openpyxl"])
    except ImportError:
        notes.append("openpyxl is not installed (python3-openpyxl): its workbook is skipped")
    try:
        import xlsxwriter
        path = os.path.join(folder, "xlsxwriter.xlsx")
        book = xlsxwriter.Workbook(path)
        sheet = book.add_worksheet("Sheet1")
        sheet.write(0, 0, "hello", book.add_format({"bold": True, "num_format": "0.00"}))
        sheet.write(1, 0, 3.5)
        book.close()
        books["xlsxwriter"] = path
    except ImportError:
        notes.append("xlsxwriter is not installed (python3-xlsxwriter): its workbook is skipped")
    source = os.path.join(folder, "plain.csv")
    with open(source, "w") as out:
        out.write("name,qty\nfoo,1\nbar,2\n")
    if shutil.which("soffice"):
        made = os.path.join(folder, "lo")
        subprocess.run(["soffice", "--headless", "--convert-to", "xlsx", "--outdir", made, source],
                       capture_output=True, timeout=120, env=libreoffice_environment(folder))
        if os.path.exists(os.path.join(made, "plain.xlsx")):
            books["libreoffice"] = os.path.join(folder, "libreoffice.xlsx")
            shutil.move(os.path.join(made, "plain.xlsx"), books["libreoffice"])
        else:
            fail("LibreOffice made no workbook of a CSV file")
    else:
        notes.append("soffice is not installed (libreoffice-calc): its workbook is skipped")
    if shutil.which("ssconvert"):
        books["gnumeric"] = os.path.join(folder, "gnumeric.xlsx")
        subprocess.run(["ssconvert", source, books["gnumeric"]], capture_output=True, timeout=120)
    else:
        notes.append("ssconvert is not installed (gnumeric): its workbook is skipped")
    return books


def libreoffice_environment(folder):
    environment = dict(os.environ)
    environment["HOME"] = os.path.join(folder, "home")
    return environment


def export(exporter, *arguments, limit=None):
    def bounded():
        if limit is not None:
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return subprocess.run([exporter, "-q", *arguments], capture_output=True, text=True,
                          timeout=120, preexec_fn=bounded)


def cells(path, sheet_name):
    import openpyxl
    book = openpyxl.load_workbook(path)
    return [[cell.value for cell in row] for row in book[sheet_name].iter_rows()]


def check_openpyxl(writer, old, new):
    try:
        import openpyxl
    except ImportError:
        return
    before = openpyxl.load_workbook(old)
    after = openpyxl.load_workbook(new)
    for title in before.sheetnames:
        if cells(old, title) != cells(new, title):
            fail("%s: the old sheet %s reads otherwise" % (writer, title))
    added = [title for title in after.sheetnames if title not in before.sheetnames]
    if not added or added[-1] != "orders":
        fail("%s: the new sheets are %s" % (writer, added))
        return
    rows = cells(new, "orders")
    if rows[0] != ["id", "item", "price", "day"] or [row[:3] for row in rows[1:]] != \
            [list(row[:3]) for row in ROWS]:
        fail("%s: openpyxl reads the new sheet as %s" % (writer, rows))
    if str(rows[1][3])[:10] != "2021-08-31":
        fail("%s: the date reads as %r" % (writer, rows[1][3]))


def check_parts(writer, old, new, schemas, gone=()):
    before = raw_members(old)
    after = raw_members(new)
    for name, member in before.items():
        if name in CHANGED or name in gone:
            continue
        if name not in after:
            fail("%s: the old part %s is gone" % (writer, name))
        elif after[name] != member:
            fail("%s: the old part %s changed" % (writer, name))
    checked = [name for name in after if name in CHANGED or name not in before]
    with zipfile.ZipFile(new) as container, tempfile.TemporaryDirectory() as work:
        for name in checked:
            target = os.path.join(work, name.replace("/", "_"))
            with open(target, "wb") as out:
                out.write(container.read(name).replace(b'<t xml:space="preserve">', b"<t>"))
            schema = "opc-contentTypes.xsd" if name == "[Content_Types].xml" else \
                "opc-relationships.xsd" if name.endswith(".rels") else "sml.xsd"
            command = ["xmllint", "--noout"]
            if os.path.isfile(os.path.join(schemas, "sml.xsd")):
                command += ["--schema", os.path.join(schemas, schema)]
            result = subprocess.run(command + [target], capture_output=True, text=True)
            if result.returncode != 0:
                fail("%s: %s is not valid: %s" % (writer, name, result.stderr[-400:]))


def libreoffice_sheets(folder, book):
    """Every sheet of the workbook as LibreOffice shows it, by the sheet's name."""
    out = os.path.join(folder, "csv-" + os.path.basename(book))
    os.makedirs(out, exist_ok=True)
    result = subprocess.run(["soffice", "--headless", "--convert-to", CSV_FILTER, "--outdir", out,
                             book], capture_output=True, text=True, timeout=180,
                            env=libreoffice_environment(folder))
    stem = os.path.splitext(os.path.basename(book))[0] + "-"
    sheets = {}
    for path in glob.glob(os.path.join(out, "*.csv")):
        with open(path, newline="") as handle:
            sheets[os.path.basename(path)[len(stem):-4]] = list(csv.reader(handle))
    return sheets, result


def check_libreoffice(writer, folder, old, new):
    if not shutil.which("soffice"):
        return
    before, _ = libreoffice_sheets(folder, old)
    after, result = libreoffice_sheets(folder, new)
    for title, rows in before.items():
        if after.get(title) != rows:
            fail("%s: LibreOffice shows the old sheet %s otherwise" % (writer, title))
    expected = [["id", "item", "price", "day"]] + [[str(row[0]), row[1], str(row[2]), row[3]]
                                                    for row in ROWS]
    if after.get("orders") != expected:
        fail("%s: LibreOffice shows the new sheet as %s (%s)" % (
            writer, after.get("orders"), result.stderr[-300:]))


def gnumeric_sheets(folder, book):
    out = os.path.join(folder, "gnumeric-" + os.path.basename(book))
    os.makedirs(out, exist_ok=True)
    result = subprocess.run(["ssconvert", "-S", book, os.path.join(out, "%s.csv")],
                            capture_output=True, text=True, timeout=180)
    sheets = {}
    for path in glob.glob(os.path.join(out, "*.csv")):
        with open(path, newline="") as handle:
            sheets[os.path.basename(path)[:-4]] = list(csv.reader(handle))
    return sheets, set(result.stderr.splitlines())


def check_gnumeric(writer, folder, old, new):
    if not shutil.which("ssconvert"):
        return
    before, old_complaints = gnumeric_sheets(folder, old)
    after, complaints = gnumeric_sheets(folder, new)
    if complaints - old_complaints:
        fail("%s: Gnumeric complains of the new workbook: %s" % (
            writer, sorted(complaints - old_complaints)))
    for title, rows in before.items():
        if after.get(title) != rows:
            fail("%s: Gnumeric shows the old sheet %s otherwise" % (writer, title))
    rows = after.get("orders", [])
    if [row[:3] for row in rows] != [["id", "item", "price"], ["1", "pen", "2.5"],
                                     ["2", "007", "-1.25"]]:
        fail("%s: Gnumeric shows the new sheet as %s" % (writer, rows))


def refused_cases(folder, sound):
    """name: (bytes of a workbook that must be refused, a word of the reason)"""
    cases = {"an OLE compound file": (b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + bytes(1000),
                                      "encrypted")}
    with open(sound, "rb") as handle:
        data = handle.read()
    cases["a damaged zip"] = (data[:200] + bytes(50) + data[250:], "damaged")

    def rewritten(name, change, force_zip64=False):
        target = os.path.join(folder, "refused.xlsx")
        with zipfile.ZipFile(sound) as source, zipfile.ZipFile(target, "w",
                                                               zipfile.ZIP_DEFLATED) as out:
            for info in source.infolist():
                content = source.read(info.filename)
                if info.filename == name:
                    content = change(content)
                with out.open(info.filename, "w", force_zip64=force_zip64) as member:
                    member.write(content)
        with open(target, "rb") as handle:
            return handle.read()

    cases["macro-enabled"] = (rewritten(
        "[Content_Types].xml",
        lambda text: text.replace(b"spreadsheetml.sheet.main+xml",
                                  b"doesnotmatter").replace(
            b"application/vnd.openxmlformats-officedocument.doesnotmatter",
            b"application/vnd.ms-excel.sheet.macroEnabled.main+xml")), "macros")
    cases["strict"] = (rewritten(
        "_rels/.rels", lambda text: text.replace(
            b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
            b"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument")), "strict")
    cases["ZIP64"] = (rewritten("xl/workbook.xml", lambda text: text, True), "ZIP64")
    cases["an entity"] = (rewritten(
        "xl/workbook.xml", lambda text: b'<!DOCTYPE x [<!ENTITY e "e">]>' + text.split(b"?>", 1)[-1]),
        "document type declaration")
    return cases


def main(arguments):
    exporter, schemas = arguments
    folder = tempfile.mkdtemp(prefix="vantrope-add-to-")
    try:
        os.makedirs(os.path.join(folder, "home"))
        database = make_database(folder)
        books = make_workbooks(folder)
        if not books:
            print("SKIPPED: " + "; ".join(notes))
            return SKIPPED
        for writer, old in sorted(books.items()):
            new = os.path.join(folder, writer + "-added.xlsx")
            shutil.copyfile(old, new)
            os.chmod(new, 0o604)  # kept, as -o keeps a replaced file's
            result = export(exporter, "--add-to", new, database)
            if result.returncode != 0:
                fail("%s: exit %d: %s" % (writer, result.returncode, result.stderr))
                continue
            if os.stat(new).st_mode & 0o777 != 0o604:
                fail("%s: the workbook's mode became %o" % (writer, os.stat(new).st_mode & 0o777))
            check_parts(writer, old, new, schemas)
            check_openpyxl(writer, old, new)
            check_libreoffice(writer, folder, old, new)
            check_gnumeric(writer, folder, old, new)

        if "openpyxl" in books:
            # The replaced sheet keeps its place and name; the defined name that points at it
            # and the formula beside it stay.
            added = os.path.join(folder, "openpyxl-added.xlsx")
            replaced = os.path.join(folder, "openpyxl-replaced.xlsx")
            shutil.copyfile(added, replaced)
            result = export(exporter, "-t", "Data", "--add-to", replaced, "--replace-sheet",
                            "Data", database)
            if result.returncode != 0:
                fail("replace: exit %d: %s" % (result.returncode, result.stderr))
            else:
                import openpyxl
                book = openpyxl.load_workbook(replaced)
                if book.sheetnames != openpyxl.load_workbook(added).sheetnames:
                    fail("replace: the sheets are %s" % book.sheetnames)
                if cells(replaced, "Data") != [["x"], [5]]:
                    fail("replace: the sheet holds %s" % cells(replaced, "Data"))
                if "Total" not in book.defined_names:
                    fail("replace: the defined name Total is gone")
                check_parts("replace", added, replaced, schemas, gone={"xl/worksheets/sheet1.xml"})
                if shutil.which("soffice"):
                    shown, result = libreoffice_sheets(folder, replaced)
                    if shown.get("Data") != [["x"], ["5"]]:
                        fail("replace: LibreOffice shows %s (%s)" % (shown, result.stderr[-300:]))

        sound = next(iter(sorted(books.values())))
        for case, (data, reason) in sorted(refused_cases(folder, sound).items()):
            target = os.path.join(folder, "refused.xlsx")
            with open(target, "wb") as out:
                out.write(data)
            result = export(exporter, "--add-to", target, database)
            with open(target, "rb") as handle:
                left = handle.read()
            if result.returncode != 2 or reason not in result.stderr or left != data:
                fail("%s: exit %d, %r, the file %s" % (case, result.returncode, result.stderr,
                                                        "kept" if left == data else "changed"))

        # A write that the file size limit stops: the old file stays whole, no partial file.
        target = os.path.join(folder, "limited.xlsx")
        shutil.copyfile(sound, target)
        listing = sorted(os.listdir(folder))
        result = export(exporter, "--add-to", target, database,
                        limit=os.path.getsize(sound) // 2)
        with open(target, "rb") as handle, open(sound, "rb") as original:
            whole = handle.read() == original.read()
        if result.returncode != 3 or not whole or sorted(os.listdir(folder)) != listing:
            fail("a failed write: exit %d, %r, the old file %s" % (
                result.returncode, result.stderr, "whole" if whole else "changed"))
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    for note in notes:
        print("SKIPPED in part: " + note)
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
