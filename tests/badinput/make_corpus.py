#!/usr/bin/python3
"""Bad inputs for the data layer's front doors, made afresh for each test run.

  make_corpus.py build FOLDER     writes every input into FOLDER and FOLDER/manifest.json
  make_corpus.py lock DB          holds an exclusive lock on DB (rollback journal, a write
                                  pending) and prints "locked"; lets go when stdin closes
  make_corpus.py writer DB        adds and deletes rows of DB's table ledger in a loop, each
                                  commit keeping sum(amount) = 0 and the ids in pairs; prints
                                  "writing" after its first commit; stops when stdin closes
  make_corpus.py pairwriter DB    adds one row to each of DB's tables a and b per commit, in a
                                  loop, so that both always hold as many rows; prints "writing"
                                  after its first commit; stops when stdin closes
  make_corpus.py halfwrite DB     changes every row of DB's table ledger with a cache too small
                                  to hold the change and ends before the commit, leaving DB
                                  half written and its -journal hot
  make_corpus.py walframes DB N   commits N more rows into DB's table ledger with the
                                  checkpoint off, then ends without closing, so that the rows
                                  stay in DB-wal (and DB-shm stays)
  make_corpus.py walowner DB      holds DB in WAL and exclusive locking mode (so with no -shm)
                                  after committing two rows into its table ledger, as a browser
                                  holds its history; prints "holding"; lets go when stdin closes

Only the standard library; every byte comes from fixed seeds, so a run can be repeated.
"""

import json
import os
import random
import sqlite3
import struct
import sys
import threading
import time
import zlib

PAGE_SIZE = 1024


def connect(path):
    # Autocommit: the transactions below are spelt out.
    return sqlite3.connect(path, isolation_level=None, timeout=30)


def make_db(path, sql, journal_mode="delete"):
    db = connect(path)
    db.execute("PRAGMA page_size = %d" % PAGE_SIZE)
    db.execute("PRAGMA journal_mode = %s" % journal_mode)
    db.executescript(sql)
    db.close()


def write_bytes(path, data):
    with open(path, "wb") as f:
        f.write(data)


