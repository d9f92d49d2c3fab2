// Messages from the page, as a page script gone wrong may post them to the host's channel:
// whatever arrives, nothing throws or crashes, and a call that is answered names a string and
// carries an array. Functions that reach the network ("rmConnect") have their arguments
// converted but are not run.
#include "fuzz_host.h"
#include "fuzz_support.h"

#include <string>

using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzhost::Host host;
    const std::string message(reinterpret_cast<const char*>(data), size);
    const auto call = pairing::bridgeCall(message);
    if (!call)
        return 0;
    require(call->params.is_array());
    require(call->resultId.is_null() || call->resultId.is_number() || call->resultId.is_string());
    if (call->name == "rmConnect")
    {
        for (const auto& arg : call->params)
        {
            wire::textOf(arg);
            wire::wholeNumber(arg);
        }
        return 0;
    }
    const auto result = host.pairing.invoke(call->name, call->params);
    require(!wire::lineOf(result).empty());
    return 0;
}
