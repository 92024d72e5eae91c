#include "shell/Translations.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>
#include <vector>

#include "shell/ProgramFolder.h"

namespace vantrope {

namespace {

const QString kProgramPrefix = QStringLiteral("vantrope_");

std::vector<std::unique_ptr<QTranslator>>& installed() {
    static std::vector<std::unique_ptr<QTranslator>> translators;
    return translators;
}

void removeInstalled() {
    for (const std::unique_ptr<QTranslator>& translator : installed()) {
        QCoreApplication::removeTranslator(translator.get());
    }
    installed().clear();
}

// The texts are written in English: a user who puts English (or no language at all) before
// the languages translated reads them as written.
bool isUntranslated(const QString& language) {
    return language == QLatin1String("C") || language == QLatin1String("POSIX") ||
           language == QLatin1String("en") || language.startsWith(QLatin1String("en-"));
}

// "de-DE" is looked for as vantrope_de_DE.qm, then vantrope_de.qm; "zh-Hant-TW" never falls
// back to the "zh_CN" of another script, nor "pt-PT" to "pt_BR".
std::unique_ptr<QTranslator> load(const QString& prefix, const QString& language,
                                  const QString& folder) {
    auto translator = std::make_unique<QTranslator>();
    QString name = language;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    if (!translator->load(prefix + name, folder) || translator->isEmpty()) {
        return nullptr;
    }
    return translator;
}

}  // namespace

QString translationsFolder() {
    return programFile(QStringLiteral("translations"));
}

QString installTranslations(const QString& folder, const QStringList& uiLanguages) {
    removeInstalled();
    for (const QString& language : uiLanguages) {
        if (isUntranslated(language)) {
            return {};
        }
        std::unique_ptr<QTranslator> own = load(kProgramPrefix, language, folder);
        if (!own) {
            continue;
        }
        const QString taken = QFileInfo(own->filePath()).baseName().mid(kProgramPrefix.size());
        // Qt's texts in the same language as ours, so that a box never mixes two.
        std::unique_ptr<QTranslator> qt = load(QStringLiteral("qtbase_"), taken,
                                               QLibraryInfo::path(QLibraryInfo::TranslationsPath));
        for (std::unique_ptr<QTranslator>* translator : {&qt, &own}) {
            if (*translator && QCoreApplication::installTranslator(translator->get())) {
                installed().push_back(std::move(*translator));
            }
        }
        return taken;
    }
    return {};
}

}  // namespace vantrope
