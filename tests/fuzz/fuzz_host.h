// The host's non-widget half for the fuzz targets, as MainComponent wires it: no session bus
// (the credential store answers "unavailable"), a settings file in a scratch folder, a link
// without discovery whose posted calls are dropped. Included by exactly one file per target,
// which therefore gets this LLVMFuzzerInitialize.
#pragma once

#include "CredentialStore.h"
#include "Pairing.h"
#include "RemoteLink.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzhost
{

inline void start(int* argc, char*** argv)
{
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolva-fuzz-bus", 1);
    static QCoreApplication app(*argc, *argv);
}

inline RemoteLink::Options noDiscovery()
{
    RemoteLink::Options o;
    o.beaconPort = -1;
    return o;
}

struct Host
{
    QTemporaryDir dir;
    Settings properties { dir.filePath(QStringLiteral("Tolva Remote.settings")) };
    CredentialStore tokens { "Tolva Remote fuzz", 200 };
    std::string currentIp = "127.0.0.1";
    RemoteLink link { [](std::function<void()>) {}, noDiscovery() };
    std::vector<std::string> events;  // texts of the "rm" and "rmclosed" events, in order
    std::vector<std::string> notices; // the credential store's events ("rmstore"), in order
    Pairing pairing { properties, tokens, currentIp, link, "Fuzz",
                      [this](const std::string& name, const std::string& text) {
                          (name == pairing::storeEvent ? notices : events).push_back(text);
                      } };
};

} // namespace fuzzhost

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzhost::start(argc, argv);
    return 0;
}
