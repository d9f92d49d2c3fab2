// The OSC bridge functions with whatever a page script gone wrong may pass them: nothing throws
// or crashes, every answer is an object, and no setting is stored that the server would refuse.
// "on" is taken out of each configuration so that no run opens a socket.
#include "fuzz_support.h"
#include "Osc.h"
#include "Wire.h"

#include <cstdlib>

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::map<std::string, std::string> stored;
    static osc::Server server([](std::function<void()>) {}, [](const std::string&, const std::string&) {},
                              [](const std::string& k) { return stored.count(k) ? stored[k] : std::string(); },
                              [](const std::string& k, const std::string& v) { stored[k] = v; });
    osc::json params = wire::parseLine(std::string_view(reinterpret_cast<const char*>(data), size));
    if (params.is_discarded())
        return 0;
    require(server.oscSend(params).is_object());
    if (params.is_array() && !params.empty() && params[0].is_object())
        params[0].erase("on");
    const osc::json answer = server.oscConfig(params);
    require(answer.is_object() && answer.contains("ok"));
    require(!server.config().on);
    for (const std::string& ip : server.config().allow)
        require(osc::isDottedIPv4(ip));
    // What the page may hand to the encoder: any text, types and values.
    if (params.is_array() && params.size() >= 3 && params[0].is_string() && params[1].is_string())
        osc::encode(params[0].get<std::string>(), params[1].get<std::string>(), params[2]);
    return 0;
}
