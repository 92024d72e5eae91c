#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace vantrope {

// A growable run of bytes that, unlike std::string, does not clear what it is about to
// overwrite: writers reserve room for a whole cell once and then fill it through a pointer.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        m_data = std::move(other.m_data);
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_size = other.m_capacity = 0;
        return *this;
    }

    const char* data() const { return m_data.get(); }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    std::string_view view() const { return {m_data.get(), m_size}; }
    void clear() { m_size = 0; }
    void release() {
        m_data.reset();
        m_size = m_capacity = 0;
    }

    // Room for at least `bytes` more; the pointer is where they go, commit says how many came.
    char* reserve(std::size_t bytes) {
        if (m_capacity - m_size < bytes) {
            grow(m_size + bytes);
        }
        return m_data.get() + m_size;
    }
    void commit(std::size_t bytes) { m_size += bytes; }
    void shrinkTo(std::size_t size) { m_size = size; }

    void append(std::string_view bytes) {
        std::memcpy(reserve(bytes.size()), bytes.data(), bytes.size());
        m_size += bytes.size();
    }

private:
    void grow(std::size_t wanted) {
        std::size_t capacity = m_capacity < 4096 ? 4096 : m_capacity * 2;
        while (capacity < wanted) {
            capacity *= 2;
        }
        std::unique_ptr<char[]> grown(new char[capacity]);
        if (m_size > 0) {
            std::memcpy(grown.get(), m_data.get(), m_size);
        }
        m_data = std::move(grown);
        m_capacity = capacity;
    }

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

}  // namespace vantrope
