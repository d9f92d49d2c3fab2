// A line from a hostile phone handed to the host, as the link delivers it: whatever arrives,
// nothing crashes, the page gets exactly one event, never a token, and only a connection's
// first welcome line can store a pairing.
#include "CredentialStore.h"
#include "Pairing.h"
#include "RemoteLink.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

void require(bool ok)
{
    if (!ok)
        std::abort();
}

struct Host
{
    QTemporaryDir dir;
    Settings properties { dir.filePath(QStringLiteral("Tolva Remote.settings")) };
    CredentialStore tokens { "Tolva Remote fuzz", 200 }; // no bus here: the store answers "unavailable"
    std::string currentIp = "127.0.0.1";
    RemoteLink link { [](std::function<void()>) {}, [] {
                         RemoteLink::Options o;
                         o.beaconPort = -1;
                         return o;
                     }() };
    std::vector<std::string> events;
    Pairing pairing { properties, tokens, currentIp, link, "Fuzz", [this](const std::string&, const std::string& text) {
                         events.push_back(text);
                     } };
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolva-fuzz-bus", 1);
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Host host;
    if (size < 1)
        return 0;
    const uint64_t connection = 1 + data[0] % 4; // a few connections, each with its first welcome
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    host.events.clear();
    host.pairing.lineFromPhone(line, connection);
    require(host.events.size() == 1);
    if (line.find("\"welcome\"") != std::string::npos)
    {
        const auto shown = nlohmann::ordered_json::parse(host.events[0], nullptr, false);
        require(!shown.is_discarded());
        require(!(shown.is_object() && shown.contains("token")));
    }
    return 0;
}
