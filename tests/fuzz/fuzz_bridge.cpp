// Messages from the page, as a page script gone wrong may post them to the host's channel:
// whatever arrives, nothing throws or crashes, and a call that is answered names a string and
// carries an array. Functions that reach the network ("rmConnect") have their arguments
// converted but are not run.
#include "CredentialStore.h"
#include "Pairing.h"
#include "RemoteLink.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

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
    CredentialStore tokens { "Tolva Remote fuzz", 200 };
    std::string currentIp;
    RemoteLink link { [](std::function<void()>) {}, [] {
                         RemoteLink::Options o;
                         o.beaconPort = -1;
                         return o;
                     }() };
    Pairing pairing { properties, tokens, currentIp, link, "Fuzz", [](const std::string&, const std::string&) {} };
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
            pairing::argText(arg);
            pairing::argInt(arg);
        }
        return 0;
    }
    const auto result = host.pairing.invoke(call->name, call->params);
    require(!pairing::lineOf(result).empty());
    return 0;
}