def png_bytes():
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    width, height = 4, 3
    raw = b"".join(b"\0" + b"".join(bytes((x * 60, y * 80, 200)) for x in range(width))
                   for y in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


SHOP_SQL = """
CREATE TABLE customers(id INTEGER PRIMARY KEY, name TEXT);
INSERT INTO customers VALUES (1, 'Ada'), (2, 'Brian');
CREATE TABLE orders(id INTEGER PRIMARY KEY, customer INTEGER, total REAL);
INSERT INTO orders VALUES (10, 1, 9.5);
"""
SHOP_TABLES = ["customers", "orders"]


def ledger_sql(rows):
    # Pairs of +x and -x under consecutive ids: every commit of the writer keeps that shape.
    values = []
    for pair in range(rows // 2):
        amount = (pair * 37) % 1000 + 1
        values.append("(%d, %d)" % (2 * pair + 1, amount))
        values.append("(%d, %d)" % (2 * pair + 2, -amount))
    return ("CREATE TABLE ledger(id INTEGER PRIMARY KEY, amount INTEGER NOT NULL);"
            + ("INSERT INTO ledger VALUES %s;" % ", ".join(values) if values else ""))


def varint(data, pos):
    value = 0
    for i in range(9):
        byte = data[pos + i]
        if i == 8:
            return (value << 8) | byte, pos + 9
        value = (value << 7) | (byte & 0x7F)
        if byte < 0x80:
            return value, pos + i + 1
    raise ValueError("bad varint")


def noise_page(path, table):
    """Overwrites the second leaf of the table's b-tree with noise; returns the first rowid
    that can no longer be read (every row of the first leaf still can)."""
    db = connect(path)
    root = db.execute("SELECT rootpage FROM sqlite_master WHERE name = ?", (table,)).fetchone()[0]
    db.close()
    with open(path, "r+b") as f:
        f.seek((root - 1) * PAGE_SIZE)
        page = f.read(PAGE_SIZE)
        if page[0] != 5:
            raise SystemExit("the table's root is not an interior page")
        cells = struct.unpack(">H", page[3:5])[0]
        if cells < 2:
            raise SystemExit("the table spans too few pages")
        first = struct.unpack(">H", page[12:14])[0]
        second = struct.unpack(">H", page[14:16])[0]
        last_key_of_first_leaf, _ = varint(page, first + 4)
        second_leaf = struct.unpack(">I", page[second:second + 4])[0]
        noise = bytearray(random.Random(7).randbytes(PAGE_SIZE))
        noise[0] = 0xA7  # no b-tree page type
        f.seek((second_leaf - 1) * PAGE_SIZE)
        f.write(noise)
    return last_key_of_first_leaf + 1


def utf8_text(hex_bytes):
    return "CAST(x'%s' AS TEXT)" % hex_bytes


def build(folder):
    os.makedirs(folder, exist_ok=True)
    entries = {}

    def add(name, path, what, **extra):
        entry = {"path": os.path.join(folder, path) if path is not None else None, "what": what}
        entry.update(extra)
        entries[name] = entry

    write_bytes(os.path.join(folder, "empty.db"), b"")
    add("empty file", "empty.db", "a file of no bytes")

    write_bytes(os.path.join(folder, "notes.txt"),
                b"CREATE TABLE t(a);\nThis is a text file, not a database.\n")
    add("text file", "notes.txt", "plain text")

    write_bytes(os.path.join(folder, "picture.png"), png_bytes())
    add("image", "picture.png", "a 4 x 3 PNG image")

    os.makedirs(os.path.join(folder, "folder.db"), exist_ok=True)
    add("folder", "folder.db", "a directory with a database's name")

    make_db(os.path.join(folder, ".hidden.db"), SHOP_SQL)
    add("hidden file", ".hidden.db", "a valid database whose name starts with a dot",
        tables=SHOP_TABLES)

    os.symlink(os.path.join(folder, "gone.db"), os.path.join(folder, "dangling.db"))
    add("dangling link", "dangling.db", "a symbolic link to a file that is not there")

    make_db(os.path.join(folder, "new\nline.db"), SHOP_SQL)
    add("newline in name", "new\nline.db", "a valid database whose name holds a line feed",
        tables=SHOP_TABLES)

    make_db(os.path.join(folder, "shop.db"), SHOP_SQL)
    add("shop", "shop.db", "a valid database, for comparison", tables=SHOP_TABLES)
    add("NUL in path", None, "the typed text: shop.db, a NUL, then more",
        typed=os.path.join(folder, "shop.db") + "\0.txt")

    # Longer than SQLite's path limit (512 bytes) but short enough for the file system.
    deep = folder
    while len(deep) < 900:
        deep = os.path.join(deep, "d" * 120)
    os.makedirs(deep, exist_ok=True)
    long_name = os.path.join(deep, "long.db")
    make_db(os.path.join(folder, "long.db"), SHOP_SQL)  # SQLite cannot make it there either
    os.rename(os.path.join(folder, "long.db"), long_name)
    add("path of 1,000 characters", os.path.relpath(long_name, folder),
        "a valid database deeper than SQLite opens", tables=SHOP_TABLES)
    add("path of 5,000 characters", None, "the typed text: longer than the file system takes",
        typed=os.path.join(folder, ("e" * 99 + "/") * 50 + "x.db"))

    big = os.path.join(folder, "truncated.db")
    make_db(big, ledger_sql(400))
    with open(big, "r+b") as f:
        f.truncate(PAGE_SIZE)
    add("truncated after the first page", "truncated.db", "a database of many pages cut to one")

    noisy = os.path.join(folder, "noise.db")
    make_db(noisy, "CREATE TABLE before(a TEXT); INSERT INTO before VALUES ('one'), ('two');"
            + "CREATE TABLE ledger(id INTEGER PRIMARY KEY, note TEXT);"
            + "".join("INSERT INTO ledger VALUES (%d, '%s');" % (i, ("row %d " % i) * 8)
                      for i in range(1, 201))
            + "CREATE TABLE after(b TEXT); INSERT INTO after VALUES ('three');")
    fail_row = noise_page(noisy, "ledger")
    add("noise page", "noise.db", "a leaf page of ledger overwritten with noise",
        tables=["before", "ledger", "after"], failRow=fail_row)

    bad = os.path.join(folder, "badschema.db")
    make_db(bad, "CREATE TABLE t(a); PRAGMA writable_schema = ON;"
            "UPDATE sqlite_master SET sql = 'CREATE TABLE t(a, ' WHERE name = 't';"
            "PRAGMA writable_schema = OFF;")
    add("bad schema", "badschema.db", "a table whose CREATE text in the schema is cut short")

    # Eleven tables, as chinook has: the lock must still be told once, not once a table.
    locked_tables = ["table%d" % i for i in range(1, 12)]
    make_db(os.path.join(folder, "locked.db"),
            "".join("CREATE TABLE %s(id INTEGER, name TEXT); INSERT INTO %s VALUES (1, 'x');"
                    % (name, name) for name in locked_tables))
    add("locked", "locked.db", "a database of eleven tables for the lock holder",
        tables=locked_tables)

    make_db(os.path.join(folder, "brokenview.db"),
            "CREATE TABLE kept(a); INSERT INTO kept VALUES (1);"
            "CREATE TABLE dropped(a); CREATE VIEW orphan AS SELECT a FROM dropped;"
            "DROP TABLE dropped;")
    add("view over a dropped table", "brokenview.db", "a view whose query fails",
        tables=["kept", "orphan"])

    columns = ", ".join("c%d" % i for i in range(1, 2001))
    make_db(os.path.join(folder, "wide.db"),
            "CREATE TABLE wide(%s); INSERT INTO wide VALUES (%s); INSERT INTO wide VALUES (%s);"
            % (columns, ", ".join(str(i) for i in range(1, 2001)),
               ", ".join("'v%d'" % i for i in range(1, 2001))))
    add("2,000 columns", "wide.db", "a table of 2,000 columns and 2 rows", tables=["wide"])

    make_db(os.path.join(folder, "values.db"), """
        CREATE TABLE texts(k TEXT, v TEXT);
        INSERT INTO texts VALUES ('32767', substr(replace(hex(zeroblob(16384)), '00', 'ab'), 1, 32767));
        INSERT INTO texts VALUES ('32768', replace(hex(zeroblob(16384)), '00', 'ab'));
        INSERT INTO texts VALUES ('after', 'still written');
        CREATE TABLE odd(k TEXT, v TEXT);
        INSERT INTO odd VALUES ('controls', %s);
        INSERT INTO odd VALUES ('nuls', %s);
        INSERT INTO odd VALUES ('lone surrogate', %s);
        INSERT INTO odd VALUES ('invalid utf-8', %s);
        INSERT INTO odd VALUES ('cut sequence', %s);
        CREATE TABLE numbers(k TEXT, v);
        INSERT INTO numbers VALUES ('max int', 9223372036854775807);
        INSERT INTO numbers VALUES ('min int', -9223372036854775808);
        INSERT INTO numbers VALUES ('max real', 1.7976931348623157e308);
        INSERT INTO numbers VALUES ('min normal', 2.2250738585072014e-308);
        INSERT INTO numbers VALUES ('denormal', 4.9406564584124654e-324);
        INSERT INTO numbers VALUES ('+inf', 1e999);
        INSERT INTO numbers VALUES ('-inf', -1e999);
        INSERT INTO numbers VALUES ('-0', -0.0);
    """ % (utf8_text("".join("%02x" % c for c in range(1, 32)) + "7f"),
           utf8_text("61006200630000"),
           utf8_text("61eda080edb08062"),
           utf8_text("61ff62fe63c08064"),
           utf8_text("61e282")))
    add("long and odd values", "values.db", "texts at the cell limit, odd bytes, extreme numbers",
        tables=["texts", "odd", "numbers"])

    for mode in ("delete", "wal"):
        make_db(os.path.join(folder, "written-%s.db" % mode), ledger_sql(200), mode)
        add("written to in %s mode" % mode, "written-%s.db" % mode,
            "a ledger for the writer", tables=["ledger"])

    for mode in ("delete", "wal"):
        make_db(os.path.join(folder, "pairs-%s.db" % mode), """
            CREATE TABLE a(id INTEGER PRIMARY KEY, note TEXT);
            CREATE TABLE b(id INTEGER PRIMARY KEY, note TEXT);
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
            INSERT INTO a SELECT i, printf('a%05d', i) FROM n;
            INSERT INTO b SELECT id, 'b' || substr(note, 2) FROM a;
        """, mode)
        add("two tables written to in %s mode" % mode, "pairs-%s.db" % mode,
            "two tables of equal length for the pair writer", tables=["a", "b"])

    hot = os.path.join(folder, "hotjournal.db")
    make_db(hot, ledger_sql(2000))
    run_child(["halfwrite", hot])
    add("hot journal", "hotjournal.db", "a writer ended mid-transaction: the file is half "
        "written and its -journal holds the pages to put back", tables=["ledger"])

    pending = os.path.join(folder, "walframes.db")
    make_db(pending, ledger_sql(10), "wal")
    run_child(["walframes", pending, "6"])
    add("WAL with frames not checkpointed", "walframes.db",
        "10 rows in the file, 6 more committed in -wal only", tables=["ledger"], rows=16)

    make_db(os.path.join(folder, "walclean.db"), ledger_sql(10), "wal")
    add("WAL without -wal and -shm", "walclean.db", "a WAL database closed cleanly",
        tables=["ledger"], rows=10)

    # As found after a copy that took the -wal only, or after the owner removed its -shm.
    noshm = os.path.join(folder, "walnoshm.db")
    make_db(noshm, ledger_sql(10), "wal")
    run_child(["walframes", noshm, "6"])
    os.remove(noshm + "-shm")
    add("WAL with frames, no -shm", "walnoshm.db", "6 committed rows only in -wal, no -shm",
        tables=["ledger"], rows=16)

    # Programs that keep their WAL file leave it empty after a clean close.
    emptywal = os.path.join(folder, "walempty.db")
    make_db(emptywal, ledger_sql(10), "wal")
    write_bytes(emptywal + "-wal", b"")
    add("WAL beside an empty -wal", "walempty.db", "a clean close that kept the -wal",
        tables=["ledger"], rows=10)

    # SQLite goes by the read version alone: a file whose write version says otherwise is
    # still read as WAL.
    readonly_wal = os.path.join(folder, "walreadversion.db")
    make_db(readonly_wal, ledger_sql(10), "wal")
    with open(readonly_wal, "r+b") as f:
        f.seek(18)
        f.write(bytes([1]))
    add("WAL by the read version only", "walreadversion.db",
        "a WAL database whose header's write version is 1", tables=["ledger"], rows=10)

    # A read-only folder: only root can write there, and the tests read it as another user.
    ro = os.path.join(folder, "readonly")
    os.makedirs(ro, exist_ok=True)
    make_db(os.path.join(ro, "rollback.db"), ledger_sql(10))
    make_db(os.path.join(ro, "walfull.db"), ledger_sql(10), "wal")
    run_child(["walframes", os.path.join(ro, "walfull.db"), "6"])
    make_db(os.path.join(ro, "walclean.db"), ledger_sql(10), "wal")
    make_db(os.path.join(ro, "walnoshm.db"), ledger_sql(10), "wal")
    run_child(["walframes", os.path.join(ro, "walnoshm.db"), "6"])
    os.remove(os.path.join(ro, "walnoshm.db-shm"))
    add("read-only folder, rollback journal", "readonly/rollback.db", "", tables=["ledger"],
        rows=10)
    add("read-only folder, WAL with -wal and -shm", "readonly/walfull.db", "", tables=["ledger"],
        rows=16)
    add("read-only folder, WAL without -wal and -shm", "readonly/walclean.db", "",
        tables=["ledger"], rows=10)
    add("read-only folder, WAL with -wal, no -shm", "readonly/walnoshm.db",
        "6 committed rows only in -wal, and no -shm to index them", tables=["ledger"], rows=16)
    for name in os.listdir(ro):
        os.chmod(os.path.join(ro, name), 0o444)
    os.chmod(ro, 0o555)

    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(entries, f, indent=1, sort_keys=True)


def run_child(args):
    import subprocess
    subprocess.run([sys.executable, os.path.abspath(__file__)] + args, check=True)


def hold_lock(path):
    db = connect(path)
    db.execute("PRAGMA journal_mode = delete")
    db.execute("BEGIN EXCLUSIVE")
    db.execute("CREATE TABLE lock_holder_was_here(a)")
    print("locked", flush=True)
    sys.stdin.read()
    db.execute("ROLLBACK")
    db.close()


def write_in_loop(path):
    db = connect(path)
    db.execute("PRAGMA busy_timeout = 60000")
    db.execute("PRAGMA synchronous = off")  # durability is not what is tested
    draw = random.Random(11)
    announced = False
    stop = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    while not stop.is_set():
        db.execute("BEGIN IMMEDIATE")
        top = db.execute("SELECT coalesce(max(id), 0) FROM ledger").fetchone()[0]
        count = db.execute("SELECT count(*) FROM ledger").fetchone()[0]
        if count < 50 or draw.random() < 0.5:
            amount = draw.randint(1, 1000)
            db.execute("INSERT INTO ledger VALUES (?, ?), (?, ?)",
                       (top + 1, amount, top + 2, -amount))
        else:
            low = db.execute("SELECT min(id) FROM ledger").fetchone()[0]
            db.execute("DELETE FROM ledger WHERE id IN (?, ?)", (low, low + 1))
        db.execute("COMMIT")
        # A writer that is not alone leaves room between commits: in rollback mode every
        # commit locks readers out, and readers wait only as long as their timeout.
        time.sleep(0.01)
        if not announced:
            print("writing", flush=True)
            announced = True
    db.close()


def write_pairs_in_loop(path):
    db = connect(path)
    db.execute("PRAGMA busy_timeout = 60000")
    db.execute("PRAGMA synchronous = off")
    announced = False
    stop = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), stop.set()), daemon=True).start()
    while not stop.is_set():
        db.execute("BEGIN IMMEDIATE")
        top = db.execute("SELECT max(id) FROM a").fetchone()[0] + 1
        db.execute("INSERT INTO a VALUES (?, ?)", (top, "a%05d" % top))
        db.execute("INSERT INTO b VALUES (?, ?)", (top, "b%05d" % top))
        db.execute("COMMIT")
        time.sleep(0.005)
        if not announced:
            print("writing", flush=True)
            announced = True
    db.close()


