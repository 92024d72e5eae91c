"""What the Python benchmark programs and the read-back check share: the tables of a database
in their stored order and which of their columns are declared binary, as the C yardstick and
vantrope-export decide it (their bytes show "{BINARY DATA}")."""

import sqlite3

BINARY_DATA = "{BINARY DATA}"


def connect(path):
    return sqlite3.connect(f"file:{path}?mode=ro", uri=True)


def quoted(name):
    return '"' + name.replace('"', '""') + '"'


def tables(connection):
    return [row[0] for row in connection.execute(
        "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid")]


def binary_columns(connection, table):
    """One flag a column, in the table's column order."""
    flags = []
    for row in connection.execute(f"PRAGMA table_info({quoted(table)})"):
        declared = (row[2] or "").upper()
        flags.append("BLOB" in declared or "LONGVARBINARY" in declared or "IMAGE" in declared)
    return flags
