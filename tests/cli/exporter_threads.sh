#!/bin/sh
# Exports multi-sheet databases with every compression thread at work and a big table read in
# ranges on threads of their own, under the sanitizer the program was built with (a report ends
# the program with a failure), and reads each workbook back with python's zipfile. The shared
# databases are skipped, with a note, where the checkout has none beside it; the generated ones
# always run.
#   exporter_threads.sh EXPORTER PYTHON SHARED_DATA_DIR TEST_DATA_DIR
set -eu
exporter="$1"; python="$2"; shared="$3"; test_data="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$python" - "$work/wide.db3" "$test_data/trading.sql" "$work/trading.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for table in ("a", "b", "c"):
    db.execute(f"CREATE TABLE {table} (n INTEGER, t TEXT, r REAL)")
    db.executemany(f"INSERT INTO {table} VALUES (?, ?, ?)",
                   ((i, f"text {i:x}", i / 7) for i in range(60000)))
# More alike: each table's first steps are taken while the ranges of the ones before still read.
for table in ("d", "e", "f", "g", "h"):
    db.execute(f"CREATE TABLE {table} AS SELECT * FROM a")
# Big enough to be read in ranges, each on a thread of its own.
db.execute("CREATE TABLE big (n INTEGER, t TEXT, r REAL)")
db.executemany("INSERT INTO big VALUES (?, ?, ?)",
               ((i, f"text {i:x}", i / 7) for i in range(200000)))
db.commit()
with open(sys.argv[2], encoding="utf-8") as sql:
    sqlite3.connect(sys.argv[3]).executescript(sql.read())
PY
set -- "$work/wide.db3" "$work/trading.db"
for database in "$shared/chinook.sqlite" "$shared/northwind.db"; do
    if [ -f "$database" ]; then
        set -- "$@" "$database"
    else
        echo "skipped: $database is not there (no shared data beside the checkout)"
    fi
done
for database in "$@"; do
    "$exporter" -q -o "$work/book.xlsx" "$database"
    "$python" -c 'import sys, zipfile; bad = zipfile.ZipFile(sys.argv[1]).testzip(); sys.exit(bad is not None)' "$work/book.xlsx"
    echo "exported: $database"
done
