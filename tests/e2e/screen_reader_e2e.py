#!/usr/bin/python3
"""What a screen reader finds of the table page over the real accessibility bus (AT-SPI), as
Orca does, on a virtual X display:

- every table is a check box: an unticked one is not checked, a ticked one is;
- Space on the current table, a double click on a table, "Deselect All" and "Select All", and the
  entry's own action each tick or clear it, and each change is told as a state change;
- the progress bar is read-only and offers no action;
- both pages list their controls in the tab order;
- after "< Back" the hidden page's tables are neither showing nor visible, and have no place;
- in another of the wizard's languages, the names it reads are that language's.

    screen_reader_e2e.py PROGRAM SOURCE_DIR [LANGUAGE]

It runs itself again inside a private session bus (dbus-run-session) with its own accessibility
bus (at-spi-bus-launcher). Exits 77 (skipped) when one of those, Xvfb, xdotool or pyatspi is
missing.
"""
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

from xdisplay import Display, fail

SKIPPED = 77
BUS_LAUNCHERS = ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher")
TAB_ORDER = ["Back", "Finish", "Select All", "Deselect All", "Tables", "Export progress"]
# The connection page: the frame, its label and the controls in it in the tab order, "Next".
FORM1_ORDER = ["SQLite File", "Next"]
FRAME_ORDER = [" Database:", "Database file", "Browse", "Test Connection", "Help",
               "Load Sample/Example Database"]
# The names above as a screen reader reads them in each of the wizard's languages (LANGUAGE).
TRANSLATED = {
    "de": ["Zurück", "Fertig stellen", "Alle auswählen", "Alle abwählen", "Tabellen",
           "Exportfortschritt", "SQLite-Datei", "Weiter", " Datei:", "Datenbankdatei",
           "Durchsuchen", "Verbindung testen", "Hilfe", "Beispieldatenbank laden"],
    "fr": ["Précédent", "Terminer", "Tout sélectionner", "Tout désélectionner", "Tables",
           "Progression de l'exportation", "Fichier SQLite", "Suivant", " Fichier\u00a0:",
           "Fichier de base de données", "Parcourir", "Tester la connexion", "Aide",
           "Charger la base d'exemple"],
    "es": ["Atrás", "Finalizar", "Seleccionar todo", "Deseleccionar todo", "Tablas",
           "Progreso de la exportación", "Archivo SQLite", "Siguiente", " Archivo:",
           "Archivo de base de datos", "Examinar", "Probar la conexión", "Ayuda",
           "Cargar base de ejemplo"],
    "pt_BR": ["Voltar", "Concluir", "Selecionar tudo", "Desmarcar tudo", "Tabelas",
              "Progresso da exportação", "Arquivo SQLite", "Avançar", " Arquivo:",
              "Arquivo de banco de dados", "Procurar", "Testar conexão", "Ajuda",
              "Carregar banco de exemplo"],
    "zh_CN": ["上一步", "完成", "全选", "取消全选", "表", "导出进度", "SQLite 文件", "下一步",
              " 数据库：", "数据库文件", "浏览", "测试连接", "帮助", "加载示例数据库"],
}
SPOKEN = {}  # English name -> the name read in the language of the run; empty for English


def spoken(name):
    return SPOKEN.get(name, name)


def speak(language):
    if language:
        SPOKEN.update(zip(TAB_ORDER + FORM1_ORDER + FRAME_ORDER, TRANSLATED[language]))


def skip(message):
    print("SKIPPED: " + message + " (scripts/install-deps.sh test installs it)")
    sys.exit(SKIPPED)


