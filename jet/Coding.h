// Little-endian values in byte buffers, the way every number of the file format is stored. Unchecked: callers
// make sure the bytes are there (ByteView is the checked reader for bytes that come from a file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace jet {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the codings assume a little-endian host");

template <class T>
T getLe(const uint8_t* p) {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
void putLe(uint8_t* p, T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(p, &v, sizeof(T));
}

inline uint16_t get16(const uint8_t* p) { return getLe<uint16_t>(p); }
inline uint32_t get32(const uint8_t* p) { return getLe<uint32_t>(p); }
inline void put16(uint8_t* p, uint16_t v) { putLe(p, v); }
inline void put32(uint8_t* p, uint32_t v) { putLe(p, v); }

// The same at an offset of a buffer.
inline uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return get16(b.data() + at); }
inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) { return get32(b.data() + at); }
inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) { put16(b.data() + at, v); }
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { put32(b.data() + at, v); }

template <class T>
void putLe(std::vector<uint8_t>& b, size_t at, T v) {
    putLe(b.data() + at, v);
}

// A value as its bytes.
template <class T>
std::vector<uint8_t> leBytes(T v) {
    std::vector<uint8_t> b(sizeof(T));
    putLe(b.data(), v);
    return b;
}

// Appends a value at the end of a buffer.
template <class T>
void appendLe(std::vector<uint8_t>& b, T v) {
    const size_t at = b.size();
    b.resize(at + sizeof(T));
    putLe(b.data() + at, v);
}

}  // namespace jet
