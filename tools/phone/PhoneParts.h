// The simulated phone's parts, shared by its files: the mixer model and its command table
// (Mixer.cpp), the pairing file (PairingFile.cpp), the server with its threads and the handshake
// (SimPhone.cpp); the fault modes are in Faults.cpp. Private to tools/phone.
#pragma once

#include "SimPhone.h"

#include "Faults.h"

#include "Outbox.h"
#include "RemoteLink.h"
#include "Wire.h"
#include "SecureRandom.h"
#include "Socket.h"
#include "rcrypto.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace simphone
{
// Bytes queued for one computer beyond which it is taken for gone.
constexpr size_t maxQueuedBytes = size_t(8) << 20;
// What a computer may store: one key and value at most maxValueBytes of JSON, the whole state
// at most maxStateBytes, so that the sealed "state" line (base64 adds a third) stays under wire::maxLineBytes.
constexpr size_t maxValueBytes = 4096;
constexpr size_t maxStateBytes = 512 * 1024;
// Every wait of a phone thread is bounded by this, so stop() is seen quickly.
constexpr int pollMs = 200;
constexpr int dockSize = 16;
// Lines from computers kept for received(): enough for any test, bounded for a long demo.
constexpr size_t maxKeptLines = 10000;

// The channels of the phone's engine, by engine number; meters use the first fifteen.
const char* const engineChannels[16] = {
    "Mic 1", "Mic 2", "Browser", "Player", "Master", "Echo", "Reverb", "Harm",
    "Chorus", "Guest", "Pad", "SG Link", "Phaser", "Flanger", "Guest 2", "Channel 5",
};
constexpr int meterChannels = 15;

struct StripDefault
{
    const char* name;
    double fader;
};
const StripDefault strips[] = {
    {"Mic 1", -4}, {"Mic 2", -5.5}, {"Guest", 0}, {"Guest 2", 0}, {"Browser", -12},
    {"Player", -12}, {"Pad", 0}, {"Chorus", -14}, {"Echo", -10}, {"Reverb", -8},
    {"Harm", -10}, {"Phaser", -10}, {"Flanger", -10}, {"Master", 0},
};
const char* const auxes[] = {"Chorus", "Echo", "Reverb", "Harm", "Phaser", "Flanger"};

// Reads a JSON value the way the phone's mixer does: numbers as they are, numeric text parsed,
// booleans as 0/1, anything else as `fallback`.
inline double number(const json& v, double fallback)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_boolean())
        return v.get<bool>() ? 1 : 0;
    if (v.is_string())
    {
        const std::string& s = v.get_ref<const std::string&>();
        char* end = nullptr;
        const double d = std::strtod(s.c_str(), &end);
        if (end != s.c_str() && *end == 0 && std::isfinite(d))
            return d;
    }
    return fallback;
}

inline double numberAt(const json& obj, const std::string& key, double fallback)
{
    const auto it = obj.find(key);
    return it == obj.end() ? fallback : number(*it, fallback);
}

inline bool randomBytes(std::vector<uint8_t>& out, size_t n)
{
    out.assign(n, 0);
    return secureRandom(out.data(), n);
}

inline std::string randomHex(size_t bytes)
{
    std::vector<uint8_t> b;
    if (!randomBytes(b, bytes))
        return {};
    std::string h = rcrypto::hex(b);
    rcrypto::wipe(b);
    return h;
}

// Six decimal digits, uniform: values at or above the largest multiple of 10^6 that fits in
// 32 bits are drawn again, so no code is likelier than another.
inline std::string randomCode()
{
    constexpr uint32_t limit = 4294000000u;
    for (int tries = 0; tries < 64; ++tries)
    {
        uint8_t b[4];
        if (!secureRandom(b, sizeof b))
            return {};
        const uint32_t v = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        if (v >= limit)
            continue;
        char out[8];
        std::snprintf(out, sizeof out, "%06u", unsigned(v % 1000000u));
        return out;
    }
    return {};
}

inline bool isSixDigits(const std::string& s)
{
    if (s.size() != 6)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Cuts a UTF-8 text to its first n code points.
inline std::string firstCodePoints(const std::string& s, size_t n)
{
    size_t count = 0, i = 0;
    for (; i < s.size(); ++i)
        if ((uint8_t(s[i]) & 0xC0) != 0x80 && count++ == n)
            break;
    return s.substr(0, i);
}

// "1.0.0" and later have a dock.
inline bool hasDock(const std::string& version)
{
    int major = 0;
    return std::sscanf(version.c_str(), "%d", &major) == 1 && major >= 1;
}

inline std::string fmt1(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", v);
    return b;
}

struct Button
{
    std::string label;
    int kind;           // 0 a mute button, otherwise an effect or key switch
    std::string strip;  // the strip a mute button mutes
    bool on = false;    // for switches; a mute button reads its strip's mute
};

struct Pad
{
    std::string name;
    bool loaded;
    std::string colour;
};

struct PairedComputer
{
    std::string id;
    std::string name;
    std::string key;  // the proof key: hex of SHA-256 of the token; the token itself is never kept
};

} // namespace simphone

