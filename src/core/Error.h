#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace vantrope {

// The one exception type of the engine: every failing operation of the data layer and the
// workbook component raises it with a description that a user can act on. Reporting procedures
// catch it at their numbered step (see Procedure).
class Error : public std::exception {
public:
    explicit Error(QString description);

    const QString& description() const noexcept { return m_description; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

// The system's own words for an errno value, for the end of a description.
QString systemMessage(int error);

}  // namespace vantrope
