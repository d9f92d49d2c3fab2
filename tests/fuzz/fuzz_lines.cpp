// Bytes from a hostile phone fed to a connection's reading side. Optionally the harness plays
// a real phone first (its hi, then records sealed under the mirror session) so that the sealed
// phase and the welcome check are reached too. Whatever arrives, the connection ends at most
// once, delivers nothing after its reason, and never buffers more than the line limit.
#include "RemoteLink.h"
#include "fuzz_support.h"
#include "rcrypto.h"

#include <string>
#include <vector>

using fuzzsupport::publicOf;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t flags = data[0];
    const size_t piece = 1 + data[1] % 64; // how the stream is split into reads
    data += 2;
    size -= 2;

    const std::string token = (flags & 1) ? std::string(64, 'c') : std::string();
    // Fixed keys, worked out once: the curve arithmetic would otherwise dominate every run.
    static const std::vector<uint8_t> desktopSecret(32, 0x11), phoneSecret(32, 0x22);
    static const std::vector<uint8_t> desktopKey = publicOf(desktopSecret), phoneKey = publicOf(phoneSecret);
    static const std::vector<uint8_t> shared = [] {
        std::vector<uint8_t> s(32);
        rcrypto::c25519::scalarmult(s.data(), phoneSecret.data(), desktopKey.data());
        return s;
    }();

    int reasons = 0;
    bool linesAfterReason = false;
    RemoteLink::Feeder feeder(desktopSecret, R"({"t":"hello","code":"","id":"x","name":"y"})", token,
        [&](const std::string&) { linesAfterReason |= reasons > 0; },
        [&](const std::string&) { ++reasons; }, desktopKey);

    std::string stream;
    rcrypto::Session phone;
    const bool playPhone = flags & 2;
    if (playPhone)
    {
        stream = "{\"t\":\"hi\",\"v\":1,\"epk\":\"" + rcrypto::b64(phoneKey) + "\"}\n";
        phone.derive(shared, desktopKey, phoneKey, false);
    }
    // Segments split at 0xFF: in the sealed phase a segment whose first byte is odd goes out
    // sealed (its first byte's bit 1 adds the right phone proof as a welcome), else as raw bytes.
    size_t start = 0;
    while (start <= size)
    {
        size_t end = start;
        while (end < size && data[end] != 0xFF)
            ++end;
        std::string segment(reinterpret_cast<const char*>(data) + start, end - start);
        if (playPhone && !segment.empty() && (segment[0] & 1))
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
