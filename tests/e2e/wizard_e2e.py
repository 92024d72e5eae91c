#!/usr/bin/python3
"""Drives the real wizard as a person would, on a virtual X display, with xdotool.

    wizard_e2e.py PROGRAM SOURCE_DIR [DRAG_SOURCE]

Six runs of the program:
- typed: types a database path into the connection page, presses Enter there ("Next >"),
  Tab and Enter on the table page ("< Back"), Enter again ("Next >"), clicks "Select All" and
  presses Enter ("Finish");
- named: starts the program with the database on its command line, which goes straight to the
  tables, and clicks "Select All" and "Finish";
- locked: the database named is locked by another program before "Finish"; the run reports
  that once, in one error box, then says "Done.";
- notadb: the file named is no database; the connection page says so in one box;
- browsed: from the keyboard alone, Tab to "...", Enter, the database's name typed into the
  file dialog and Enter, then Enter once more goes on to the tables ("Next >");
- dropped: a file dragged from another program (DRAG_SOURCE) and dropped on "Next >" goes into
  the path box, and the page stays.
The first two check the workbook that the spreadsheet program (a stub that keeps a copy)
receives.
Exits 77 (skipped) when Xvfb or xdotool is missing; without DRAG_SOURCE the drop is left out.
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

import xdisplay
from xdisplay import fail, wait_for

SKIPPED = 77

# Places in the pages' client areas, in pixels (see the layouts of Form1 and Form2).
TEXT1 = (8 + 88 + 180, 8 + 20 + 11)
NEXT = (8 + 260, 142 + 13)
SELECT_ALL = (8 + 128, 8 + 13)
FINISH = (272 + 128, 245 + 13)
FORM1_SIZE = (536, 177)
FORM2_SIZE = (536, 314)


class Display(xdisplay.Display):
    def size(self, window):
        shape = self.xdotool("getwindowgeometry", "--shell", window, check=False)
        values = dict(item.split("=", 1) for item in shape if "=" in item)
        return int(values.get("WIDTH", 0)), int(values.get("HEIGHT", 0))

    def page(self, size):
        """The visible wizard page of that client size, if any."""
        for window in self.visible_windows("^Vantrope$"):
            if self.size(window) == size:
                return window
        return None

    def key(self, window, name):
        """A key pressed over the window: without a window manager the keyboard goes to the
        window under the pointer."""
        self.xdotool("mousemove", "--window", window, "10", "10")
        time.sleep(0.2)
        self.xdotool("key", name)
        time.sleep(0.3)

    def click(self, window, place):
        self.xdotool("mousemove", "--window", window, str(place[0]), str(place[1]))
        time.sleep(0.2)
        self.xdotool("click", "1")
        time.sleep(0.3)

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


class Wizard:
    """One run of the program, with its own settings, cache and received workbooks."""

    def __init__(self, display, program, source, work, name, arguments=()):
        self.display = display
        self.folder = os.path.join(work, name)
        self.config, cache, self.received = (os.path.join(self.folder, part)
                                             for part in ("config", "cache", "received"))
        for folder in (self.config, cache, self.received):
            os.makedirs(folder)
        stub = os.path.join(source, "tests", "pages", "spreadsheet_stub.sh")
        environment = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb",
                           XDG_CONFIG_HOME=self.config, XDG_CACHE_HOME=cache,
                           VANTROPE_SPREADSHEET_APP="/bin/sh %s %s" % (stub, self.received))
        self.process = subprocess.Popen([program, *arguments], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def boxes(self, title, pages):
        return [w for w in self.display.visible_windows("^%s$" % title) if w not in pages]

    def workbook(self, source):
        books = wait_for("the workbook", lambda: [name for name in os.listdir(self.received)
                                                  if name.endswith(".xlsx")], 30)
        reader = subprocess.run(
            ["/usr/bin/python3", os.path.join(source, "tests", "support", "read_workbook.py"),
             os.path.join(self.received, books[0])], capture_output=True, text=True, check=True)
        book = json.loads(reader.stdout)
        archive_workbook(os.path.join(self.received, books[0]), book,
                         os.environ.get("VANTROPE_WORKBOOK_ARCHIVE"))
        return book

    def dismiss_done(self, pages):
        """ "Done." waits for its OK; the program is still there."""
        done = wait_for("the Done. box", lambda: self.boxes("Vantrope", pages))[0]
        self.display.key(done, "Return")
        wait_for("the box to close",
                 lambda: done not in self.display.visible_windows("^Vantrope$"), 5)
        if self.process.poll() is not None:
            fail("the wizard ended early: " + self.process.stderr.read().decode(errors="replace"))

    def end(self):
        if self.process.poll() is None:
            self.process.terminate()
        self.process.wait()


def check_shop_workbook(book):
    names = [sheet["name"] for sheet in book["sheets"]]
    if names != ["orders", "customers"]:
        fail("sheets %r" % names)
    if book["sheets"][0]["rows"] != [["id", "customer", "total"], [10, 1, 12.5]]:
        fail("orders %r" % book["sheets"][0]["rows"])
    if book["sheets"][1]["rows"] != [["id", "name"], [1, "Ada"], [2, "Brian"]]:
        fail("customers %r" % book["sheets"][1]["rows"])


def make_shop(path):
    with sqlite3.connect(path) as connection:
        connection.executescript(
            "CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);"
            "INSERT INTO customers VALUES (1, 'Ada'), (2, 'Brian');"
            "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER, total REAL);"
            "INSERT INTO orders VALUES (10, 1, 12.5);")
    connection.close()


def typed_path(display, program, source, work, database):
    """The path typed into the box, Enter for "Next >", "Select All", Enter for "Finish"."""
    wizard = Wizard(display, program, source, work, "typed")
    try:
        form1 = wait_for("the connection page", lambda: display.page(FORM1_SIZE))
        time.sleep(0.5)
        display.click(form1, TEXT1)
        display.xdotool("type", "--delay", "20", database)
        # Written as typed, keystroke by keystroke.
        wait_for("the typed path in the settings",
                 lambda: stored_path(wizard.config) == database, 5)
        display.xdotool("key", "Return")  # the pointer is still over the path box
        form2 = wait_for("the table page", lambda: display.page(FORM2_SIZE))
        if display.page(FORM1_SIZE):
            fail("the connection page is still shown")
        # The page opens on the list; Tab moves the focus to "< Back", which Enter presses,
        # and the page opens again on the list.
        display.xdotool("key", "Tab", "Return")
        wait_for("the connection page again", lambda: display.page(FORM1_SIZE))
        display.xdotool("key", "Return")  # the focus is back in the path box: "Next >"
        form2 = wait_for("the table page again", lambda: display.page(FORM2_SIZE))
        display.click(form2, SELECT_ALL)
        display.xdotool("key", "Return")  # a click leaves the focus on the list: "Finish"
        check_shop_workbook(wizard.workbook(source))
        wizard.dismiss_done([form1, form2])
    finally:
        wizard.end()


def named_path(display, program, source, work, database):
    """`vantrope DATABASE` goes straight to the tables and remembers the path."""
    wizard = Wizard(display, program, source, work, "named", [database])
    try:
        form2 = wait_for("the table page", lambda: display.page(FORM2_SIZE))
        if display.page(FORM1_SIZE):
            fail("the connection page is shown")
        if stored_path(wizard.config) != database:
            fail("the named path is not remembered: %r" % stored_path(wizard.config))
        time.sleep(0.5)
        display.click(form2, SELECT_ALL)
        display.click(form2, FINISH)
        check_shop_workbook(wizard.workbook(source))
        wizard.dismiss_done([form2])
    finally:
        wizard.end()


def locked_database(display, program, source, work, database):
    """Another program holds the database locked when "Finish" is pressed: one error box."""
    wizard = Wizard(display, program, source, work, "locked", [database])
    holder = sqlite3.connect(database, isolation_level=None)
    try:
        form2 = wait_for("the table page", lambda: display.page(FORM2_SIZE))
        time.sleep(0.5)
        holder.execute("BEGIN EXCLUSIVE")
        display.click(form2, SELECT_ALL)
        display.key(form2, "Return")
        reports = 0
        while True:
            box = wait_for("an error box or Done.",
                           lambda: wizard.boxes("Application Error", [form2])
                           or wizard.boxes("Vantrope", [form2]))[0]
            if box in wizard.boxes("Vantrope", [form2]):
                break  # "Done."
            reports += 1
            if reports > 10:
                fail("more than ten error boxes for one locked database")
            display.key(box, "Return")
            wait_for("the error box to close",
                     lambda: box not in display.visible_windows("^Application Error$"), 5)
        holder.execute("ROLLBACK")
        if reports != 1:
            fail("a locked database gave %d error boxes" % reports)
        wizard.dismiss_done([form2])
    finally:
        holder.close()
        wizard.end()


def not_a_database(display, program, source, work):
    """`vantrope notes.db` on a file that is no database: the connection page, and one box
    over it that says why."""
    path = os.path.join(work, "notes.db")
    with open(path, "w", encoding="utf-8") as file:
        file.write("just some text, no database\n")
    wizard = Wizard(display, program, source, work, "notadb", [path])
    try:
        form1 = wait_for("the connection page", lambda: display.page(FORM1_SIZE))
        box = wait_for("the Could not connect. box", lambda: wizard.boxes("Vantrope", [form1]))[0]
        display.key(box, "Return")
        wait_for("the box to close",
                 lambda: box not in display.visible_windows("^Vantrope$"), 5)
        time.sleep(1)
        if wizard.boxes("Vantrope", [form1]):
            fail("a database that does not open gave more than one box")
        if display.page(FORM2_SIZE) or not display.page(FORM1_SIZE):
            fail("the connection page is not the one shown")
    finally:
        wizard.end()


def browsed_path(display, program, source, work, database):
    """Tab to "...", Enter, the name typed into the dialog, Enter; then Enter is "Next >"."""
    wizard = Wizard(display, program, source, work, "browsed")
    try:
        form1 = wait_for("the connection page", lambda: display.page(FORM1_SIZE))
        time.sleep(0.5)
        display.click(form1, TEXT1)
        display.xdotool("key", "Tab", "Return")
        dialog = wait_for("the file dialog",
                          lambda: display.visible_windows("^Select SQLite Database$"))[0]
        time.sleep(0.5)
        display.xdotool("type", "--delay", "20", database)
        display.key(dialog, "Return")
        wait_for("the dialog to close",
                 lambda: not display.visible_windows("^Select SQLite Database$"), 5)
        wait_for("the chosen path in the settings",
                 lambda: stored_path(wizard.config) == database, 5)
        display.key(form1, "Return")
        try:
            wait_for("the table page after Enter", lambda: display.page(FORM2_SIZE), 5)
        except SystemExit:
            if display.visible_windows("^Select SQLite Database$"):
                fail("Enter after choosing a file opened the file dialog again")
            raise
    finally:
        wizard.end()


def dropped_file(display, program, source, work, database, drag_source):
    """A file dragged from another program onto "Next >" goes into the path box."""
    wizard = Wizard(display, program, source, work, "dropped")
    dragger = subprocess.Popen([drag_source, database], env=dict(os.environ, DISPLAY=display.name,
                                                                 QT_QPA_PLATFORM="xcb"),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        form1 = wait_for("the connection page", lambda: display.page(FORM1_SIZE))
        origin = wait_for("the drag source", lambda: display.visible_windows("^drag source$"))[0]
        time.sleep(0.5)
        display.xdotool("mousemove", "--window", origin, "40", "40")
        time.sleep(0.2)
        display.xdotool("mousedown", "1")
        time.sleep(0.2)
        for step in range(5):  # the pointer comes onto the button, as a hand brings it
            display.xdotool("mousemove", "--window", form1, str(NEXT[0] - 4 + step), str(NEXT[1]))
            time.sleep(0.15)
        display.xdotool("mouseup", "1")
        if dragger.stdout.readline().strip() != "copied":
            fail("the file dropped on Next > was refused")
        wait_for("the dropped path in the settings",
                 lambda: stored_path(wizard.config) == database, 5)
        if display.page(FORM2_SIZE):
            fail("a drop on Next > went on to the tables")
    finally:
        dragger.terminate()
        dragger.wait()
        wizard.end()


def main(program, source, drag_source=None):
    missing = [tool for tool in ("Xvfb", "xdotool") if shutil.which(tool) is None]
    if missing:
        print("SKIPPED: the end-to-end test needs %s (scripts/install-deps.sh test installs it)"
              % " and ".join(missing))
        return SKIPPED

    work = tempfile.mkdtemp(prefix="vantrope-e2e-")
    database = os.path.join(work, "shop.db")
    make_shop(database)
    before = database_state(database)
    display = Display()
    try:
        typed_path(display, program, source, work, database)
        named_path(display, program, source, work, database)
        if database_state(database) != before:
            fail("the database changed: %r -> %r" % (before, database_state(database)))
        locked = os.path.join(work, "locked.db")
        make_shop(locked)
        locked_database(display, program, source, work, locked)
        not_a_database(display, program, source, work)
        browsed_path(display, program, source, work, database)
        done = []
        if drag_source:
            dropped_file(display, program, source, work, database, drag_source)
            done.append("a file dropped on Next > goes into the path box")
        done += ["typed path stored, Enter for Next >, < Back and Finish",
                "named path straight to the tables", "workbooks received and read back",
                "database unchanged", "a locked database gives one error box",
                "a named file that is no database gives one box over the page",
                "Enter after a file chosen from the keyboard is Next >"]
        print("PASS: " + ", ".join(done))
        return 0
    finally:
        display.close()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
