// The phone's answer to the hi, as a hostile phone may write it: whatever arrives, the
// connection either ends with exactly one reason and seals nothing, or derives its session and
// seals exactly one record, the hello, which the phone opens as record 0. An "@" in the input
// stands for the phone's real key, so the fuzzer reaches the derived branch.
#include "RemoteLink.h"
#include "fuzz_support.h"
#include "rcrypto.h"

#include <string>
#include <vector>

using fuzzsupport::publicOf;
using fuzzsupport::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<uint8_t> desktopSecret(32, 0x31), phoneSecret(32, 0x42);
    static const std::vector<uint8_t> desktopKey = publicOf(desktopSecret), phoneKey = publicOf(phoneSecret);
    static const std::string phoneKeyText = rcrypto::b64(phoneKey);
    std::string answer;
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == '\n')
            break; // one answer line; what follows it is another Part's concern
        if (data[i] == '@')
            answer += phoneKeyText;
        else
            answer += char(data[i]);
    }
    if (answer.empty())
        return 0; // an empty line is skipped, not an answer
    answer += '\n';

    int reasons = 0, lines = 0;
    const std::string hello = R"({"t":"hello","code":"","id":"x","name":"y"})";
    RemoteLink::Feeder feeder(desktopSecret, hello, std::string(64, 'a'),
        [&](const std::string&) { ++lines; }, [&](const std::string&) { ++reasons; }, desktopKey);
    const bool goesOn = feeder.feed(answer.data(), answer.size());
    const auto sealed = feeder.takeOutgoing();
    require(lines == 0);
    if (!goesOn)
    {
        require(reasons == 1 && sealed.empty());
        return 0;
    }
    require(reasons == 0 && sealed.size() == 1);
    // The phone's mirror session opens the hello as its first record.
    std::vector<uint8_t> shared(32);
    rcrypto::c25519::scalarmult(shared.data(), phoneSecret.data(), desktopKey.data());
    rcrypto::Session phone;
    phone.derive(shared, desktopKey, phoneKey, false);
    std::string plain;
    require(phone.open(sealed[0], plain));
    require(plain.find("\"hello\"") != std::string::npos && plain.find("\"proof\"") != std::string::npos);
    return 0;
}