class Reader:
    """The screen reader's side: the program's tree and the events it sends."""

    def __init__(self):
        import pyatspi
        from gi.repository import GLib
        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self.checked_events = []
        pyatspi.Registry.registerEventListener(self.on_checked, "object:state-changed:checked")

    def on_checked(self, event):
        self.checked_events.append((event.source.name, event.detail1))

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while self.context.pending():
                self.context.iteration(False)
            time.sleep(0.02)

    def wait_for(self, what, check, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.pump(0.1)
            result = check()
            if result:
                return result
        fail("timed out waiting for " + what)

    def page(self, holding="Tables"):
        """The program's dialog that holds a control of that name."""
        holding = spoken(holding)
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is None or app.name != "vantrope":
                continue
            for j in range(app.childCount):
                window = app.getChildAtIndex(j)
                if window is not None and holding in names(window):
                    return window
        return None

    def states(self, accessible):
        accessible.clearCache()
        return {self.pyatspi.stateToString(s) for s in accessible.getState().getStates()}

    def take_events(self):
        self.pump(0.5)
        events, self.checked_events = self.checked_events, []
        return events


def names(accessible):
    return [accessible.getChildAtIndex(i).name for i in range(accessible.childCount)]


def child(accessible, name):
    name = spoken(name)
    for i in range(accessible.childCount):
        found = accessible.getChildAtIndex(i)
        if found.name == name:
            return found
    fail("no %r among %r" % (name, names(accessible)))


def actions(accessible):
    try:
        action = accessible.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def centre(reader, accessible):
    x, y, width, height = place(reader, accessible) or fail("%s has no place" % accessible.name)
    return x + width // 2, y + height // 2


def place(reader, accessible):
    """Where the accessible is on the screen; None for no place, or no size."""
    try:
        extents = accessible.queryComponent().getExtents(reader.pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return None
    if extents.width <= 0 or extents.height <= 0:
        return None
    return extents.x, extents.y, extents.width, extents.height


def expect_events(reader, what, wanted):
    got = reader.take_events()
    if got != wanted:
        fail("%s told %r, not %r" % (what, got, wanted))


def expect_ticks(reader, tables, wanted):
    ticks = {name: "checked" in reader.states(child(tables, name)) for name in wanted}
    if ticks != wanted:
        fail("ticks %r, not %r" % (ticks, wanted))


def check_table_page(reader, display, page):
    tab_order = [spoken(name) for name in TAB_ORDER]
    if names(page) != tab_order:
        fail("the page lists %r, not the tab order %r" % (names(page), tab_order))
    bar = child(page, "Export progress")
    if "read only" not in reader.states(bar) or actions(bar):
        fail("the bar offers %r with states %r" % (actions(bar), sorted(reader.states(bar))))

    tables = child(page, "Tables")
    if names(tables) != ["customers", "orders"]:
        fail("tables %r" % names(tables))
    for name in ("customers", "orders"):
        entry = child(tables, name)
        if entry.getRoleName() != "check box" or "checked" in reader.states(entry):
            fail("%s is a %s with %r" % (name, entry.getRoleName(), sorted(reader.states(entry))))
        if actions(entry) != ["Toggle"]:
            fail("%s offers %r" % (name, actions(entry)))

    # Space on the current table, made current by a click on its name (which leaves the tick).
    display.xdotool("mousemove", *map(str, centre(reader, child(tables, "customers"))))
    display.xdotool("click", "1")
    reader.wait_for("the click to make customers current",
                    lambda: "focused" in reader.states(child(tables, "customers")))
    expect_events(reader, "a click on a name", [])
    display.xdotool("key", "space")
    reader.wait_for("Space to tick customers", lambda: reader.checked_events)
    expect_events(reader, "Space", [("customers", 1)])
    expect_ticks(reader, tables, {"customers": True, "orders": False})

    display.xdotool("mousemove", *map(str, centre(reader, child(tables, "orders"))))
    display.xdotool("click", "--repeat", "2", "--delay", "80", "1")
    reader.wait_for("a double click to tick orders", lambda: reader.checked_events)
    expect_events(reader, "a double click", [("orders", 1)])

    child(page, "Deselect All").queryAction().doAction(0)
    reader.wait_for("Deselect All", lambda: len(reader.checked_events) >= 2)
    expect_events(reader, "Deselect All", [("customers", 0), ("orders", 0)])
    child(page, "Select All").queryAction().doAction(0)
    reader.wait_for("Select All", lambda: len(reader.checked_events) >= 2)
    expect_events(reader, "Select All", [("customers", 1), ("orders", 1)])

    orders = child(tables, "orders")
    orders.queryAction().doAction(actions(orders).index("Toggle"))
    reader.wait_for("the entry's action", lambda: reader.checked_events)
    expect_events(reader, "the entry's action", [("orders", 0)])
    expect_ticks(reader, tables, {"customers": True, "orders": False})
    return tables


def check_hidden_page(reader, page, tables):
    child(page, "Back").queryAction().doAction(0)
    reader.wait_for("the page to hide", lambda: "showing" not in reader.states(page))
    for name in ("customers", "orders"):
        entry = child(tables, name)
        states = reader.states(entry)
        if states & {"showing", "visible"} or place(reader, entry):
            fail("%s of the hidden page: %r at %r" % (name, sorted(states), place(reader, entry)))
    form1 = reader.wait_for("the connection page", lambda: reader.page("Next"))
    if (names(form1) != [spoken(name) for name in FORM1_ORDER] or
            names(child(form1, "SQLite File")) != [spoken(name) for name in FRAME_ORDER]):
        fail("the connection page lists %r and %r, not the tab order" % (
            names(form1), names(child(form1, "SQLite File"))))


def on_bus(program, work, language):
    """Inside the private session bus."""
    speak(language)
    launcher = next(path for path in BUS_LAUNCHERS if os.path.exists(path))
    bus = subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    display = Display()
    wizard = None
    try:
        reader = Reader()
        database = os.path.join(work, "shop.db")
        with sqlite3.connect(database) as connection:
            connection.executescript("CREATE TABLE customers(id); CREATE TABLE orders(id);")
        connection.close()
        environment = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb",
                           QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1",
                           XDG_CONFIG_HOME=os.path.join(work, "config"),
                           XDG_CACHE_HOME=os.path.join(work, "cache"),
                           VANTROPE_SPREADSHEET_APP="/bin/true")
        if language:  # as a desktop in that language starts it
            environment.pop("LC_ALL", None)
            environment["LANGUAGE"] = language
        wizard = subprocess.Popen([program, database], env=environment,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        page = reader.wait_for("the table page on the bus", reader.page, 30)
        reader.pump(0.5)
        tables = check_table_page(reader, display, page)
        check_hidden_page(reader, page, tables)
        print(("PASS (%s): " % language if language else "PASS: ") + "tables are check boxes with their ticks, Space, double click, Select All, "
              "Deselect All and the entry's action tell each change, the bar is read-only, both "
              "pages list their controls in the tab order, a hidden page's tables are not showing")
        return 0
    finally:
        if wizard is not None:
            wizard.terminate()
            wizard.wait()
        display.close()
        bus.terminate()
        bus.wait()


def main(arguments):
    if arguments[0] == "--on-bus":
        return on_bus(arguments[1], arguments[2], arguments[3])
    program, _source = arguments[:2]
    language = arguments[2] if len(arguments) > 2 else ""
    for tool in ("Xvfb", "xdotool", "dbus-run-session"):
        if shutil.which(tool) is None:
            skip("the screen-reader test needs %s" % tool)
    if not any(os.path.exists(path) for path in BUS_LAUNCHERS):
        skip("the screen-reader test needs at-spi-bus-launcher (at-spi2-core)")
    if subprocess.run(["/usr/bin/python3", "-c", "import pyatspi"],
                      capture_output=True).returncode != 0:
        skip("the screen-reader test needs pyatspi (python3-pyatspi)")
    work = tempfile.mkdtemp(prefix="vantrope-a11y-")
    try:
        result = subprocess.run(["dbus-run-session", "--", "/usr/bin/python3",
                                 os.path.abspath(__file__), "--on-bus", program, work, language],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                timeout=150)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.stdout.write(result.stdout)
    if result.returncode not in (0, SKIPPED):
        sys.stderr.write(result.stderr)
    if result.returncode != 0 and "PASS" not in result.stdout and "FAIL" not in result.stdout:
        print("FAIL: no answer from the bus: exit %d" % result.returncode)
        return 1
    return result.returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
