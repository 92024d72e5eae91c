#include "core/Error.h"

namespace vantrope {

Error::Error(QString description)
    : m_description(std::move(description)), m_what(m_description.toUtf8()) {}

}  // namespace vantrope
