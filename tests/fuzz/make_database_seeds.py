#!/usr/bin/python3
"""Writes the starting databases of fuzz_export_database into corpus/fuzz_export_database/.

Small pages keep every seed to a few kilobytes, so that the fuzzer's mutations land in the
structures that matter (header, schema, b-tree pages, records) rather than in free space.
Run it again after changing a recipe and commit what it wrote.
"""

import os
import sqlite3
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "fuzz_export_database")

LONG = "a_table_name_well_past_thirty_one_characters"

RECIPES = {
    "shop": """
        CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, city TEXT);
        INSERT INTO customers VALUES (1, 'Zoë Müller', 'Köln'), (2, '山田 花子', NULL),
                                     (3, '', 'x');
        CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER, total REAL,
                             note BLOB);
        INSERT INTO orders VALUES (10, 1, 12.5, x'00ff'), (11, 2, -0.25, zeroblob(300)),
                                  (12, 3, 1e300, NULL);
    """,
    "values": """
        CREATE TABLE v (a, b, c);
        INSERT INTO v VALUES ('007', '1.50', '+1'), ('1e5', '-0', '123456789012345'),
                             ('1234567890123456', 9223372036854775807, -9223372036854775808),
                             (0.1, -0.0, 1.7976931348623157e308),
                             ('_x0041_', 'tab' || char(9) || 'and' || char(10) || 'line',
                              'bell' || char(7)),
                             (CAST(x'41004243' AS TEXT), CAST(x'c328ff' AS TEXT), '😀 wide 宽'),
                             (char(65534), char(65535), x'');
    """,
    "names": f"""
        CREATE TABLE "[Order Details]" (x);
        CREATE TABLE "{LONG}_one" (x);
        CREATE TABLE "{LONG}_two" (x);
        CREATE TABLE "{LONG.upper()}_three" (x);
        CREATE TABLE "a:b/c?d*e" (x);
        CREATE TABLE "History" (x);
        CREATE TABLE "'quoted'" (x);
        CREATE TABLE "[]" (x);
        CREATE TABLE "Sheet2" (x);
        CREATE TABLE "abc$hidden" (x);
        CREATE VIEW "a view" AS SELECT 1 AS one, 'two' AS two;
        INSERT INTO "[Order Details]" VALUES (1);
        INSERT INTO "{LONG}_two" VALUES ('second');
    """,
    "empty": "PRAGMA user_version = 7;",
    "schema": """
        CREATE TABLE counted (id INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT);
        INSERT INTO counted (v) VALUES ('one'), ('two');
        CREATE TABLE keyed (k TEXT PRIMARY KEY, v INTEGER) WITHOUT ROWID;
        INSERT INTO keyed VALUES ('b', 2), ('a', 1);
        CREATE INDEX counted_v ON counted (v);
        CREATE TRIGGER keep AFTER INSERT ON keyed BEGIN SELECT 1; END;
        CREATE VIEW broken AS SELECT missing_column FROM counted;
        CREATE TABLE wide (c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12);
        INSERT INTO wide VALUES (1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    """,
    "rows": """
        CREATE TABLE t (n INTEGER, s TEXT);
        WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 60)
        INSERT INTO t SELECT n, printf('row %d %s', n, substr('abcdefghij', 1, n % 10)) FROM r;
    """,
}


def write(name, sql, wal=False):
    path = os.path.join(OUT, name + ".db")
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("PRAGMA page_size = 512")
    db.execute("VACUUM")
    db.executescript(sql)
    db.commit()
    db.execute("VACUUM")
    if wal:
        db.execute("PRAGMA journal_mode = WAL")
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    for suffix in ("-wal", "-shm", "-journal"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, sql in RECIPES.items():
        write(name, sql)
    # A database left in WAL mode: a reader must not leave -wal or -shm files beside it. SQLite
    # goes by the read version alone (header byte 19), whatever the write version says.
    write("wal", RECIPES["shop"], wal=True)
    with open(os.path.join(OUT, "wal.db"), "rb") as f:
        wal = bytearray(f.read())
    wal[18] = 1
    with open(os.path.join(OUT, "wal-read-version-only.db"), "wb") as f:
        f.write(wal)
    # Not a database at all, and a header cut short.
    with open(os.path.join(OUT, "text.db"), "wb") as f:
        f.write(b"Not a database, just some notes.\n")
    with open(os.path.join(OUT, "shop.db"), "rb") as f:
        header = f.read(100)
    with open(os.path.join(OUT, "truncated.db"), "wb") as f:
        f.write(header)
    return 0


if __name__ == "__main__":
    sys.exit(main())
