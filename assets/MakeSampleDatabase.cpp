// Build tool: makes an SQLite database from an SQL script.
//   vantrope-make-sample-db SCRIPT.sql OUTPUT.db3
// The database is written beside OUTPUT and renamed into place, so a failed script never
// leaves a half-made sample behind.
#include <sqlite3.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " SCRIPT.sql OUTPUT.db3\n";
        return 2;
    }
    std::ifstream scriptFile(argv[1], std::ios::binary);
    if (!scriptFile) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::ostringstream script;
    script << scriptFile.rdbuf();

    const std::string output = argv[2];
    const std::string partial = output + ".partial";
    std::remove(partial.c_str());

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(partial.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        std::cerr << partial << ": " << sqlite3_errmsg(db) << '\n';
        sqlite3_close(db);
        return 1;
    }
    char* message = nullptr;
    const std::string text = "BEGIN;\n" + script.str() + "\nCOMMIT;\nVACUUM;\n";
    const bool ok = sqlite3_exec(db, text.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!ok) {
        std::cerr << argv[1] << ": " << (message ? message : "failed") << '\n';
    }
    sqlite3_free(message);
    if (sqlite3_close(db) != SQLITE_OK || !ok) {
        std::remove(partial.c_str());
        return 1;
    }
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::perror(output.c_str());
        std::remove(partial.c_str());
        return 1;
    }
    return 0;
}