def half_write(path):
    db = connect(path)
    db.execute("PRAGMA cache_size = 5")  # the change spills into the file before the commit
    db.execute("BEGIN")
    db.execute("UPDATE ledger SET amount = -amount")
    os._exit(0)


def wal_frames(path, rows):
    db = connect(path)
    db.execute("PRAGMA journal_mode = wal")
    db.execute("PRAGMA wal_autocheckpoint = 0")
    top = db.execute("SELECT max(id) FROM ledger").fetchone()[0]
    for i in range(0, rows, 2):
        db.execute("INSERT INTO ledger VALUES (?, ?), (?, ?)",
                   (top + i + 1, 5 + i, top + i + 2, -5 - i))
    sys.stdout.flush()
    os._exit(0)  # no close: the last close would checkpoint and remove -wal and -shm


def hold_wal_exclusively(path):
    db = connect(path)
    db.execute("PRAGMA locking_mode = exclusive")  # before the first read, or a -shm is made
    db.execute("PRAGMA journal_mode = wal")
    top = db.execute("SELECT max(id) FROM ledger").fetchone()[0]
    db.execute("INSERT INTO ledger VALUES (?, 1), (?, -1)", (top + 1, top + 2))
    print("holding", flush=True)
    sys.stdin.read()
    db.close()


def main(argv):
    if len(argv) == 3 and argv[1] == "build":
        build(argv[2])
    elif len(argv) == 3 and argv[1] == "lock":
        hold_lock(argv[2])
    elif len(argv) == 3 and argv[1] == "writer":
        write_in_loop(argv[2])
    elif len(argv) == 3 and argv[1] == "pairwriter":
        write_pairs_in_loop(argv[2])
    elif len(argv) == 3 and argv[1] == "halfwrite":
        half_write(argv[2])
    elif len(argv) == 3 and argv[1] == "walowner":
        hold_wal_exclusively(argv[2])
    elif len(argv) == 4 and argv[1] == "walframes":
        wal_frames(argv[2], int(argv[3]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
