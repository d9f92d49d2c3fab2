// The host's side of the bridge: the six native functions the page calls, the two events it
// receives, and the stored pairings behind them (which phone id belongs to an address, which
// token to a phone id). Knows nothing of widgets, so it runs in tests without a display.
//
// Tokens go to the credential store only. They travel to the connection, never to the page, a
// log or the settings file; a "tok_" key found in the settings file moves into the store.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "CredentialStore.h"
#include "RemoteLink.h"
#include "Settings.h"

namespace pairing
{
constexpr const char* version = TOLVA_VERSION; // from the build, see CMakeLists.txt
// What the page shows when the phone did not prove that it holds this computer's pairing. The
// pairing stays stored: anything on the network can fail a proof, so only a new pairing by code
// replaces it.
constexpr const char* replacementReason =
    "HP tidak membuktikan bahwa ia HP yang dipasangkan. Ketik kode yang tampil di HP untuk memasangkan lagi.";

// The host event about the credential store, and its payloads: "waiting" while the store has not
// answered for a moment (the system may be asking for the keyring's password), "answered" once it
// has, and, just before the welcome of a pairing whose token could not be stored, the reason:
// "unsaved-nostore", "unsaved-refused" or "unsaved-noanswer". The page then says the pairing
// will not be remembered.
constexpr const char* storeEvent = "rmstore";
std::string unsavedReason(CredentialStore::Problem problem);

// 32 lower-case hexadecimal digits from the system's random source.
std::string newClientId();

// One call of a native function, as the page's bridge posts it: {"eventId":"__juce__invoke",
// "payload":{"name","params","resultId"}}.
struct BridgeCall
{
    std::string name;
    nlohmann::ordered_json params = nlohmann::ordered_json::array();
    nlohmann::ordered_json resultId;
};
// The call in a message from the page; nothing for anything else, a value of the wrong type or
// one nested deeper than the link allows.
std::optional<BridgeCall> bridgeCall(const std::string& message);
} // namespace pairing

class Pairing
{
public:
    using Emit = std::function<void(const std::string& event, const std::string& text)>;

    // All references outlive this object. `toPage` delivers a host event ("rm", "rmclosed") to the page.
    Pairing(Settings& properties, CredentialStore& tokens, std::string& currentIp, RemoteLink& link,
            std::string computerName, Emit toPage);

    // At start: a client id exists afterwards (when the settings are available), and every token
    // still found in the settings file has moved into the credential store.
    void start();

    // Runs the native function `name` with the page's arguments; null for an unknown name.
    nlohmann::ordered_json invoke(const std::string& name, const nlohmann::ordered_json& params);

    // Native functions of other parts of the host, asked for a name this object does not know;
    // each answers nothing for a name that is not its own.
    using Functions = std::function<std::optional<nlohmann::ordered_json>(const std::string& name,
                                                                          const nlohmann::ordered_json& params)>;
    void addFunctions(Functions more) { moreFunctions.push_back(std::move(more)); }

    nlohmann::ordered_json rmPhones() const;
    nlohmann::ordered_json rmInfo() const;
    bool rmSetLang(const nlohmann::ordered_json& params);
    bool rmConnect(const nlohmann::ordered_json& params);
    bool rmSend(const nlohmann::ordered_json& params);
    bool rmDisconnect();

    // The link's two callbacks. `connection` is the serial number of the connection the line
    // came from: only the first welcome line of the current connection stores a pairing, filed
    // under the address that connection was opened for, and only when that connection paired by
    // a typed code or had the phone prove a stored pairing. A close of any other connection is
    // ignored. A failed proof (`ending`) forgets nothing; the page gets the replacement sentence.
    void lineFromPhone(const std::string& line, uint64_t connection);
    void connectionClosed(const std::string& reason, RemoteLink::Ending ending, uint64_t connection);

    // Runs a message from the page; the "__juce__complete" payload to answer with, if any.
    std::optional<nlohmann::ordered_json> bridgeMessage(const std::string& message);

    // The stored token for a phone address: the phone id from a fresh beacon at that address,
    // else the one last welcomed there; then that phone id's token. Empty when there is none.
    std::string tokenFor(const std::string& ip);

    std::string helloFor(const std::string& code) const;

private:
    // The token of a phone id from the store, moving it there from the settings file if needed.
    std::string storedToken(const std::string& uid);
    void migrateFromFile(const std::string& key);
    std::string beaconUid(const std::string& ip) const;

    Settings& properties;
    CredentialStore& tokens;
    std::string& currentIp;
    RemoteLink& link;
    std::string computerName;
    Emit toPage;
    uint64_t welcomedConnection = 0; // the connection whose first welcome has been seen

    // What the current connection was opened with: its welcome is filed under this address,
    // and it may pair only when the phone had to know something (the code it showed, or the
    // stored pairing it proved).
    struct Opened
    {
        uint64_t connection = 0;
        std::string ip;
        bool mayPair = false;
    };
    Opened opened;
    std::vector<Functions> moreFunctions;
};
