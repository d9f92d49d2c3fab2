// Any datagram filed as a beacon leaves the phone table sound: malformed ones add nothing,
// accepted ones keep their fields within their limits.
#include "RemoteLink.h"

#include <cstdlib>
#include <string>

namespace
{

size_t characters(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

void require(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RemoteLink::Options o;
    o.beaconPort = -1;
    static RemoteLink link([](std::function<void()>) {}, o);
    constexpr int64_t now = 1700000000000;
    // Datagrams are read up to 2047 bytes.
    const std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 2047));
    const std::string ip = "10.0.0." + std::to_string(size % 7);
    link.beaconHeardAt(ip, text, now);
    const auto list = link.phonesAt(now);
    require(list.size() <= 7);
    for (const auto& phone : list)
    {
        require(phone.size() == 5);
        const std::string name = phone["name"], ver = phone["ver"], uid = phone["uid"];
        const int port = phone["port"];
        require(characters(name) <= 60 && characters(ver) <= 20);
        require(uid.size() <= 32 && uid.find_first_not_of("0123456789abcdef") == std::string::npos);
        require(port >= 1 && port <= 65535);
    }
    return 0;
}
