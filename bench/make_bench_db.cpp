// Benchmark input: an SQLite database of tables with ten columns of their own kinds (integers,
// reals, texts with non-ASCII characters, dates as text, NULLs, a BLOB).
//   vantrope_bench_make_db OUTPUT.db3 TABLES ROWS_PER_TABLE [NAME_PREFIX [KIND]]
// Tables are named "orders" (just one) or "<NAME_PREFIX>_<n>", NAME_PREFIX "orders" unless given.
// KIND "orders" (the default) keeps every column to one kind; "mixed" gives every table dates
// and date-times of several shapes, long and many-line non-ASCII texts, numbers stored as
// reals, integers and texts in one column, a column of every storage class, bigger BLOBs and
// NULLs in every column but the key. The same arguments always give the same content.
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A linear congruential generator: the state wraps modulo 2^64, and the same seed gives the same
// sequence on every platform, which the standard library's distributions do not promise.
struct Random {
    std::uint64_t state;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a state repeat after short periods, so the top 31 are used; results
        // run from 0 to 2^31 - 1.
        return static_cast<std::uint32_t>(state >> 33);
    }
    // Gives 0 to n - 1; n must not be zero.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// The callers draw from these three lists with their lengths written out, below(12), below(10) and
// below(5), so a changed list needs the same change at each draw.
const char* const kNames[] = {"Zoë Müller",    "Søren Ærø",      "山田 花子",  "José Núñez",
                              "Chloé O'Brien", "Ольга Смирнова", "Fritz Weiß", "Amélie 🌻",
                              "Li Wei",        "Ana Lúcia",      "John Smith", "Łukasz Ćwik"};
const char* const kCities[] = {"Zürich", "Ærøskøbing", "東京", "Sevilla",   "Dublin",
                               "Kraków", "Dresden",    "Lyon", "São Paulo", "Reykjavík"};
const char* const kNotes[] = {"Leave at the back door", "お届けは午前中にお願いします",
                              "Gift wrap, please 🎀", "Call before delivery; the bell is broken",
                              "Lieferung an den Nachbarn erlaubt"};

// Runs one or more statements and prints why they failed. SQLite allocates the message, so it is
// freed here; on success it stays null.
bool exec(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", message ? message : "SQL failed");
        sqlite3_free(message);
        return false;
    }
    return true;
}

// The plain kind: each column holds one kind of value, or NULL.
const char* const kOrdersColumns =
    "(id INTEGER PRIMARY KEY, customer TEXT, city TEXT, amount REAL, quantity INTEGER, code TEXT, "
    "ordered_on TEXT, discount REAL, note TEXT, picture BLOB)";

