// Packets as anyone on the network may send them to the OSC port: whatever arrives, the check
// never crashes or reads past the packet, a refused packet yields nothing, and what it takes is
// an address of our address space with a finite value.
#include "fuzz_support.h"
#include "Osc.h"

#include <cmath>
#include <cstdlib>

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<osc::Command> out;
    const osc::Fault fault = osc::checkPacket(data, size, out);
    require(fault != osc::Fault::none ? out.empty() : out.size() <= osc::maxMessagesPerPacket);
    for (const osc::Command& c : out)
    {
        require(osc::commandOf(c.address).has_value());
        require(!c.value || std::isfinite(*c.value));
        // What the page may answer with encodes again.
        require(!osc::encode(c.address, "f", osc::json::array({ c.value.value_or(0) })).empty());
    }
    return 0;
}
