// RC4 keystream, used to unmask the header page and to decode the pages of encoded files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace jet {

class Rc4 {
public:
    Rc4(const uint8_t* key, size_t keyLength);
    // XORs `length` bytes of `data` with the keystream (applying it twice restores the input).
    void apply(uint8_t* data, size_t length);

private:
    std::array<uint8_t, 256> m_state{};
    uint8_t m_i = 0, m_j = 0;
};

// Applies RC4 keyed with the 4 little-endian bytes of `key`.
void rc4Apply(uint32_t key, uint8_t* data, size_t length);

}  // namespace jet
