// What the fuzz targets share: a check that stops the run, and the curve's public key of a
// fixed secret.
#pragma once

#include "rcrypto.h"

#include <cstdlib>
#include <vector>

namespace fuzzsupport
{

inline void require(bool ok)
{
    if (!ok)
        std::abort();
}

inline std::vector<uint8_t> publicOf(const std::vector<uint8_t>& secret)
{
    std::vector<uint8_t> pk(32);
    rcrypto::c25519::scalarmult(pk.data(), secret.data(), rcrypto::c25519::basePoint);
    return pk;
}

} // namespace fuzzsupport
