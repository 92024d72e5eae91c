#!/usr/bin/python3
"""A workbook handed to real Gnumeric, as a user other than root sees it, on a virtual X display
with a window manager (openbox):

- Gnumeric's title says the workbook is an unsaved copy;
- Ctrl+S cannot write into the hidden hand-off folder (the file there is read-only);
- Save As into the user's own folder keeps the work, and the next export leaves it alone (it
  takes the next name, "Vantrope Book2 (unsaved).xlsx").

    gnumeric_e2e.py EXPORTER

Root may write any read-only file, so as root the test runs itself as the user "nobody", in a
home folder of its own. Exits 77 (skipped) when Xvfb, openbox, xdotool or gnumeric is missing,
or when nobody cannot run the exporter (a build tree only root may enter).
"""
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
TITLE = "Vantrope Book1 (unsaved).xlsx - Gnumeric"


def skip(message):
    print("SKIPPED: " + message)
    sys.exit(SKIPPED)


class Desktop(xdisplay.Display):
    """The display with openbox, and Gnumeric's windows on it."""

    def __init__(self):
        super().__init__(window_manager=True)

    def window(self, title):
        pattern = "^%s$" % title.replace("(", "\\(").replace(")", "\\)").replace(".", "\\.")
        found = self.xdotool("search", "--onlyvisible", "--name", pattern, check=False)
        return found[0] if found else None

    def titles(self):
        return [" ".join(self.xdotool("getwindowname", window, check=False))
                for window in self.gnumeric_windows()]

    def gnumeric_windows(self):
        return self.xdotool("search", "--onlyvisible", "--class", "gnumeric", check=False)

    def keys(self, window, *names):
        self.xdotool("windowactivate", "--sync", window, check=False)
        time.sleep(0.3)
        self.xdotool("key", "--delay", "100", *names)


def gnumerics_on(display):
    """The Gnumeric processes of this user that the exports started on this display."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as file:
                program = os.path.basename(file.read().split(b"\0")[0])
            with open("/proc/%s/environ" % entry, "rb") as file:
                environment = file.read().split(b"\0")
        except OSError:
            continue
        if program == b"gnumeric" and b"DISPLAY=" + display.encode() in environment:
            found.append(int(entry))
    return found


def export(exporter, database, environment):
    """Gnumeric, started detached, keeps the exporter's output open: a file, not a pipe."""
    with tempfile.TemporaryFile() as errors:
        result = subprocess.run([exporter, database], env=environment, stdout=subprocess.DEVNULL,
                                stderr=errors, timeout=60)
        if result.returncode != 0:
            errors.seek(0)
            fail("the export failed: " + errors.read().decode(errors="replace").strip())


def as_user(exporter):
    """The test itself, as a user whom read-only files bind."""
    work = tempfile.mkdtemp(prefix="vantrope-gnumeric-")
    home = os.path.join(work, "home")
    documents = os.path.join(home, "Documents")
    os.makedirs(documents)
    database = os.path.join(work, "shop.db")
    with sqlite3.connect(database) as connection:
        connection.executescript("CREATE TABLE customers(id, name);"
                                 "INSERT INTO customers VALUES (1, 'Ada');")
    connection.close()
    desktop = Desktop()
    environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                   "DISPLAY": desktop.name, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
                   "VANTROPE_SPREADSHEET_APP": "gnumeric --no-splash"}
    cache = os.path.join(home, ".cache", "vantrope")
    handed = os.path.join(cache, "Vantrope Book1 (unsaved).xlsx")
    try:
        export(exporter, database, environment)
        book = wait_for("Gnumeric's window titled %r (%r)" % (TITLE, desktop.titles()),
                        lambda: desktop.window(TITLE), 60)
        time.sleep(2)
        before = open(handed, "rb").read()

        # A change, then Ctrl+S: Gnumeric cannot write into the read-only copy.
        desktop.keys(book, "ctrl+End", "Down", "4", "2", "Return", "ctrl+s")
        time.sleep(2)
        if open(handed, "rb").read() != before or os.stat(handed).st_mode & 0o777 != 0o400:
            fail("Ctrl+S wrote into the hand-off folder")
        for window in desktop.gnumeric_windows():
            if window != book:  # Gnumeric's word that it could not write: closed
                desktop.keys(window, "Escape")
        time.sleep(1)

        # Save As, into the user's own folder.
        kept = os.path.join(documents, "kept.xlsx")
        desktop.keys(book, "ctrl+shift+s")
        dialog = wait_for("the Save As dialog",
                          lambda: desktop.window("Save the current workbook as"))
        time.sleep(1)
        desktop.keys(dialog, "ctrl+a")
        desktop.xdotool("type", "--delay", "20", kept)
        desktop.keys(dialog, "Return")
        wait_for("the workbook saved as " + kept, lambda: os.path.exists(kept), 20)
        wait_for("Gnumeric to finish saving", lambda: desktop.window("kept.xlsx - Gnumeric"))
        saved = open(kept, "rb").read()

        # The next export takes the next name and leaves the saved workbook alone.
        export(exporter, database, environment)
        wait_for("the second copy", lambda: desktop.window(TITLE.replace("Book1", "Book2")), 60)
        if not os.path.exists(kept) or open(kept, "rb").read() != saved:
            fail("the workbook saved in the user's folder changed or went")
        print("PASS: Gnumeric's title says the copy is unsaved, Ctrl+S cannot write into the "
              "hand-off folder, Save As keeps the work where the user keeps files and the next "
              "export leaves it")
        return 0
    finally:
        for pid in gnumerics_on(desktop.name):
            os.kill(pid, 15)
        desktop.close()
        shutil.rmtree(work, ignore_errors=True)


def main(arguments):
    if arguments[0] == "--as-user":
        return as_user(arguments[1])
    exporter = os.path.abspath(arguments[0])
    for tool in ("Xvfb", "openbox", "xdotool", "gnumeric"):
        if shutil.which(tool) is None:
            skip("the Gnumeric test needs %s (scripts/install-deps.sh test installs it)" % tool)
    command = ["/usr/bin/python3", os.path.abspath(__file__), "--as-user", exporter]
    if os.geteuid() == 0:
        # Root ignores a file's read-only mode: the test runs as nobody.
        if subprocess.run(["runuser", "-u", "nobody", "--", "test", "-x", exporter]).returncode:
            skip("nobody cannot run %s: the Gnumeric test runs as nobody, since root may write "
                 "into read-only files" % exporter)
        command = ["runuser", "-u", "nobody", "--"] + command
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            timeout=240, cwd="/")
    sys.stdout.write(result.stdout)
    if result.returncode not in (0, SKIPPED):
        sys.stderr.write(result.stderr[-4000:])
    return result.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
