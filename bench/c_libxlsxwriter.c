/* The yardstick for vantrope-export: the same copy in plain C, every table of an SQLite
 * database into one worksheet each, written by libxlsxwriter in constant-memory mode.
 * Numbers are written as numbers, texts as strings, NULLs as empty cells, and bytes the way the
 * exporter writes them: "{BINARY DATA}" in a BLOB-declared column and where their text would not
 * fit in a cell, else their text X'0A1B'.
 *   c_libxlsxwriter DATABASE OUTPUT.xlsx
 */
#include <ctype.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xlsxwriter.h>

/* Searches an upper-case copy of the declared type, so "blob(20)" and "MyBlob" both count. The
   copy stops after 127 characters, which leaves room for the terminator; words beyond that are not
   seen. */
static int declaredBlob(const char* declared) {
    char upper[128];
    size_t i = 0;
    /* SQLite gives a null declared type for a column created without one; its bytes are then
       judged by size alone. */
    if (declared == NULL) {
        return 0;
    }
    for (; declared[i] != '\0' && i + 1 < sizeof upper; ++i) {
        upper[i] = (char)toupper((unsigned char)declared[i]);
    }
    upper[i] = '\0';
    return strstr(upper, "BLOB") != NULL || strstr(upper, "LONGVARBINARY") != NULL ||
           strstr(upper, "IMAGE") != NULL;
}

/* The longest bytes whose text X'0A1B' fits in a cell of 32,767 characters. */
#define LONGEST_CELL_BLOB ((32767 - 3) / 2)

/* Bytes as a cell shows them; text holds at least 2 * LONGEST_CELL_BLOB + 4 characters. */
static const char* bytesText(const unsigned char* bytes, int size, int blobColumn, char* text) {
    static const char digits[] = "0123456789ABCDEF";
    char* out = text;
    int i;
    /* The limit is (32767 - 3) / 2 = 16382 bytes: the X, two quotes and 32764 digits make 32767
       characters, and the terminator takes the last place of the 32768 in the buffer. */
    if (blobColumn || size > LONGEST_CELL_BLOB) {
        return "{BINARY DATA}";
    }
    *out++ = 'X';
    *out++ = '\'';
    /* The high half of a byte goes first, so the bytes 0A 1B give X'0A1B'; no bytes at all give
       X''. */
    for (i = 0; i < size; ++i) {
        *out++ = digits[bytes[i] >> 4];
        *out++ = digits[bytes[i] & 15];
    }
    *out++ = '\'';
    *out = '\0';
    return text;
}

static int check(lxw_error error, const char* what) {
    if (error != LXW_NO_ERROR) {
        fprintf(stderr, "%s: %s\n", what, lxw_strerror(error));
        return 0;
    }
    return 1;
}

/* Returns 0 at the first failure, already reported, so the caller only has to stop. Rows are
   written strictly downwards, because constant-memory mode lets go of a row once a later one is
   begun. */
static int copyTable(sqlite3* db, lxw_workbook* workbook, const char* table) {
    char name[32];
    char* query;
    sqlite3_stmt* statement = NULL;
    lxw_worksheet* sheet;
    int columns, column, ok = 1;
    int* blob;
    char* text = malloc(2 * LONGEST_CELL_BLOB + 4);
    lxw_row_t row = 0;

    /* A worksheet name holds at most 31 characters, so the table name is cut to 31 bytes. Two
       tables alike in those bytes clash, and libxlsxwriter refuses the second sheet. */
    snprintf(name, sizeof name, "%.31s", table);
    sheet = workbook_add_worksheet(workbook, name);
    if (sheet == NULL) {
        fprintf(stderr, "%s: cannot add a worksheet\n", table);
        return 0;
    }
    /* The %w doubles each double quote in the name, so a table called a"b is read as "a""b". */
    query = sqlite3_mprintf("SELECT * FROM \"%w\"", table);
    if (sqlite3_prepare_v2(db, query, -1, &statement, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", table, sqlite3_errmsg(db));
        sqlite3_free(query);
        return 0;
    }
    sqlite3_free(query);
    columns = sqlite3_column_count(statement);
    blob = calloc((size_t)columns + 1, sizeof *blob);
    for (column = 0; column < columns && ok; ++column) {
        blob[column] = declaredBlob(sqlite3_column_decltype(statement, column));
        ok = check(worksheet_write_string(sheet, 0, (lxw_col_t)column,
                                          sqlite3_column_name(statement, column), NULL),
                   "header");
    }
    while (ok && sqlite3_step(statement) == SQLITE_ROW) {
        ++row;
        for (column = 0; column < columns && ok; ++column) {
            const lxw_col_t col = (lxw_col_t)column;
            switch (sqlite3_column_type(statement, column)) {
                case SQLITE_INTEGER:
                case SQLITE_FLOAT:
                    /* Worksheet numbers are doubles, so an integer beyond 2^53 may lose its last
                       digits here. */
                    ok = check(worksheet_write_number(
                                   sheet, row, col, sqlite3_column_double(statement, column), NULL),
                               "cell");
                    break;
                case SQLITE_TEXT:
                    ok = check(worksheet_write_string(
                                   sheet, row, col,
                                   (const char*)sqlite3_column_text(statement, column), NULL),
                               "cell");
                    break;
                case SQLITE_BLOB:
                    ok = check(
                        worksheet_write_string(
                            sheet, row, col,
                            bytesText(sqlite3_column_blob(statement, column),
                                      sqlite3_column_bytes(statement, column), blob[column], text),
                            NULL),
                        "cell");
                    break;
                default:
                    break;
            }
        }
    }
    free(text);
    free(blob);
    sqlite3_finalize(statement);
    return ok;
}

int main(int argc, char** argv) {
    sqlite3* db = NULL;
    sqlite3_stmt* tables = NULL;
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    lxw_workbook* workbook;
    int ok = 1;

    if (argc != 3) {
        fprintf(stderr, "usage: %s DATABASE OUTPUT.xlsx\n", argv[0]);
        return 2;
    }
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s: %s\n", argv[1], sqlite3_errmsg(db));
        return 1;
    }
    workbook = workbook_new_opt(argv[2], &options);
    if (workbook == NULL) {
        fprintf(stderr, "%s: cannot create the workbook\n", argv[2]);
        return 1;
    }
    /* One transaction around all the reads shows every table in the same state, even if another
       process writes meanwhile. */
    sqlite3_exec(db, "BEGIN", NULL, NULL, NULL);
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY rowid", -1,
                       &tables, NULL);
    while (ok && sqlite3_step(tables) == SQLITE_ROW) {
        /* The name belongs to the statement and lives until its next step, so the table is copied
           before the loop moves on. */
        ok = copyTable(db, workbook, (const char*)sqlite3_column_text(tables, 0));
    }
    sqlite3_finalize(tables);
    sqlite3_exec(db, "COMMIT", NULL, NULL, NULL);
    sqlite3_close(db);
    /* Closing assembles the file and frees the workbook, so it runs after a failed copy too; ok
       still decides the exit code then. */
    if (!check(workbook_close(workbook), argv[2])) {
        return 1;
    }
    return ok ? 0 : 1;
}
