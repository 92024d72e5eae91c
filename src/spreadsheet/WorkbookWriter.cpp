/*
 * Writes a workbook to an .xlsx file with libxlsxwriter, taking the sheets from the model and
 * their cells from the store. It first prepares the surroundings, namely the thread's number
 * format and the limit on open files, then adds the sheets in tab order with widths and cells, and
 * closes the book, which is when the file is put together. A failing library call becomes an Error
 * that says which part was being written.
 */
#include "spreadsheet/WorkbookWriter.h"

#include <locale.h>
#include <sys/resource.h>
#include <xlsxwriter.h>
#include <QDir>
#include <QFile>
#include <clocale>
#include <memory>

#include "shell/Error.h"

namespace vantrope {

namespace {

// Above this much cell data a sheet's XML may pass 4 GB, which needs ZIP64.
constexpr std::uint64_t kZip64Threshold = std::uint64_t(1) << 30;

// libxlsxwriter prints numbers and widths with printf, which follows LC_NUMERIC: in a German
// locale 0.5 would become "0,5" and spoil the file. Uses the C locale for this thread only.
class CNumericLocale {
public:
    // The thread's current locale is copied so that only LC_NUMERIC changes. On success newlocale
    // takes over the copy, so it is freed here only on failure. Both members then stay null and
    // the destructor has nothing to undo.
    CNumericLocale() {
        locale_t base = duplocale(uselocale(nullptr));
        if (base == nullptr) {
            return;
        }
        m_locale = newlocale(LC_NUMERIC_MASK, "C", base);
        if (m_locale == nullptr) {
            freelocale(base);
            return;
        }
        m_previous = uselocale(m_locale);
    }
    ~CNumericLocale() {
        if (m_locale != nullptr) {
            // The earlier locale goes back first, because a locale must not be freed while the
            // thread still uses it.
            uselocale(m_previous);
            freelocale(m_locale);
        }
    }
    // A copy would restore and free the same locale a second time.
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t m_locale = nullptr;
    locale_t m_previous = nullptr;
};

// In constant-memory mode libxlsxwriter keeps a temporary file open for every sheet.
void allowOpenFiles(std::size_t sheets) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    // The 256 leaves room for files open elsewhere in the process. Three sheets ask for 259, so a
    // soft limit of 1024 is left alone until there are more than 768 sheets.
    const rlim_t wanted = rlim_t(sheets) + 256;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted) {
        // Only the soft limit is raised, and no further than the hard limit, which an ordinary
        // process cannot exceed.
        limit.rlim_cur =
            limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

void check(lxw_error result, const QString& what) {
    if (result != LXW_NO_ERROR) {
        throw Error(QStringLiteral("Could not write the workbook (%1): %2")
                        .arg(what, QString::fromUtf8(lxw_strerror(result))));
    }
}

struct WorkbookDeleter {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

}  // namespace

void writeWorkbookFile(const Workbook::Impl& workbook, const CellStore& store, const QString& path,
                       std::time_t creationTime) {
    // Declared before the book so that it is destroyed after it. The C locale has to last through
    // workbook_close, which still formats numbers while assembling the file.
    const CNumericLocale cNumbers;
    allowOpenFiles(workbook.sheets.size());

    // Kept in a named variable because the options take a bare pointer into its buffer.
    QByteArray tempFolder = QFile::encodeName(QDir::tempPath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tempFolder.data();
    options.use_zip64 = store.bytesStored() > kZip64Threshold ? LXW_TRUE : LXW_FALSE;
    const QByteArray fileName = QFile::encodeName(path);
    // Frees the book when anything below throws. The release at the end gives it up, so that it is
    // not freed twice.
    std::unique_ptr<lxw_workbook, WorkbookDeleter> book(
        workbook_new_opt(fileName.constData(), &options));
    if (!book) {
        throw Error(QStringLiteral("Could not start writing the workbook \"%1\": out of memory.")
                        .arg(QDir::toNativeSeparators(path)));
    }

    lxw_doc_properties properties{};
    properties.created = creationTime;
    check(workbook_set_properties(book.get(), &properties), QStringLiteral("document properties"));

    for (const auto& sheet : workbook.sheets) {
        const Worksheet::Impl& source = sheet->impl();
        const QByteArray name = source.name.toUtf8();
        lxw_worksheet* target = workbook_add_worksheet(book.get(), name.constData());
        if (target == nullptr) {
            throw Error(
                QStringLiteral("Could not write the workbook: the worksheet \"%1\" could not be "
                               "added (its name was refused, or no temporary file could be made "
                               "in \"%2\").")
                    .arg(source.name, QDir::toNativeSeparators(QDir::tempPath())));
        }
        if (sheet.get() == workbook.active) {
            worksheet_activate(target);
        }
        const QString where = QStringLiteral("worksheet \"%1\"").arg(source.name);
        if (source.isFitted) {
            // The index is the zero-based column, as the library counts. Columns without a
            // positive width keep the default one.
            for (std::size_t column = 0; column < source.fittedWidths.size(); ++column) {
                if (source.fittedWidths[column] > 0) {
                    check(worksheet_set_column(target, lxw_col_t(column), lxw_col_t(column),
                                               double(source.fittedWidths[column]), nullptr),
                          where);
                }
            }
        }
        // Constant-memory mode writes a row out once a later one begins and cannot go back to it,
        // so the cells must come in row order. The store counts from 1 and the library from 0, so
        // row 1, column 1 is written at 0, 0.
        store.visitInOrder(source.cells, [&](const CellStore::StoredCell& cell) {
            const auto row = lxw_row_t(cell.row - 1);
            const auto column = lxw_col_t(cell.column - 1);
            const lxw_error result =
                cell.kind == CellKind::Number
                    ? worksheet_write_number(target, row, column, cell.number, nullptr)
                    : worksheet_write_string(target, row, column, cell.text, nullptr);
            // Tested here as well as in check so that the text naming the cell is built only on
            // failure, not for each of what may be millions of cells.
            if (result != LXW_NO_ERROR) {
                check(result,
                      where + QStringLiteral(", row %1, column %2").arg(cell.row).arg(cell.column));
            }
        });
    }
    // workbook_close frees the workbook whatever it returns.
    check(workbook_close(book.release()),
          QStringLiteral("file \"%1\"").arg(QDir::toNativeSeparators(path)));
}

}  // namespace vantrope
