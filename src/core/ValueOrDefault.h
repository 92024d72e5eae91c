#pragma once

namespace vantrope {

// The default when the value is Null, else the value itself.
template <class Value>
Value ValueOrDefault(const Value& value, const Value& fallback) {
    return value.isNull() ? fallback : value;
}

}  // namespace vantrope
