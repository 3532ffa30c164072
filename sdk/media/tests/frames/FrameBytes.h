#pragma once
// Hand-written frame bytes for the media tests, built apart from the SDK's frame builder.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace mediatest {

using Bytes = std::vector<uint8_t>;

inline void Put24(Bytes& b, size_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v >> 16));
}

inline uint32_t Date(int year, int month, int day, int hour, int minute, int second) {
    return uint32_t(second) | uint32_t(minute) << 6 | uint32_t(hour) << 12 | uint32_t(day) << 17 |
           uint32_t(month) << 22 | uint32_t((year - 2000) & 0x3F) << 26;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// gcc 12 at -O3 vectorises this fill for sizes it half knows and then sees a write past the end.
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
inline Bytes Payload(size_t n, uint8_t seed) {
    Bytes p(n);
    for (size_t i = 0; i < n; i++) p[i] = uint8_t(seed + i * 7);
    // No start code inside a payload of these tests unless a test wants one.
    for (size_t i = 0; i + 2 < n; i++)
        if (p[i] == 0 && p[i + 1] == 0) p[i + 1] = 0x55;
    return p;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

inline Bytes KeyFrame(size_t n, uint8_t seed = 1, int w = 320, int h = 176, int fps = 25,
                      uint32_t date = Date(2024, 5, 6, 7, 8, 9), int codec = 2, uint8_t type = 0xFC) {
    Bytes b = {0, 0, 1, type};
    int w8 = w / 8, h8 = h / 8;
    b.push_back(uint8_t(codec | ((w8 >> 8) & 3) << 4 | ((h8 >> 8) & 3) << 6));
    b.push_back(uint8_t(fps));
    b.push_back(uint8_t(w8));
    b.push_back(uint8_t(h8));
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(date >> (8 * i)));
    Put24(b, n);
    b.push_back(0);
    Bytes p = Payload(n, seed);
    b.insert(b.end(), p.begin(), p.end());
    return b;
}

inline Bytes PFrame(size_t n, uint8_t seed = 2) {
    Bytes b = {0, 0, 1, 0xFD};
    Put24(b, n);
    b.push_back(0);
    Bytes p = Payload(n, seed);
    b.insert(b.end(), p.begin(), p.end());
    return b;
}

inline Bytes Short(uint8_t type, uint8_t b4, uint8_t b5, const Bytes& payload) {
    // Sized once: gcc 12 at -O3 sees a bound error in vector::insert's growth that cannot happen.
    Bytes b(8 + payload.size());
    const uint8_t head[8] = {0, 0, 1, type, b4, b5, uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    std::copy(head, head + 8, b.begin());
    std::copy(payload.begin(), payload.end(), b.begin() + 8);
    return b;
}

inline Bytes Audio(size_t n, uint8_t codec = 14, uint8_t rate = 2, uint8_t seed = 3) {
    return Short(0xFA, codec, rate, Payload(n, seed));
}

inline Bytes Info(uint8_t sub, const Bytes& payload) { return Short(0xF9, sub, 0, payload); }

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace mediatest
