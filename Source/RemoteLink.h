// The phone link: discovery of phones by UDP beacon, the one connection to a phone with its
// handshake and pairing proof, and the sealed line transport. Plain C++ and POSIX sockets; the
// host hands in a post function that runs a call on its message thread, in posting order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Wire.h"

namespace rcrypto
{
class Session;
}

class RemoteLink
{
public:
    // Runs `call` later on the message thread; calls run in the order they were posted.
    using PostFunction = std::function<void(std::function<void()> call)>;

    // Why a connection ended, as a named value beside the readable reason: only the desktop's
    // own failed check of the phone's proof may make the host forget a pairing, never a text
    // that the phone could have written itself.
    enum class Ending
    {
        other,
        phoneUnproven, // the phone did not prove, inside the sealed session, that it holds the pairing
    };

    // What a connection hands to the message thread: one line (with the serial number of its
    // connection) or the reason it ended. Reads as its text, so a handler may take a plain string.
    //
    // A line counts against the connection's inbound bound for as long as its receipt is held:
    // the posted call holds it until the handler returns, and a handler that hands the line on
    // to a slower consumer (the page) may keep a copy until that consumer has taken it, so that
    // the phone is slowed down to what the consumer manages.
    struct Delivery
    {
        std::string text;
        uint64_t connection = 0;
        Ending ending = Ending::other;
        std::shared_ptr<void> receipt;
        operator const std::string&() const { return text; }
    };
    using Handler = std::function<void(const Delivery&)>;

    static constexpr int defaultBeaconPort = 47831;
    static constexpr int defaultPhonePort = 47830;
    // A phone counts as present while its last beacon is younger than this.
    static constexpr int64_t freshnessMs = 4000;

    // The texts with which a connection ends (handed to closeHandler); wire::Reason names them.
    static constexpr const char* reasonNoAnswerPrefix = wire::reasonText(wire::Reason::noAnswer);
    static constexpr const char* reasonNoAnswerSentence = wire::noAnswerSentence;
    static constexpr const char* reasonDenied = wire::reasonText(wire::Reason::denied);
    static constexpr const char* reasonOldPhone = wire::reasonText(wire::Reason::oldPhone);
    static constexpr const char* reasonBadKey = wire::reasonText(wire::Reason::badKey);
    static constexpr const char* reasonUnverified = wire::reasonText(wire::Reason::unverified);
    static constexpr const char* reasonBadRecord = wire::reasonText(wire::Reason::badRecord);
    static constexpr const char* reasonLost = wire::reasonText(wire::Reason::lost);

    // JSON values from the phone (and from the page) nest at most this deep (wire::parseLine).
    static constexpr int maxNesting = wire::maxNesting;

    struct Options
    {
        // UDP port for beacons; 0 binds a free port (tests read it back with beaconPort()),
        // a negative value runs no discovery at all.
        int beaconPort = defaultBeaconPort;
        // Pause between TCP connection attempts and the time-out of each attempt.
        int attemptPauseMs = 500;
        int attemptTimeoutMs = 3000;
        // A session in which no whole record arrives for this long has lost its link: the phone
        // sends meters ten times a second, and a Wi-Fi drop without a reset leaves TCP quiet.
        // Stray bytes or empty lines do not count, or a trickle would keep a dead session open.
        int silenceMs = 5000;
        // Called on the connection thread just before each TCP connection attempt (1 to 4),
        // so tests can watch the attempts; empty in the program.
        std::function<void(int attempt)> attemptObserver;
        // How far the consumers may fall behind the phone (lines posted whose receipts are still
        // held: on the message thread, or on their way to the page) before the connection stops
        // reading, so that TCP slows the phone down. Bytes are counted at their cost to deliver.
        // One mebibyte is at most two of the longest lines, which the page takes in well under
        // 100 ms, so a page call or "Putuskan" never waits behind more than that.
        size_t backlogLines = 1024;
        size_t backlogBytes = size_t(1) << 20;
        // Lines waiting to be written: a line not on the wire this long after it was handed
        // over, or a queue beyond this size, ends the connection as lost.
        int drainBoundMs = 3000;
        size_t outgoingBytes = size_t(8) << 20;
    };

