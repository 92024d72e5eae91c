// Benchmark input: an SQLite database of tables with ten mixed columns (integers, reals, texts
// with non-ASCII characters, dates as text, NULLs, a BLOB).
//   vantrope_bench_make_db OUTPUT.db3 TABLES ROWS_PER_TABLE [NAME_PREFIX]
// Tables are named "orders" (just one) or "<NAME_PREFIX>_<n>", NAME_PREFIX "orders" unless given.
// The same arguments always give the same content.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A linear congruential generator that relies on unsigned arithmetic wrapping at 2^64. Its
// sequence depends on the seed alone, not on the standard library in use.
struct Random {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 31 bits, as the low bits of such a generator repeat after short periods.
        return static_cast<std::uint32_t>(state >> 33);
    }
    // Gives 0 to n - 1; n must not be 0.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// The sizes of these three lists, 12, 10 and 5, are repeated as plain numbers where main draws
// from them. A list that shrinks without its number would be read past its end.
const char* const kNames[] = {"Zoë Müller",    "Søren Ærø",      "山田 花子",  "José Núñez",
                              "Chloé O'Brien", "Ольга Смирнова", "Fritz Weiß", "Amélie 🌻",
                              "Li Wei",        "Ana Lúcia",      "John Smith", "Łukasz Ćwik"};
const char* const kCities[] = {"Zürich", "Ærøskøbing", "東京", "Sevilla",   "Dublin",
                               "Kraków", "Dresden",    "Lyon", "São Paulo", "Reykjavík"};
const char* const kNotes[] = {"Leave at the back door", "お届けは午前中にお願いします",
                              "Gift wrap, please 🎀", "Call before delivery; the bell is broken",
                              "Lieferung an den Nachbarn erlaubt"};

// Runs one or more statements and prints the first error. SQLite allocates the message and leaves
// it null on success, so only the failing path has something to free.
bool exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", message ? message : "SQL failed");
        sqlite3_free(message);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s OUTPUT.db3 TABLES ROWS_PER_TABLE [NAME_PREFIX]\n", argv[0]);
        return 2;
    }
    const std::string prefix = argc == 5 ? argv[4] : "orders";
    const std::string output = argv[1];
    // Text that is not a number counts as 0, which gives a database without tables, or tables
    // without rows.
    const int tables = std::atoi(argv[2]);
    const long rows = std::atol(argv[3]);
    const std::string partial = output + ".partial";
    std::remove(partial.c_str());

    sqlite3* db = nullptr;
    if (sqlite3_open(partial.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", partial.c_str(), sqlite3_errmsg(db));
        return 1;
    }
    // A rollback journal and syncing would only cost time, since a broken partial file is simply
    // made again. The journal mode has to be set before BEGIN because it cannot change inside a
    // transaction.
    bool ok = exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;");
    // One generator runs through all the tables, so they differ from each other, and one more or
    // one less draw changes every value after it.
    Random random{20240229};
    for (int t = 1; ok && t <= tables; ++t) {
        // With the prefix "shop" and three tables the names are shop_1 to shop_3, kept in quotes
        // for the SQL; a single table ignores the prefix.
        const std::string name =
            tables == 1 ? "orders" : "\"" + prefix + "_" + std::to_string(t) + "\"";
        ok = exec(db, "CREATE TABLE " + name +
                          " (id INTEGER PRIMARY KEY, customer TEXT, city TEXT, amount REAL, "
                          "quantity INTEGER, code TEXT, ordered_on TEXT, discount REAL, "
                          "note TEXT, picture BLOB)");
        // Stays null if the table could not be created, which sqlite3_finalize accepts.
        sqlite3_stmt* insert = nullptr;
        ok = ok && sqlite3_prepare_v2(
                       db,
                       ("INSERT INTO " + name + " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
                           .c_str(),
                       -1, &insert, nullptr) == SQLITE_OK;
        unsigned char picture[48];
        char text[64];
        // Every parameter is bound anew for each row, NULLs included, because sqlite3_reset keeps
        // the old values.
        for (long row = 1; ok && row <= rows; ++row) {
            sqlite3_bind_int64(insert, 1, row);
            // The names are constants that outlive the statement, so SQLite need not copy them.
            sqlite3_bind_text(insert, 2, kNames[random.below(12)], -1, SQLITE_STATIC);
            if (random.below(10) == 0) {
                sqlite3_bind_null(insert, 3);
            } else {
                sqlite3_bind_text(insert, 3, kCities[random.below(10)], -1, SQLITE_STATIC);
            }
            // 0.00 to 99999.99.
            sqlite3_bind_double(insert, 4, random.below(10'000'000) / 100.0);
            // -20 to 179, so negative quantities occur as well.
            sqlite3_bind_int(insert, 5, int(random.below(200)) - 20);
            // Five digits with leading zeros, such as 00042, which an export must keep as text.
            std::snprintf(text, sizeof text, "%05u", random.below(100'000));
            // SQLite has to take a copy here, as the same buffer is overwritten with the date
            // before the row is stored.
            sqlite3_bind_text(insert, 6, text, -1, SQLITE_TRANSIENT);
            // Years 2010 to 2024; days stop at 28 so that every month has them.
            std::snprintf(text, sizeof text, "20%02u-%02u-%02u", 10 + random.below(15),
                          1 + random.below(12), 1 + random.below(28));
            sqlite3_bind_text(insert, 7, text, -1, SQLITE_TRANSIENT);
            if (random.below(3) == 0) {
                sqlite3_bind_null(insert, 8);
            } else {
                sqlite3_bind_double(insert, 8, random.below(50) / 100.0);
            }
            if (random.below(4) == 0) {
                sqlite3_bind_text(insert, 9, kNotes[random.below(5)], -1, SQLITE_STATIC);
            } else {
                sqlite3_bind_null(insert, 9);
            }
            if (random.below(5) == 0) {
                sqlite3_bind_null(insert, 10);
            } else {
                // 16 to 47 bytes, which fits the 48 of picture.
                const int size = 16 + int(random.below(32));
                for (int i = 0; i < size; ++i) {
                    picture[i] = static_cast<unsigned char>(random.next());
                }
                sqlite3_bind_blob(insert, 10, picture, size, SQLITE_TRANSIENT);
            }
            // An INSERT that succeeds ends in SQLITE_DONE; the reset makes the statement ready for
            // the next row's values.
            ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
        }
        if (!ok) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        }
        sqlite3_finalize(insert);
    }
    ok = ok && exec(db, "COMMIT;");
    sqlite3_close(db);
    // The database is closed before the rename, so the finished name only ever gets a committed
    // file. After a failure the partial file is removed.
    if (!ok || std::rename(partial.c_str(), output.c_str()) != 0) {
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
