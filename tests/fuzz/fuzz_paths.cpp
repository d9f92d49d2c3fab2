// Any bytes, split anywhere: SHA-256, HMAC and ChaCha20 give the same bytes on the
// portable path as on the processor's instructions (where it has them), and the
// digest does not depend on how the message was fed.
#include "rcrypto.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Result {
    std::vector<uint8_t> digest, split, mac, stream;
    bool operator==(const Result& o) const {
        return digest == o.digest && split == o.split && mac == o.mac && stream == o.stream;
    }
};

Result compute(const uint8_t* data, size_t size) {
    Result r;
    r.digest = rcrypto::sha256(data, size);

    // The first byte chooses where the message is cut into two updates.
    const size_t cut = size ? data[0] % (size + 1) : 0;
    rcrypto::Sha256 h;
    h.update(data, cut);
    h.update(data + cut, size - cut);
    r.split = h.finish();

    // The first 40 bytes (or fewer) are the key, the rest the message.
    const size_t keyLen = size < 40 ? size : 40;
    r.mac = rcrypto::hmac(std::vector<uint8_t>(data, data + keyLen), std::vector<uint8_t>(data + keyLen, data + size));

    std::vector<uint8_t> key(32, 0x5a), nonce(12, 0);
    std::memcpy(key.data(), data, size < 32 ? size : 32);
    r.stream.assign(data, data + size);
    rcrypto::chacha20(key, nonce.data(), r.stream.data(), r.stream.size());
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    rcrypto::paths::choose(rcrypto::paths::Choice::portable);
    const Result portable = compute(data, size);
    rcrypto::paths::choose(rcrypto::paths::Choice::fastest);
    const Result fastest = compute(data, size);
    if (!(portable == fastest)) std::abort();
    if (portable.digest != portable.split) std::abort();
    return 0;
}
