// Open Sound Control: show controllers, tablet layouts and button decks drive the phone's mixer
// through this computer. A UDP server of our own (off until the user switches it on, on
// 127.0.0.1 unless the local network is chosen with a list of allowed senders) checks every
// packet itself before anything reads a value from it, lets liblo decode and encode the
// messages, and hands each checked command to the message thread, which passes it on to the
// page. Answers and changes go back only to senders that are allowed. Plain C++, no Qt.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Socket.h"

namespace osc
{

using json = nlohmann::ordered_json;

// ---- the packet check ----

// A controller's packet is one small message or a bundle of a few: anything larger, deeper or
// fuller than these is no controller of ours and is dropped whole.
inline constexpr size_t maxPacketBytes = 8192;
inline constexpr int maxBundleDepth = 4; // a bundle inside a bundle ... four levels at most
inline constexpr size_t maxMessagesPerPacket = 64;
inline constexpr size_t maxAddressBytes = 96;
inline constexpr size_t maxArguments = 2;

// Why a packet was dropped.
enum class Fault
{
    none,
    empty,          // nothing, or a size that is not a multiple of four
    tooLarge,       // more than maxPacketBytes
    truncated,      // a string, an element or an argument runs past its end
    badPadding,     // a string not padded with zero bytes to a multiple of four
    badAddress,     // not an OSC address (no leading slash, characters outside printable ASCII)
    unknownAddress, // an OSC address, but none of ours (patterns with wildcards included)
    badTypes,       // no type tag string, or a type this server does not take
    badArgument,    // a number that is not finite, out of range, or the wrong count of arguments
    tooDeep,        // bundles nested deeper than maxBundleDepth
    tooMany,        // more than maxMessagesPerPacket messages
};
const char* faultName(Fault fault);

// One message of a packet, checked: an address of our address space and what it asks for.
struct Command
{
    std::string address; // as it was sent
    std::string kind;    // fader, faderdb, mute, pan, send, senddb, insert, button, pad, padstop,
                         // strips, subscribe, unsubscribe
    std::string strip;   // a position ("1" ...) or an internal name with underscores for spaces
    std::string item;    // the aux, the insert slot, the dock button or pad ("" where none)
    std::optional<double> value; // absent: a query, answered with the current value
};

// What an address of our address space asks for; nothing for any other address. The value's
// count and range are not looked at here.
std::optional<Command> commandOf(std::string_view address);

// Checks a whole packet, a message or a bundle, and decodes its messages. On any fault nothing
// of the packet counts: `out` is left empty.
Fault checkPacket(const uint8_t* data, size_t size, std::vector<Command>& out);

// One message encoded for the wire (liblo's encoder); empty when the types and values do not
// match ('i', 'f' take finite numbers, 's' a text).
std::vector<uint8_t> encode(const std::string& address, const std::string& types, const json& values);

// ---- senders ----

struct Peer
{
    std::string ip;
    int port = 0;
    std::string text() const { return ip + ":" + std::to_string(port); }
    bool operator==(const Peer&) const = default;
};
// "a.b.c.d:port" with a dotted IPv4 address and a port 1 ... 65535; nothing for anything else
// (host names included: nothing here ever asks a name service).
std::optional<Peer> peerOf(std::string_view text);
// A dotted IPv4 address in its plain form ("127.0.0.1", no leading zeros, no spaces).
bool isDottedIPv4(std::string_view text);
bool isLoopback(std::string_view ip);

// A sender may send this many messages a second, in bursts up to `burst`; beyond that its
// messages are dropped until its allowance has grown again. Senders are remembered by address,
// at most `maxSenders` of them (the longest quiet is forgotten first).
class FloodGate
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double rate = 500;
    static constexpr double burst = 1000;
    static constexpr size_t maxSenders = 64;

    bool admit(const std::string& ip, Clock::time_point now, size_t messages = 1);

private:
    struct Allowance
    {
        double tokens = burst;
        Clock::time_point last;
    };
    std::map<std::string, Allowance> senders;
};

// ---- the server ----

struct Config
{
    bool on = false;
    int port = 9000;
    bool lan = false;                 // every interface instead of 127.0.0.1 only
    std::vector<std::string> allow;   // senders allowed from the network (loopback always is)
    static constexpr size_t maxAllowed = 32;
    bool operator==(const Config&) const = default;
};

class Server
{
public:
    using Post = std::function<void(std::function<void()> call)>;
    // Delivers a host event to the page: its name and its payload (one JSON text).
    using ToPage = std::function<void(const std::string& event, const std::string& payload)>;
    // The stored configuration: read a key (empty when absent), write a key.
    using Load = std::function<std::string(const std::string& key)>;
    using Store = std::function<void(const std::string& key, const std::string& value)>;

    // A subscription lasts this long unless the subscriber renews it.
    static constexpr auto subscriptionLength = std::chrono::seconds(10);
    static constexpr size_t maxSubscribers = 16;
    // Commands waiting for the message thread; a flood beyond this is dropped.
    static constexpr size_t maxPending = 4096;
    static constexpr size_t maxSendBatch = 512;

    Server(Post post, ToPage toPage, Load load = {}, Store store = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Message thread. Takes the stored configuration and starts the server when it is on.
    void start();
    // Applies a configuration: the server stops and, when on, listens again as it says.
    void configure(const Config& config);
    const Config& config() const { return current; }
    json status() const;

    // The bridge's native functions of this subsystem; nothing for a name that is not one.
    std::optional<json> invoke(const std::string& name, const json& params);
    json oscConfig(const json& params);
    json oscSend(const json& params);

    // Sends one message to a sender (its answer goes to its subscription's reply port when it has
    // one) or, with `to` "*", to every live subscriber but `except`. Only allowed senders are
    // ever sent to. Answers how many datagrams went out.
    size_t send(const std::string& to, const std::string& address, const std::string& types, const json& values,
                const std::string& except = {});

    bool allowed(const std::string& ip) const;

private:
    struct Subscriber
    {
        Peer from;     // where its messages come from
        int replyPort; // where its answers go
        std::chrono::steady_clock::time_point until;
    };
    struct Pending
    {
        Command command;
        Peer from;
    };
    struct Inbox; // shared with posted calls, which may outlive the server

    void run(); // the server thread "tolva-osc"
    void receiveAll(std::vector<uint8_t>& buffer);
    void queue(std::vector<Command>& commands, const Peer& from);
    void drain(); // message thread
    // True for a new subscription (not a renewal): the page then sends it every current value.
    bool subscribe(const Command& command, const Peer& from);
    void stop();
    void dropExpired();
    void saveConfig();
    Peer replyPeer(const Peer& to) const;

    Post post;
    ToPage toPage;
    Load load;
    Store store;
    Config current;
    std::string bindError;

    // A socket that was shut down stays so: each start takes a new one.
    std::unique_ptr<tolva::UdpSocket> socket;
    std::thread thread;
    std::atomic<bool> exitRequested { false };
    FloodGate flood; // server thread only
    std::vector<Subscriber> subscribers; // message thread only
    std::shared_ptr<Inbox> inbox;

    std::atomic<uint64_t> received { 0 }, dropped { 0 }, strangers { 0 }, flooded { 0 };
};

} // namespace osc
