// Lines from a hostile computer handed to the simulated phone's command handling: whatever
// arrives, nothing crashes, and the state keeps serialising into the messages every computer
// gets next ("state", "ctl", "m").
#include "fuzz_support.h"
#include "SimPhone.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A fresh phone (not started: no sockets, no threads) per input, so every input is
    // reproducible on its own.
    SimPhone::Options o;
    o.beaconIntervalMs = 0;
    o.meterIntervalMs = 0;
    auto phone = std::make_unique<SimPhone>(o);
    const std::string text(reinterpret_cast<const char*>(data), size);
    // One input may hold several lines, as a computer sends them.
    size_t start = 0;
    while (start <= text.size())
    {
        const size_t nl = text.find('\n', start);
        const size_t end = nl == std::string::npos ? text.size() : nl;
        phone->applyFromComputer(text.substr(start, end - start), "fz");
        start = end + 1;
    }
    for (const std::string& msg : {phone->stateMessage(), phone->ctlMessage(), phone->meterMessage()})
        require(nlohmann::json::parse(msg, nullptr, false).is_object());
    return 0;
}
