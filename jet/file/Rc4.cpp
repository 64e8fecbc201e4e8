/*
 * RC4: the constructor runs the key schedule over the 256-byte state, and apply() continues one
 * keystream across calls. Data XORed in pieces therefore matches XORing it in one call. rc4Apply
 * builds a fresh cipher on each call, so every call starts the keystream over.
 */
#include "jet/file/Rc4.h"

#include <utility>

namespace jet {

Rc4::Rc4(const uint8_t* key, size_t keyLength) {
    for (int k = 0; k < 256; ++k) m_state[k] = uint8_t(k);
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = uint8_t(j + m_state[k] + key[k % keyLength]);
        std::swap(m_state[k], m_state[j]);
    }
}

void Rc4::apply(uint8_t* data, size_t length) {
    for (size_t n = 0; n < length; ++n) {
        m_i = uint8_t(m_i + 1);
        m_j = uint8_t(m_j + m_state[m_i]);
        std::swap(m_state[m_i], m_state[m_j]);
        data[n] ^= m_state[uint8_t(m_state[m_i] + m_state[m_j])];
    }
}

void rc4Apply(uint32_t key, uint8_t* data, size_t length) {
    const uint8_t bytes[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    Rc4 rc4(bytes, 4);
    rc4.apply(data, length);
}

}  // namespace jet
