// Time and peak memory of the workbook component alone: fills one sheet with CELLS cells (ten
// columns of mixed numbers and texts, row by row, or in shuffled row order with --shuffled) and
// writes it as .xlsx. A benchmark, not a test: nothing here passes or fails on speed.
//   vantrope_bench_spreadsheet_write [CELLS] [--shuffled] [--keep FILE.xlsx]

#include <sys/resource.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/Error.h"
#include "handoff/SpreadsheetProgram.h"
#include "spreadsheet/Application.h"
#include "spreadsheet/Workbook.h"
#include "spreadsheet/Worksheet.h"

using namespace vantrope;

namespace {

// Must match cellText, which covers columns 1 to 9 by number and column 10 by its default.
constexpr int kColumns = 10;

// Linux gives ru_maxrss in kilobytes. It is the highest value so far and never falls, so the
// reading after writing includes the filling.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The text of a cell; about half of them turn out numbers.
void cellText(long row, int column, std::string& text) {
    // Each text depends on row and column alone, so a shuffled run puts the same texts in the same
    // cells as an ordered one, apart from a last row that is cut short.
    switch (column) {
        case 1:
            text = std::to_string(row);
            break;
        case 2:
            text = "Customer " + std::to_string(row % 9973);
            break;
        case 3:
            // Row 1234 gives "234.35": 1234 % 1000, then 1234 % 7 + 1, then a fixed 5.
            text = std::to_string(row % 1000) + "." + std::to_string(row % 7 + 1) + "5";
            break;
        case 4:
            text = "00" + std::to_string(row % 97);  // a code: stays text
            break;
        case 5:
            text = "A somewhat longer text for row " + std::to_string(row) + ", in full";
            break;
        case 6:
            text = std::to_string(-(row % 50000));
            break;
        case 7:
            // Every third row sets an empty text.
            text = row % 3 == 0 ? "" : "yes";
            break;
        case 8:
            // Months 01 to 09 and days 10 to 19, so each one is a real date: row 12 gives
            // "2024-04-12".
            text = "2024-0" + std::to_string(row % 9 + 1) + "-1" + std::to_string(row % 10);
            break;
        case 9:
            text = std::to_string(row * 31 % 1000003) + ".125";
            break;
        default:
            // Non-ASCII letters as UTF-8 bytes, then plain text that has the form of an xlsx
            // character escape.
            text = "Zo\xC3\xAB M\xC3\xBCller _x0041_";
            break;
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    long cells = 1'000'000;
    bool shuffled = false;
    QString keep;
    const QStringList arguments = app.arguments().mid(1);
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--shuffled")) {
            shuffled = true;
        } else if (arguments[i] == QLatin1String("--keep") && i + 1 < arguments.size()) {
            keep = arguments[++i];
        } else {
            // Anything else is taken as the count, the last one winning. Text that is no number
            // becomes 0 and is turned down below, as is a --keep without a file after it.
            cells = arguments[i].toLong();
        }
    }
    // Rounded up: 25 cells need 3 rows, the last with 5 cells. 1,048,576 is the most rows an .xlsx
    // sheet can have.
    const long rows = (cells + kColumns - 1) / kColumns;
    if (cells <= 0 || rows > 1'048'576) {
        std::fprintf(stderr, "CELLS must be between 1 and %d\n", 1'048'576 * kColumns);
        return 2;
    }

    // Deletes itself with the workbook in it at the end; a file named by --keep lies outside it
    // and stays.
    QTemporaryDir dir;
    const QString target = keep.isEmpty() ? dir.filePath(QStringLiteral("bench.xlsx")) : keep;
    std::vector<int> order;
    if (shuffled) {
        order.resize(std::size_t(rows));
        std::iota(order.begin(), order.end(), 1);
        // The fixed seed repeats the same order from run to run, which keeps timings comparable.
        std::shuffle(order.begin(), order.end(), std::mt19937(42));
    }
    try {
        QElapsedTimer timer;
        timer.start();
        Application application(makeFileHandOff(target));
        Worksheet& sheet = application.workbooks().add().activeSheet();
        std::string text;
        long written = 0;
        // The cell count can end a row early. When shuffled, the short row is whichever number
        // comes last in the order.
        for (long r = 1; r <= rows && written < cells; ++r) {
            // The vector counts from 0 but holds row numbers from 1.
            const long row = shuffled ? order[std::size_t(r - 1)] : r;
            for (int column = 1; column <= kColumns && written < cells; ++column, ++written) {
                cellText(row, column, text);
                sheet.setCell(int(row), column, text);
            }
        }
        sheet.autoFitColumns();
        // restart returns the time so far and begins again from zero, so filling, with the column
        // fitting, and writing do not overlap.
        const double fillSeconds = timer.restart() / 1000.0;
        const double fillPeak = peakMegabytes();
        // Timed as the write; the size of the target file is read after it.
        application.setVisible(true);
        const double writeSeconds = timer.elapsed() / 1000.0;
        std::printf(
            "%ld cells%s: fill %.2f s, write %.2f s, total %.2f s; peak RSS %.1f MB "
            "after filling, %.1f MB in all; file %.1f MB\n",
            cells, shuffled ? " (shuffled rows)" : "", fillSeconds, writeSeconds,
            fillSeconds + writeSeconds, fillPeak, peakMegabytes(),
            double(QFileInfo(target).size()) / (1024.0 * 1024.0));
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
