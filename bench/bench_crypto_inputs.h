// The inputs that bench_crypto's two sides (ours, libsodium's) share, so both time the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes filled(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; i++) b[i] = uint8_t(seed + i * 131);
    return b;
}

inline const Bytes key32 = filled(32, 1);
inline const uint8_t nonce12[12] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
