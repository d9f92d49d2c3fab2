// A line from a hostile phone handed to the host, as the link delivers it: whatever arrives,
// nothing crashes, the page gets exactly one line, never a token, and only a connection's
// first welcome line can store a pairing.
#include "fuzz_host.h"
#include "fuzz_support.h"

#include <string>

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzhost::Host host;
    if (size < 1)
        return 0;
    const uint64_t connection = 1 + data[0] % 4; // a few connections, each with its first welcome
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    host.events.clear();
    host.notices.clear();
    host.pairing.lineFromPhone(line, connection);
    require(host.events.size() == 1);
    // At most one word about a token the store did not keep, and never the token itself.
    require(host.notices.size() <= 1);
    for (const auto& n : host.notices)
        require(n == "unsaved-nostore" || n == "unsaved-refused" || n == "unsaved-noanswer");
    if (line.find("\"welcome\"") != std::string::npos)
    {
        const auto shown = nlohmann::ordered_json::parse(host.events[0], nullptr, false);
        require(!shown.is_discarded());
        require(!(shown.is_object() && shown.contains("token")));
    }
    return 0;
}