// One computer's connection, served by its own thread; its outgoing queue has a writer of its
// own, so that a computer that stops reading holds up nobody else.
struct PhoneConn
{
    explicit PhoneConn(tolva::Outbox::Options outOptions) : out(sock, std::move(outOptions)) {}

    tolva::TcpSocket sock;
    std::string peer;
    std::thread thread;
    std::mutex sealLock;         // the sending half of `session`: records queue in their order
    rcrypto::Session session;
    int sealedSent = 0;          // under sealLock
    std::string tag;             // the computer's tag, set at the welcome
    std::string name;
    std::atomic<bool> welcomed {false};
    std::atomic<bool> done {false};
    tolva::Outbox out;           // the plain hi first, then sealed records; after `sock`, which it writes
    bool givenWay = false;       // under Impl::m: closed to make room for a newer computer
};

struct SimPhone::Impl
{
    Options o;
    std::string err;
    std::string code;            // under m once started
    int wrongCodes = 0;          // under m: wrong codes in a row
    Clock::time_point lockedUntil; // under m: no code is taken before this
    std::string phoneId;
    int boundPort = 0;
    tolva::TcpSocket listener;
    tolva::UdpSocket beaconSocket;
    std::thread acceptThread, beaconThread, tickThread;
    std::atomic<bool> stopping {false};
    bool running = false;

    // Held across a change and its report, so every computer sees changes in the order they
    // were applied, and a new computer's state snapshot and its joining are one step.
    std::mutex orderLock;
    // Guards everything below; never held while writing to a socket.
    mutable std::mutex m;
    std::list<std::shared_ptr<PhoneConn>> conns;
    std::vector<simphone::PairedComputer> pairs;
    json st = json::object();
    json byp = json::object();
    size_t stateBytes = 0;   // about the length of st and byp as text, kept up by storeLocked
    bool stateSized = false; // false: stateBytes is worked out afresh on the next store
    std::vector<simphone::Button> buttons;
    std::vector<simphone::Pad> pads;
    uint32_t playing = 0;
    Clock::time_point padEnds[simphone::dockSize];
    std::string lastHelloText;
    std::deque<std::string> lines;  // the latest maxKeptLines lines from computers
    uint64_t ownChanges = 0;        // changes made on the phone itself
    int accepted = 0;
    std::mt19937 sim;  // meters and the phone's own changes; nothing secret

    // Events for waitFor; taken without `m`, so a predicate may call any accessor.
    mutable std::mutex eventLock;
    mutable std::condition_variable eventCv;
    uint64_t events = 0;

    // Wakes the ticking thread on stop.
    std::mutex tickLock;
    std::condition_variable tickCv;

    explicit Impl(Options opts) : o(std::move(opts)) { initState(); }

    void notify();

    void log(const std::string& text);

    // A computer's name as it may appear in the log: a terminal must not take a name sent over
    // the network for control sequences.
    static std::string printable(const std::string& name);

    // ---- mixer state ----------------------------------------------------------------------

    void initState();

    json stateMessageLocked() const;

    bool mutedLocked(const std::string& strip) const;

    json ctlMessageLocked() const;

    // The signal each channel carries before its fader, as a meter would read it (dB).
    double sourceLevel(int channel, double t);

    json meterMessageLocked();

    // ---- sending --------------------------------------------------------------------------

    // The queue of one computer: a computer that lets it grow past the bound, or takes nothing
    // for 3 s, is not reading and is dropped; at the end what is queued still goes out. The
    // drop fault cuts the connection after faultRecord sealed records.
    tolva::Outbox::Options outboxOptions() const;

    // Seals and queues one line to one computer; false before the session.
    bool sendSealed(PhoneConn& c, const std::string& line);

    std::vector<std::shared_ptr<PhoneConn>> welcomedConns();

    // Caller holds orderLock.
    void broadcast(const std::string& line);

    // ---- changes --------------------------------------------------------------------------

