// Any text offered as a record: open never crashes, refuses everything not
// sealed by the peer, and a refusal changes neither the line nor the counter;
// on every implementation path.
#include "rcrypto.h"

#include <cstdlib>
#include <string>

namespace {

struct Peers {
    rcrypto::Session desktop, phone;
    Peers() {
        uint8_t a[32], b[32], pa[32], pb[32], shared[32];
        for (int i = 0; i < 32; i++) {
            a[i] = uint8_t(i + 1);
            b[i] = uint8_t(0x80 + i);
        }
        rcrypto::c25519::scalarmult(pa, a, rcrypto::c25519::basePoint);
        rcrypto::c25519::scalarmult(pb, b, rcrypto::c25519::basePoint);
        rcrypto::c25519::scalarmult(shared, a, pb);
        std::vector<uint8_t> s(shared, shared + 32), ka(pa, pa + 32), kb(pb, pb + 32);
        desktop.derive(s, ka, kb, true);
        phone.derive(s, ka, kb, false);
    }
};

}  // namespace

namespace {

void openEverything(const uint8_t* data, size_t size) {
    static Peers peers;
    std::string text(reinterpret_cast<const char*>(data), size);

    // Fuzz input straight as a record: a forged tag never passes.
    rcrypto::Session phone = peers.phone;
    std::string line = "sentinel";
    if (phone.open(text, line)) std::abort();
    if (line != "sentinel" || phone.recvCounter != 0) std::abort();

    // Fuzz input as a plaintext: sealed by the peer it opens to itself, once.
    rcrypto::Session desktop = peers.desktop;
    phone = peers.phone;
    std::string record = desktop.seal(text);
    if (!phone.open(record, line) || line != text || phone.recvCounter != 1) std::abort();
    if (phone.open(record, line)) std::abort();

    // And a genuine record with one byte of it replaced by the input's first byte
    // at a position the input chooses: either the same record or refused.
    if (size >= 2) {
        rcrypto::Session sender = peers.desktop, receiver = peers.phone;
        std::string genuine = sender.seal("{\"t\":\"p\",\"k\":\"FADER|Mic 1\",\"v\":0.5}");
        std::string altered = genuine;
        altered[data[1] % altered.size()] = char(data[0]);
        std::string out = "sentinel";
        bool opened = receiver.open(altered, out);
        auto a = rcrypto::unb64(altered.data() + 1, altered.size() - 1);
        auto g = rcrypto::unb64(genuine.data() + 1, genuine.size() - 1);
        bool same = altered[0] == 'E' && a.first && a.second == g.second;
        if (opened != same) std::abort();
        if (!opened && (out != "sentinel" || receiver.recvCounter != 0)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // On the portable path, then on the processor's instructions where it has them.
    rcrypto::paths::choose(rcrypto::paths::Choice::portable);
    openEverything(data, size);
    rcrypto::paths::choose(rcrypto::paths::Choice::fastest);
    openEverything(data, size);
    return 0;
}
