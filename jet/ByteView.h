// Bounds-checked little-endian reads from a byte range. Every decoder reads page bytes through it, so a bad
// offset or length found in a file becomes a decoding error instead of a read outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace jet {

class ByteView {
public:
    ByteView() = default;
    ByteView(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    explicit ByteView(std::span<const uint8_t> s) : m_data(s.data()), m_size(s.size()) {}

    const uint8_t* data() const { return m_data; }
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    // True when [offset, offset + length) lies inside the view.
    bool has(size_t offset, size_t length) const { return offset <= m_size && length <= m_size - offset; }

    // Sub-range; the caller checks has() first.
    ByteView sub(size_t offset, size_t length) const { return {m_data + offset, length}; }

    // Unchecked reads: callers check has() first.
    uint8_t u8(size_t o) const { return m_data[o]; }
    uint16_t u16(size_t o) const { return uint16_t(m_data[o] | (m_data[o + 1] << 8)); }
    uint32_t u24(size_t o) const {
        return uint32_t(m_data[o]) | uint32_t(m_data[o + 1]) << 8 | uint32_t(m_data[o + 2]) << 16;
    }
    uint32_t u32(size_t o) const {
        uint32_t v;
        std::memcpy(&v, m_data + o, 4);
        return v;  // little-endian host
    }
    uint64_t u64(size_t o) const {
        uint64_t v;
        std::memcpy(&v, m_data + o, 8);
        return v;
    }
    double f64(size_t o) const {
        double v;
        std::memcpy(&v, m_data + o, 8);
        return v;
    }
    float f32(size_t o) const {
        float v;
        std::memcpy(&v, m_data + o, 4);
        return v;
    }

private:
    const uint8_t* m_data = nullptr;
    size_t m_size = 0;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the decoders assume a little-endian host");

}  // namespace jet
