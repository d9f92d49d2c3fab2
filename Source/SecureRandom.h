// The operating system's cryptographically secure random generator, the only
// source of the ephemeral X25519 secret.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills out[0..len) from the system generator (getrandom on Linux,
// arc4random_buf on macOS, BCryptGenRandom on Windows). There is no weaker
// fallback: when the generator fails, the buffer is zeroed and the result is
// false, and the caller must not go on with a key.
[[nodiscard]] bool secureRandom(uint8_t* out, size_t len);
