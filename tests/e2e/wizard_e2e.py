#!/usr/bin/python3
"""Drives the real wizard as a person would, on a virtual X display, with xdotool.

    wizard_e2e.py PROGRAM SOURCE_DIR

Types a database path into the connection page, presses "Next >", "Select All" and "Finish",
and checks the workbook that the spreadsheet program (a stub that keeps a copy) receives.
Exits 77 (skipped) when Xvfb or xdotool is missing.
"""
import hashlib
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

SKIPPED = 77

# Places in the pages' client areas, in pixels (see the layouts of Form1 and Form2).
TEXT1 = (8 + 88 + 180, 8 + 20 + 11)
NEXT = (8 + 260, 142 + 13)
SELECT_ALL = (8 + 128, 8 + 13)
FINISH = (272 + 128, 245 + 13)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, check, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.1)
    fail("timed out waiting for " + what)


class Display:
    def __init__(self):
        read_end, write_end = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-dpi", "96",
             "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            fail("Xvfb did not start")
        self.name = ":" + number

    def xdotool(self, *arguments, check=True):
        result = subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=self.name),
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            fail("xdotool %s: %s" % (" ".join(arguments), result.stderr.strip()))
        return result.stdout.split()

    def visible_windows(self, name):
        return self.xdotool("search", "--onlyvisible", "--name", name, check=False)

    def click(self, window, place):
        self.xdotool("mousemove", "--window", window, str(place[0]), str(place[1]))
        time.sleep(0.2)
        self.xdotool("click", "1")
        time.sleep(0.3)

    def close(self):
        self.server.terminate()
        self.server.wait()


def database_state(path):
    """The bytes and times of a database and its journal files, and which siblings exist.

    A -shm file that exists may change inside (readers keep their marks there)."""
    state = {}
    for suffix in ("", "-journal", "-wal", "-shm"):
        name = path + suffix
        if not os.path.exists(name):
            continue
        if suffix == "-shm":
            state[suffix] = "exists"
            continue
        with open(name, "rb") as file:
            digest = hashlib.sha256(file.read()).hexdigest()
        state[suffix] = (digest, os.stat(name).st_mtime_ns)
    return state


def archive_workbook(path, book, archive):
    """Keeps a copy of the workbook and what openpyxl read, for the later LibreOffice check."""
    if not archive:
        return
    os.makedirs(archive, exist_ok=True)
    base = os.path.join(archive, "E2eWizard-%d-1" % os.getpid())
    shutil.copyfile(path, base + ".xlsx")
    with open(base + ".json", "w", encoding="utf-8") as file:
        json.dump({"mode": "full", "source": path, "book": book}, file, ensure_ascii=False)


def stored_path(config):
    path = os.path.join(config, "Quintrel.conf")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as file:
        for line in file:
            if line.startswith("SQLiteDatabase="):
                return line.rstrip("\n").split("=", 1)[1]
    return None


def main(program, source):
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: the end-to-end test needs %s (scripts/install-deps.sh test installs it)"
              % " and ".join(missing))
        return SKIPPED

    work = tempfile.mkdtemp(prefix="vantrope-e2e-")
    config, cache, received = (os.path.join(work, name) for name in ("config", "cache", "received"))
    for folder in (config, cache, received):
        os.mkdir(folder)
    database = os.path.join(work, "shop.db")
    with sqlite3.connect(database) as connection:
        connection.executescript(
            "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);"
            "INSERT INTO customers VALUES (1, 'Ada'), (2, 'Brian');"
            "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER, total REAL);"
            "INSERT INTO orders VALUES (10, 1, 12.5);")
    connection.close()
    before = database_state(database)

    display = Display()
    stub = os.path.join(source, "tests", "pages", "spreadsheet_stub.sh")
    environment = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb",
                       XDG_CONFIG_HOME=config, XDG_CACHE_HOME=cache,
                       VANTROPE_SPREADSHEET_APP="/bin/sh %s %s" % (stub, received))
    wizard = subprocess.Popen([program], env=environment, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE)
    try:
        form1 = wait_for("the connection page", lambda: display.visible_windows("^Vantrope$"))[0]
        time.sleep(0.5)

        display.click(form1, TEXT1)
        display.xdotool("type", "--delay", "20", database)
        # Written as typed, keystroke by keystroke.
        wait_for("the typed path in the settings", lambda: stored_path(config) == database, 5)

        display.click(form1, NEXT)
        form2 = wait_for("the table page",
                         lambda: [w for w in display.visible_windows("^Vantrope$") if w != form1])[0]
        if form1 in display.visible_windows("^Vantrope$"):
            fail("the connection page is still shown")
        display.click(form2, SELECT_ALL)
        display.click(form2, FINISH)

        books = wait_for("the workbook", lambda: [name for name in os.listdir(received)
                                                  if name.endswith(".xlsx")], 30)
        reader = subprocess.run(
            ["/usr/bin/python3", os.path.join(source, "tests", "support", "read_workbook.py"),
             os.path.join(received, books[0])], capture_output=True, text=True, check=True)
        book = json.loads(reader.stdout)
        archive_workbook(os.path.join(received, books[0]), book,
                         os.environ.get("VANTROPE_WORKBOOK_ARCHIVE"))
        names = [sheet["name"] for sheet in book["sheets"]]
        if names != ["orders", "customers"]:
            fail("sheets %r" % names)
        if book["sheets"][0]["rows"] != [["id", "customer", "total"], [10, 1, 12.5]]:
            fail("orders %r" % book["sheets"][0]["rows"])
        if book["sheets"][1]["rows"] != [["id", "name"], [1, "Ada"], [2, "Brian"]]:
            fail("customers %r" % book["sheets"][1]["rows"])

        # "Done." waits for its OK; the program is still there.
        done = wait_for("the Done. box", lambda: [w for w in display.visible_windows("^Vantrope$")
                                                  if w not in (form1, form2)])[0]
        display.xdotool("mousemove", "--window", done, "10", "10")
        display.xdotool("key", "Return")
        wait_for("the box to close", lambda: done not in display.visible_windows("^Vantrope$"), 5)
        if wizard.poll() is not None:
            fail("the wizard ended early: " + wizard.stderr.read().decode(errors="replace"))
        if database_state(database) != before:
            fail("the database changed: %r -> %r" % (before, database_state(database)))
        print("PASS: typed path stored, tables listed and ticked, workbook received and read back, "
              "database unchanged")
        return 0
    finally:
        if wizard.poll() is None:
            wizard.terminate()
        wizard.wait()
        display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
