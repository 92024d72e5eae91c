/*
 * Turns the dialog's properties into a Request, records it, and then takes the answer from the
 * test hook or from a modal Qt dialog. The queued answer and the last request are statics shared
 * by all CommonDialog objects, so they outlive any one of them until they are used up or reset.
 */
#include "widgets/CommonDialog.h"

#include <QFileDialog>

namespace vantrope {

namespace {
// An unset optional means no answer is queued; a set but empty name stands for a cancelled dialog.
std::optional<QString>& nextFileName() {
    static std::optional<QString> value;
    return value;
}
std::optional<CommonDialog::Request>& lastShown() {
    static std::optional<CommonDialog::Request> value;
    return value;
}
}  // namespace

void CommonDialog::setNextFileName(const QString& fileName) {
    nextFileName() = fileName;
}

std::optional<CommonDialog::Request> CommonDialog::lastRequest() {
    return lastShown();
}

void CommonDialog::resetTestHooks() {
    nextFileName().reset();
    lastShown().reset();
}

QList<CommonDialog::NameFilter> CommonDialog::parseFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QList<NameFilter> filters;
    // "Text (*.txt)|*.txt|" splits into three parts, the last one empty, and gives one pair; a
    // description without a pattern after it is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString pattern = parts[i + 1];
        // On the system the filter texts come from, "*.*" matches names without a dot too.
        pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
        filters.append({parts[i], pattern});
    }
    return filters;
}

void CommonDialog::ShowOpen(QWidget* parent) {
    Request request;
    request.title = DialogTitle;
    request.filters = parseFilter(Filter);
    // With three filters, a FilterIndex of 2 gives 1, 0 gives 0 and 9 gives 2. The inner qMax
    // keeps the upper bound at 0 when there are no filters.
    request.selectedFilter = qBound(0, FilterIndex - 1, qMax(0, int(request.filters.size()) - 1));
    request.fileName = FileName;
    request.directory = InitDir;
    request.readOnly = (Flags & kFlagReadOnly) != 0;
    // Recorded ahead of the hook's early return, so lastRequest() also works for calls the hook
    // answers.
    lastShown() = request;
    if (nextFileName()) {
        FileName = *nextFileName();
        // A queued answer serves one call; the next ShowOpen shows the dialog again.
        nextFileName().reset();
        return;
    }
    FileName = show(parent, request);
}

QString CommonDialog::show(QWidget* parent, const Request& request) {
    QFileDialog dialog(parent, request.title, request.directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog everywhere, so that the descriptions show exactly as given: the patterns
    // go after them in parentheses of their own, which the dialog hides.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::ReadOnly, request.readOnly);
    QStringList nameFilters;
    for (const NameFilter& filter : request.filters) {
        nameFilters << filter.description + QStringLiteral(" (") + filter.pattern +
                           QLatin1Char(')');
    }
    dialog.setNameFilters(nameFilters);
    // Without filters the list is empty and index 0 must not be read.
    if (request.selectedFilter < nameFilters.size()) {
        dialog.selectNameFilter(nameFilters[request.selectedFilter]);
    }
    if (!request.fileName.isEmpty()) {
        dialog.selectFile(request.fileName);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles().value(0);
}

}  // namespace vantrope
