// The record stream of an established session, as a hostile phone may write it: sealed records
// of its choosing (a welcome with the right or a wrong proof, any plaintext) mixed with raw bytes,
// split into reads anywhere. Whatever arrives, the connection ends at most once, delivers
// nothing after its reason, and never buffers more than the line limit.
//
// The session is made once per process (the key exchange would otherwise take most of the time)
// and each input starts from a copy of both halves, as a connection just past its hello.
#include "RemoteLink.h"
#include "fuzz_support.h"
#include "rcrypto.h"

#include <string>
#include <vector>

using fuzzsupport::publicOf;
using fuzzsupport::require;

namespace
{
struct Sessions
{
    rcrypto::Session desktop, phone;
};

const Sessions& sessions()
{
    static const Sessions both = [] {
        const std::vector<uint8_t> desktopSecret(32, 0x11), phoneSecret(32, 0x22);
        const std::vector<uint8_t> desktopKey = publicOf(desktopSecret), phoneKey = publicOf(phoneSecret);
        std::vector<uint8_t> shared(32);
        rcrypto::c25519::scalarmult(shared.data(), phoneSecret.data(), desktopKey.data());
        Sessions s;
        s.desktop.derive(shared, desktopKey, phoneKey, true);
        s.phone.derive(shared, desktopKey, phoneKey, false);
        s.desktop.sendCounter = s.phone.recvCounter = 1; // the hello has gone out as record 0
        return s;
    }();
    return both;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t flags = data[0];
    const size_t piece = 1 + data[1] % 64; // how the stream is split into reads
    data += 2;
    size -= 2;

    const std::string token = (flags & 1) ? std::string(64, 'c') : std::string();
    int reasons = 0;
    bool linesAfterReason = false;
    RemoteLink::Feeder feeder(sessions().desktop, token,
        [&](const std::string&) { linesAfterReason |= reasons > 0; },
        [&](const std::string&) { ++reasons; });
    rcrypto::Session phone = sessions().phone;

    // Segments split at 0xFF: a segment whose first byte is odd goes out sealed (its first byte's
    // bit 1 makes it a welcome with the right phone proof), any other as raw bytes.
    std::string stream;
    size_t start = 0;
    while (start <= size)
    {
        size_t end = start;
        while (end < size && data[end] != 0xFF)
            ++end;
        std::string segment(reinterpret_cast<const char*>(data) + start, end - start);
        if (!segment.empty() && (segment[0] & 1))
        {
            std::string line = segment.substr(1);
            if (segment[0] & 2)
                line = R"({"t":"welcome","sproof":")" + wire::phoneProof(token, phone.transcriptHash) + "\"}";
            stream += phone.seal(line) + "\n";
        }
        else
        {
            stream += segment;
        }
        start = end + 1;
    }

    bool ended = false;
    for (size_t at = 0; at < stream.size(); at += piece)
    {
        const bool alive = feeder.feed(stream.data() + at, std::min(piece, stream.size() - at));
        require(!(ended && alive));
        ended = !alive;
        require(feeder.pendingBytes() <= RemoteLink::maxPendingBytes);
    }
    require(reasons <= 1 && ended == (reasons == 1));
    require(!linesAfterReason);
    return 0;
}
