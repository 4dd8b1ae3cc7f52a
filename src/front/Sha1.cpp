/*
 * Computes a SHA-1 digest in one call over data that is wholly in memory. The data goes through a
 * Sha1State as full 64-byte blocks, then as one or two padded ones, and the digest is read last.
 * Blocks must go in order, since each changes the five words from which the next starts.
 */
#include "front/Sha1.h"

#include <bit>
#include <cstring>

namespace qelo::front {

namespace {

class Sha1State
{
public:
    void addBlock(const std::uint8_t *block)
    {
        std::uint32_t words[80];
        for (int i = 0; i < 16; ++i) {
            // Shifts join the bytes highest first, so the result does not depend on the machine's
            // byte order.
            words[i] = std::uint32_t(block[4 * i]) << 24 | std::uint32_t(block[4 * i + 1]) << 16
                       | std::uint32_t(block[4 * i + 2]) << 8 | std::uint32_t(block[4 * i + 3]);
        }
        for (int i = 16; i < 80; ++i)
            words[i] = std::rotl(words[i - 3] ^ words[i - 8] ^ words[i - 14] ^ words[i - 16], 1);

        std::uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f = 0;
            std::uint32_t k = 0;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            const std::uint32_t next = std::rotl(a, 5) + f + e + k + words[i];
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = next;
        }
        // Added, not assigned: the digest has to keep the effect of the earlier blocks.
        m_h[0] += a;
        m_h[1] += b;
        m_h[2] += c;
        m_h[3] += d;
        m_h[4] += e;
    }

    std::array<std::uint8_t, 20> digest() const
    {
        std::array<std::uint8_t, 20> digest{};
        // For i = 5 this takes bits 16 to 23 of m_h[1].
        for (int i = 0; i < 20; ++i)
            digest[size_t(i)] = std::uint8_t(m_h[i / 4] >> (24 - 8 * (i % 4)));
        return digest;
    }

private:
    std::uint32_t m_h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
};

} // namespace

std::array<std::uint8_t, 20> sha1(std::string_view data)
{
    Sha1State state;
    size_t offset = 0;
    for (; data.size() - offset >= 64; offset += 64)
        state.addBlock(reinterpret_cast<const std::uint8_t *>(data.data() + offset));

    // The rest, a single 1 bit, zeros, and the length in bits: one block or two.
    std::uint8_t tail[128] = {};
    const size_t rest = data.size() - offset;
    std::memcpy(tail, data.data() + offset, rest);
    tail[rest] = 0x80;
    // The marker and the length take 9 bytes: a rest of 55 just fills one block, 56 needs a
    // second.
    const size_t length = rest < 56 ? 64 : 128;
    const std::uint64_t bits = std::uint64_t(data.size()) * 8;
    // The length ends the last block, highest byte first: for "abc", `bits` is 24, so tail[63] is
    // 24 and the seven bytes before it are 0.
    for (int i = 0; i < 8; ++i)
        tail[length - 1 - size_t(i)] = std::uint8_t(bits >> (8 * i));
    state.addBlock(tail);
    if (length == 128)
        state.addBlock(tail + 64);
    return state.digest();
}

} // namespace qelo::front