// Binds all ten parameters for one row. Resetting a statement keeps its bindings, so a NULL has to
// be bound explicitly or the previous row's value would be inserted again. Adding, removing or
// reordering a draw changes all the content that follows it.
void bindOrder(sqlite3_stmt* insert, long row, Random& random) {
    unsigned char picture[48];
    char text[64];
    sqlite3_bind_int64(insert, 1, row);
    // The listed strings live as long as the program, so SQLite may use them without a copy.
    sqlite3_bind_text(insert, 2, kNames[random.below(12)], -1, SQLITE_STATIC);
    if (random.below(10) == 0) {
        sqlite3_bind_null(insert, 3);
    } else {
        sqlite3_bind_text(insert, 3, kCities[random.below(10)], -1, SQLITE_STATIC);
    }
    // Whole hundredths from 0.00 to 99999.99.
    sqlite3_bind_double(insert, 4, random.below(10'000'000) / 100.0);
    // Runs from -20 to 179, so some quantities are negative; the cast comes first because the draw
    // is unsigned.
    sqlite3_bind_int(insert, 5, int(random.below(200)) - 20);
    // Padded to five digits, so 42 becomes "00042"; the TEXT column keeps the zeros.
    std::snprintf(text, sizeof text, "%05u", random.below(100'000));
    // The buffer is filled again for the date below, so SQLite must take its own copy now.
    sqlite3_bind_text(insert, 6, text, -1, SQLITE_TRANSIENT);
    // Years run from 2010 to 2024, and days stop at 28 so that every month has them.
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
        // From 16 to 47 bytes, which stays within the 48 of the buffer.
        const int size = 16 + int(random.below(32));
        for (int i = 0; i < size; ++i) {
            picture[i] = static_cast<unsigned char>(random.next());
        }
        sqlite3_bind_blob(insert, 10, picture, size, SQLITE_TRANSIENT);
    }
}

// The mixed kind: NULLs in every column but the key, several shapes of date, values of several
// storage classes in one column.
const char* const kMixedColumns =
    "(id INTEGER PRIMARY KEY, created TEXT, due DATE, title TEXT, remark TEXT, price NUMERIC, "
    "quantity INTEGER, code TEXT, anything, attachment BLOB)";

// Binds least to least + spread - 1 random bytes. That upper end must not pass the buffer's 512;
// the largest call here, 32 with 400, reaches 431. The buffer ends with the call, hence the
// copying bind.
void bindBytes(sqlite3_stmt* insert, int column, Random& random, int least, int spread) {
    unsigned char bytes[512];
    const int size = least + int(random.below(std::uint32_t(spread)));
    for (int i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(random.next());
    }
    sqlite3_bind_blob(insert, column, bytes, size, SQLITE_TRANSIENT);
}

// Binds the text that `format` makes of the values.
template <class... Values>
void bindFormatted(sqlite3_stmt* insert, int column, const char* format, Values... values) {
    // Longer results would be cut at 63 characters; the longest made here, a date-time with
    // milliseconds, takes 23.
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    sqlite3_bind_text(insert, column, text, -1, SQLITE_TRANSIENT);
}

// Words joined with spaces until the text is at least `least` bytes long; a line break among
// them now and then when `lines`.
std::string words(Random& random, std::size_t least, bool lines) {
    std::string text;
    // The last piece is added whole, so the text may run past the least length but is never cut
    // inside a UTF-8 character. With a least of 10, "Li Wei" (6 bytes) is too short, and adding "
    // Dublin" ends the loop at 13.
    while (text.size() < least) {
        if (!text.empty()) {
            // Without line breaks wanted, the test stops before drawing, so the flag also changes
            // how many numbers are consumed.
            text += lines && random.below(6) == 0 ? '\n' : ' ';
        }
        const std::uint32_t pick = random.below(3);
        text += pick == 0   ? kNames[random.below(12)]
                : pick == 1 ? kCities[random.below(10)]
                            : kNotes[random.below(5)];
    }
    return text;
}

// Like bindOrder, binds every parameter on each row, NULLs included, since bindings outlast a
// reset.
void bindMixed(sqlite3_stmt* insert, long row, Random& random) {
    char text[64];
    sqlite3_bind_int64(insert, 1, row);
    // Drawn ahead of the switch, so a row uses up these six numbers even when its date-time is
    // NULL.
    const unsigned year = 1990 + random.below(40), month = 1 + random.below(12),
                   day = 1 + random.below(28), hour = random.below(24), minute = random.below(60),
                   second = random.below(60);
    // Of eight rows, on average one has NULL, one a "T" form without seconds, one milliseconds,
    // and five the plain form with seconds.
    switch (random.below(8)) {
        case 0:
            sqlite3_bind_null(insert, 2);
            break;
        case 1:
            bindFormatted(insert, 2, "%04u-%02u-%02uT%02u:%02u", year, month, day, hour, minute);
            break;
        case 2:
            bindFormatted(insert, 2, "%04u-%02u-%02u %02u:%02u:%02u.%03u", year, month, day, hour,
                          minute, second, random.below(1000));
            break;
        default:
            bindFormatted(insert, 2, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, hour,
                          minute, second);
    }
    if (random.below(10) == 0) {
        sqlite3_bind_null(insert, 3);
    } else {
        // A DATE column has numeric affinity in SQLite, but a text such as 2024-02-29 is no number
        // and is stored as text.
        bindFormatted(insert, 3, "%04u-%02u-%02u", 2000 + random.below(30), 1 + random.below(12),
                      1 + random.below(28));
    }
    if (random.below(20) == 0) {
        sqlite3_bind_null(insert, 4);
    } else {
        sqlite3_bind_text(insert, 4, words(random, 20 + random.below(60), false).c_str(), -1,
                          SQLITE_TRANSIENT);
    }
    // Two rows in five have no remark; the others get at least 10 to 159 bytes, perhaps over
    // several lines.
    if (random.below(5) < 2) {
        sqlite3_bind_null(insert, 5);
    } else {
        sqlite3_bind_text(insert, 5, words(random, 10 + random.below(150), true).c_str(), -1,
                          SQLITE_TRANSIENT);
    }
    switch (random.below(10)) {
        case 0:
            sqlite3_bind_null(insert, 6);
            break;
        case 1:
        case 2:
            sqlite3_bind_int(insert, 6, int(random.below(100'000)));
            break;
        case 3:  // a text NUMERIC affinity keeps as it is
            bindFormatted(insert, 6, "%u.%02u EUR", random.below(1000), random.below(100));
            break;
        default:
            // Thousandths up to 99999.999. NUMERIC affinity stores a whole value as an integer, so
            // 5000 / 1000.0 ends up as 5 and not as 5.0.
            sqlite3_bind_double(insert, 6, random.below(100'000'000) / 1000.0);
    }
    if (random.below(7) == 0) {
        sqlite3_bind_null(insert, 7);
    } else {
        // Widened before multiplying, because the product passes 32 bits: values run from
        // -2,000,000,000,000 to 147,483,647,000.
        sqlite3_bind_int64(insert, 7, std::int64_t(random.next()) * 1000 - 2'000'000'000'000);
    }
    // Codes: digits that are a plain number, digits with leading zeros, an exponent form, and
    // letters with digits.
    const std::uint32_t code = random.below(6);
    // Drawn once and kept, since the chain below tests the same number several times; 4 and 5 both
    // lead to the last form.
    if (code == 0) {
        sqlite3_bind_null(insert, 8);
    } else {
        if (code == 1) {
            std::snprintf(text, sizeof text, "%u", random.below(1'000'000));
        } else if (code == 2) {
            // Seven places for a number below a million give at least one leading zero: 123456
            // becomes "0123456".
            std::snprintf(text, sizeof text, "%07u", random.below(1'000'000));
        } else if (code == 3) {
            // Gives texts such as "3e5", which a reader could take for the number 300000.
            std::snprintf(text, sizeof text, "%ue%u", random.below(10), random.below(9));
        } else {
            std::snprintf(text, sizeof text, "A-%u/%04X", random.below(100), random.below(65536));
        }
        sqlite3_bind_text(insert, 8, text, -1, SQLITE_TRANSIENT);
    }
    // This column has no declared type, so SQLite applies no conversion and keeps each value in
    // the storage class it was bound with.
    switch (random.below(6)) {
        case 0:
            sqlite3_bind_null(insert, 9);
            break;
        case 1:
            // The shift leaves 23 bits, 0 to 8388607, so the result runs from -8388608 to -1.
            sqlite3_bind_int(insert, 9, int(random.next() >> 8) - (1 << 23));
            break;
        case 2:
            // Sixty-fourths are exact in binary, so these reals, from -15625.0 to 15624.984375,
            // carry no rounding error.
            sqlite3_bind_double(insert, 9, (int(random.below(2'000'000)) - 1'000'000) / 64.0);
            break;
        case 3:
            bindBytes(insert, 9, random, 1, 24);
            break;
        case 4:
            // Day first with dots, such as 28.02.1990, unlike the year-first dates of the other
            // columns.
            bindFormatted(insert, 9, "%02u.%02u.%04u", 1 + random.below(28), 1 + random.below(12),
                          1990 + random.below(40));
            break;
        default:
            sqlite3_bind_text(insert, 9, kNames[random.below(12)], -1, SQLITE_STATIC);
    }
    if (random.below(4) == 0) {
        sqlite3_bind_null(insert, 10);
    } else {
        bindBytes(insert, 10, random, 32, 400);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: %s OUTPUT.db3 TABLES ROWS_PER_TABLE [NAME_PREFIX [KIND]]\n",
                     argv[0]);
        return 2;
    }
    const std::string prefix = argc >= 5 ? argv[4] : "orders";
    const std::string kind = argc == 6 ? argv[5] : "orders";
    if (kind != "orders" && kind != "mixed") {
        std::fprintf(stderr, "%s: the kind is orders or mixed, not %s\n", argv[0], kind.c_str());
        return 2;
    }
    const bool mixed = kind == "mixed";
    const std::string output = argv[1];
    const int tables = std::atoi(argv[2]);
    const long rows = std::atol(argv[3]);
    const std::string partial = output + ".partial";
    // A partial file left by an interrupted run would already hold tables, and CREATE TABLE would
    // then fail.
    std::remove(partial.c_str());

    sqlite3* db = nullptr;
    if (sqlite3_open(partial.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", partial.c_str(), sqlite3_errmsg(db));
        return 1;
    }
    bool ok = exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;");
    // One generator serves all the tables, so the content of a later table also depends on how
    // many rows came before it.
    Random random{20240229};
    for (int t = 1; ok && t <= tables; ++t) {
        // With one table the prefix is ignored; with three and the prefix "big" the names are
        // "big_1" to "big_3", quoted so that a prefix with a space or hyphen works.
        const std::string name =
            tables == 1 ? "orders" : "\"" + prefix + "_" + std::to_string(t) + "\"";
        ok = exec(db, "CREATE TABLE " + name + " " + (mixed ? kMixedColumns : kOrdersColumns));
        sqlite3_stmt* insert = nullptr;
        // Skipped when the table could not be created; insert then stays null, which
        // sqlite3_finalize accepts.
        ok = ok && sqlite3_prepare_v2(
                       db,
                       ("INSERT INTO " + name + " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)")
                           .c_str(),
                       -1, &insert, nullptr) == SQLITE_OK;
        for (long row = 1; ok && row <= rows; ++row) {
            if (mixed) {
                bindMixed(insert, row, random);
            } else {
                bindOrder(insert, row, random);
            }
            // An INSERT ends with SQLITE_DONE, not a row; the reset makes the statement ready for
            // the next bindings.
            ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
        }
        if (!ok) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        }
        sqlite3_finalize(insert);
    }
    ok = ok && exec(db, "COMMIT;");
    sqlite3_close(db);
    // Renamed only after the commit and the close, so OUTPUT never names a database still being
    // filled.
    if (!ok || std::rename(partial.c_str(), output.c_str()) != 0) {
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
