#include "shell/Settings.h"

#include <QSettings>

#include "core/BuildSettings.h"

namespace vantrope {

namespace {

// A fresh store each time, so that a changed location (QSettings::setPath) is always honoured:
// the native format in the user's scope, i.e. <configuration folder>/Quintrel.conf.
QSettings store() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope,
                     QString::fromUtf8(build::kSettingsApplication));
}

QString sectionKey(const QString& key) {
    return QString::fromUtf8(build::kDisplayName) + QLatin1Char('/') + key;
}

}  // namespace

QString Settings::read(const QString& key, const QString& fallback) {
    return store().value(sectionKey(key), fallback).toString();
}

void Settings::write(const QString& key, const QString& value) {
    QSettings settings = store();
    settings.setValue(sectionKey(key), value);
    settings.sync();
}

}  // namespace vantrope
