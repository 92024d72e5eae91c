/*
 * Builds the engine's exception and words errno values.
 */
#include "core/Error.h"

#include <cstring>

namespace vantrope {

// m_what is made from m_description, which must therefore stay declared first.
Error::Error(QString description)
    : m_description(std::move(description)), m_what(m_description.toUtf8()) {}

QString systemMessage(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace vantrope