    struct Phone
    {
        std::string ip;   // sender address of the datagram, dotted IPv4
        std::string name; // at most 60 characters
        std::string ver;  // at most 20 characters
        std::string uid;  // up to 32 characters from 0-9a-f
        int32_t port = defaultPhonePort;
        int64_t lastHeardMs = 0;
    };

    explicit RemoteLink(PostFunction post);
    RemoteLink(PostFunction post, Options options);
    // Ends the connection silently (bounded wait), then stops discovery (bounded wait).
    ~RemoteLink();

    RemoteLink(const RemoteLink&) = delete;
    RemoteLink& operator=(const RemoteLink&) = delete;

    // Set on the message thread; called there with each line from the phone and with the
    // reason when a connection ends on its own. Calls posted before the link was destroyed
    // do nothing once it is gone.
    Handler lineHandler;
    Handler closeHandler;

    // The phone table keeps at most this many addresses: a LAN has a handful of phones, and a
    // flood of spoofed senders must not make the table (or every "phones" call) grow.
    static constexpr size_t maxPhones = 256;

    // Files one beacon (any thread; the discovery thread calls it). Malformed beacons are ignored.
    void beaconHeard(const std::string& senderIp, const std::string& text);
    void beaconHeardAt(const std::string& senderIp, const std::string& text, int64_t nowMs);

    // Array of {"ip","name","port","ver","uid"} for the fresh phones, ascending by address text.
    nlohmann::ordered_json phones() const;
    nlohmann::ordered_json phonesAt(int64_t nowMs) const;

    // The bound beacon port, or -1 when discovery could not bind.
    int beaconPort() const;

    // Replaces any connection (silently) by a new one to ip:port; answers the new connection's
    // serial number, the one its lines and its reason carry.
    uint64_t connect(const std::string& ip, int port, const std::string& helloJson, const std::string& token);
    // The serial number of the connection the link holds; 0 after disconnect() or before any.
    // What a connection posted shortly before it was replaced still arrives with its old number.
    uint64_t currentConnection() const { return current; }
    // False without a connection, before the session is ready or once the connection has ended;
    // true when sealed and queued for writing (never waits on the network).
    bool send(const std::string& line);
    // Ends the connection without a reason.
    void disconnect();

    static int64_t wallClockMs();

    class Beacon;
    class Conn;
    struct Anchor;
    struct ConnCore;

    // The reading side of one connection without a socket or a thread: bytes in, lines and a
    // reason out through the two functions, exactly as a connection would post them. For fuzzing
    // and for tests of the framing rules that a socket cannot pin down (where reads split).
    class Feeder
    {
    public:
        // secretKey: the 32-byte ephemeral secret this side uses for the handshake; publicKey
        // its public key when the caller has it at hand (else it is computed).
        Feeder(std::vector<uint8_t> secretKey, std::string helloJson, std::string token,
               Handler onLine, Handler onClose, std::vector<uint8_t> publicKey = {});
        // A reading side whose handshake is done: `established` is the desktop's half of the
        // session, its hello sent; with a 64-character token the phone's proof is awaited. Lets
        // a fuzzer spend its time on the record stream rather than on a key exchange per input.
        Feeder(const rcrypto::Session& established, std::string token, Handler onLine, Handler onClose);
        // The records the connection has sealed so far (the hello first), without newlines.
        std::vector<std::string> takeOutgoing();
        ~Feeder();
        Feeder(const Feeder&) = delete;
        Feeder& operator=(const Feeder&) = delete;

        std::vector<uint8_t> publicKey() const;
        // False once the bytes have ended the connection with a reason; later bytes are ignored.
        bool feed(const void* data, size_t n);
        size_t pendingBytes() const;

    private:
        std::shared_ptr<ConnCore> core;
        bool ended = false;
    };

    // Bytes of one line without a newline that a connection buffers before dropping them.
    static constexpr size_t maxPendingBytes = wire::maxLineBytes;

private:
    PostFunction post;
    Options options;
    std::shared_ptr<Anchor> anchor; // lets posted calls find out whether the link still exists
    std::unique_ptr<Beacon> beacon;
    std::unique_ptr<Conn> conn;
    uint64_t connections = 0; // serial number of the latest connection
    uint64_t current = 0;     // serial number of the connection held, 0 for none
    mutable std::mutex tableLock;
    std::map<std::string, Phone> phoneTable;
};
