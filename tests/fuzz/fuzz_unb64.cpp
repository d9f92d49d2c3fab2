// Any text: unb64 never reads past it, and what it accepts is exactly what an
// independent reading of the acceptance rules accepts.
#include "rcrypto.h"

#include <cstdlib>
#include <cstring>

namespace {

int value(unsigned char c) {
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char* at = c ? std::strchr(alphabet, c) : nullptr;
    return at ? int(at - alphabet) : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    auto [ok, bytes] = rcrypto::unb64(text, size);

    // The reference: count symbols before the first '=', fail on anything else.
    size_t symbols = 0;
    bool valid = true;
    for (size_t i = 0; i < size && text[i] != '='; i++) {
        if (value(static_cast<unsigned char>(text[i])) < 0) {
            valid = false;
            break;
        }
        symbols++;
    }
    if (ok != valid) std::abort();
    if (!ok) {
        if (!bytes.empty()) std::abort();
        return 0;
    }
    if (bytes.size() != symbols * 6 / 8) std::abort();
    // Re-encoding gives back the symbols, except for dropped leftover bits.
    std::string again = rcrypto::b64(bytes);
    size_t whole = bytes.size() * 8 / 6;  // symbols carried in full by the bytes
    if (std::memcmp(again.data(), text, whole) != 0) std::abort();
    return 0;
}
