#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace vantrope {

// Where the wizard's translations are installed: translations/ in the program folder, one
// vantrope_<language>.qm for each language it speaks.
QString translationsFolder();

// Makes the wizard speak the first of the user's languages (QLocale's uiLanguages, in order:
// LANGUAGE, then LC_ALL, LC_MESSAGES, LANG) that `folder` holds a translation for, with Qt's own
// translation of its standard buttons and dialogs (qtbase_<language>.qm, where installed) beside
// it. English or the C locale met first, or no language translated: the texts stay as written.
// Replaces the translations installed by an earlier call. Gives the language taken, as in the
// file's name ("de", "pt_BR"), or an empty text for none.
QString installTranslations(const QString& folder = translationsFolder(),
                            const QStringList& uiLanguages = QLocale::system().uiLanguages());

}  // namespace vantrope