    // Applies one change and reports it to every computer; `origin` is the tag of the computer
    // that made it, empty for a change made on the phone. With `onlyIfFits` a value the state
    // has no room for is dropped unreported. Caller holds orderLock.
    void applyP(const std::string& key, const json& value, const std::string& origin, bool onlyIfFits = false);

    // The report of one change as a line.
    static std::string pReport(const std::string& key, const std::string& valueText, const std::string& origin);

    void applySet(const std::string& plugin, const std::string& param, const json& value, const std::string& origin);

    void applyByp(const std::string& plugin, bool flag, const std::string& origin);

    // Caller holds orderLock.
    void sendCtl();

    // A dock index from a command: an integer 0..15, or -1.
    static int dockIndex(const json& msg);

    static size_t entryBytes(const std::string& key, const std::string& valueText) { return key.size() + valueText.size() + 4; }
    static size_t entryBytes(const std::string& key, const json& value) { return entryBytes(key, wire::lineOf(value)); }

    // Works out stateBytes afresh when it is not kept up yet. Caller holds m.
    void sizeStateLocked();

    // Stores one entry and keeps the running size of the state; `valueText`, when given, is
    // lineOf(value), so it is not made twice. Caller holds m.
    void storeLocked(json& table, const std::string& key, json value, const std::string* valueText = nullptr);

    // Whether a computer's value (as text, lineOf) for `key` may be stored. Caller holds m.
    bool fitsLocked(const std::string& key, const std::string& valueText, const json& table);

    bool fits(const std::string& key, const json& value, bool bypass = false);

    // One line from a welcomed computer.
    void command(const std::string& tag, const std::string& line);

    // What a computer may send, one entry per message type; anything else is ignored.
    struct Command
    {
        const char* type;
        bool needsDock; // only phone apps with a dock (1.0.0 and later) know it
        void (Impl::*run)(const json& msg, const std::string& tag);
    };
    static const Command commands[6];

    // Each command runs under orderLock, so its report keeps its place among the others.
    void commandP(const json& msg, const std::string& tag);

    void commandSet(const json& msg, const std::string& tag);

    void commandByp(const json& msg, const std::string& tag);

    void commandBtn(const json& msg, const std::string&);

    void commandPad(const json& msg, const std::string&);

    void commandPadStop(const json&, const std::string&);

    // ---- pairing file ---------------------------------------------------------------------

    bool loadPairings();

    // Caller holds m. Writes a temporary file readable by the owner only, then renames it over
    // the old one, so a crash never leaves half a file.
    bool savePairingsLocked();

    // ---- one connection -------------------------------------------------------------------

    void pauseUnlessStopping(int ms);

    // Meter lines (or, with controlBytes, lines of 700 KB of the byte 0x01) as fast as the
    // computer takes them, for `seconds`; the queue is kept short, so it is TCP that holds the
    // flood back.
    void flood(PhoneConn& c, int seconds, bool controlBytes);

    // Reads the next line into `line`; false when the connection ended, failed, sent an
    // overlong line or the phone is stopping.
    bool readLine(PhoneConn& c, wire::LineFramer& lines, std::string& line,
                  Clock::time_point deadline = Clock::time_point::max());

    void writePlain(PhoneConn& c, const std::string& text);

    json welcomeFor(PhoneConn& c, const std::string& token, const std::string& sproof);

    // Sends the welcome, the state and the dock, and from then on includes this computer in
    // every report. Caller holds orderLock.
    void join(PhoneConn& c, const json& welcome);

    // Decides on a hello: the pairing proof of a paired computer, else the code. Returns the
    // welcome to send, or null for a refusal; `why` then holds the phone's own reason, if any.
    json decide(PhoneConn& c, const json& hello, std::string& why);

    // Checks a typed code; a run of wrong ones makes a new code and a pause in which no code
    // is taken, so the code cannot be found by trying them all. During the pause `why` says so.
    bool codeAccepted(PhoneConn& c, const std::string& typed, std::string& why);

    // Answers the hi the way the fault mode says; false when the handshake goes on.
    bool answeredHiByFault(PhoneConn& c, wire::LineFramer& lines, std::string& line);

    void serve(PhoneConn& c);

    void runConn(const std::shared_ptr<PhoneConn>& c);

    // ---- threads --------------------------------------------------------------------------

    void reapLocked();
    bool makeRoomLocked();

    void acceptLoop();

    // Beacons from made-up loopback senders, each with an id of its own, as a hostile host on
    // the LAN could send them.
    void spoofBeacons(int senders);

    void beaconLoop();

    void tickLoop();

    // A fader nudge on an unlocked strip, as a singer would do on the phone.
    void ownChange();

    std::string beacon() const;
};
