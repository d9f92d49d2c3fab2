#include "SimPhone.h"

#include "Faults.h"

#include "RemoteLink.h"
#include "Wire.h"
#include "SecureRandom.h"
#include "Socket.h"
#include "rcrypto.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <list>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

namespace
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
double number(const json& v, double fallback)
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

double numberAt(const json& obj, const std::string& key, double fallback)
{
    const auto it = obj.find(key);
    return it == obj.end() ? fallback : number(*it, fallback);
}

bool randomBytes(std::vector<uint8_t>& out, size_t n)
{
    out.assign(n, 0);
    return secureRandom(out.data(), n);
}

std::string randomHex(size_t bytes)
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
std::string randomCode()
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

bool isSixDigits(const std::string& s)
{
    if (s.size() != 6)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool isLoopback(const std::string& address)
{
    in_addr a {};
    if (inet_pton(AF_INET, address.c_str(), &a) != 1)
        return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

// Cuts a UTF-8 text to its first n code points.
std::string firstCodePoints(const std::string& s, size_t n)
{
    size_t count = 0, i = 0;
    for (; i < s.size(); ++i)
        if ((uint8_t(s[i]) & 0xC0) != 0x80 && count++ == n)
            break;
    return s.substr(0, i);
}

// "1.0.0" and later have a dock.
bool hasDock(const std::string& version)
{
    int major = 0;
    return std::sscanf(version.c_str(), "%d", &major) == 1 && major >= 1;
}

std::string fmt1(double v)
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

} // namespace

// One computer's connection, served by its own thread, and written by a writer of its own, so
// that a computer that stops reading holds up nobody else.
struct PhoneConn
{
    tolva::TcpSocket sock;
    std::string peer;
    std::thread thread;
    std::thread writer;
    std::mutex writeLock;        // the outgoing queue and the sending half of `session`
    std::condition_variable outChanged;
    std::deque<std::string> out; // whole frames, in order
    size_t outBytes = 0;
    bool closing = false;        // the writer ends once the queue is empty
    bool writerRunning = false;
    bool writing = false;        // the writer holds a frame taken from the queue
    int framesWritten = 0;       // the plain hi first, then sealed records
    rcrypto::Session session;
    int sealedSent = 0;          // under writeLock
    std::string tag;             // the computer's tag, set at the welcome
    std::string name;
    std::atomic<bool> welcomed {false};
    std::atomic<bool> done {false};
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
    std::vector<PairedComputer> pairs;
    json st = json::object();
    json byp = json::object();
    size_t stateBytes = 0;   // about the length of st and byp as text, kept up by storeLocked
    bool stateSized = false; // false: stateBytes is worked out afresh on the next store
    std::vector<Button> buttons;
    std::vector<Pad> pads;
    uint32_t playing = 0;
    Clock::time_point padEnds[dockSize];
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

    void notify()
    {
        {
            std::lock_guard<std::mutex> g(eventLock);
            ++events;
        }
        eventCv.notify_all();
    }

    void log(const std::string& text)
    {
        if (o.log)
            o.log(text);
    }

    // A computer's name as it may appear in the log: a terminal must not take a name sent over
    // the network for control sequences.
    static std::string printable(const std::string& name)
    {
        std::string out = firstCodePoints(name, 60);
        for (char& ch : out)
            if (uint8_t(ch) < 0x20 || uint8_t(ch) == 0x7f)
                ch = '?';
        return out;
    }

    // ---- mixer state ----------------------------------------------------------------------

    void initState()
    {
        for (const auto& s : strips)
        {
            st[std::string("FADER|") + s.name] = s.fader;
            st[std::string("MUTE|") + s.name] = 0;
            st[std::string("PAN|") + s.name] = 0;
        }
        st["PAN|Guest 2"] = 0;
        st["NAME|Mic 1"] = "Vokal";
        st["INPUT|Mic 1"] = 0;
        st["INPUT|Mic 2"] = 1;
        st["INPUT|Guest"] = 0;
        st["INPUT|Guest 2"] = -1;
        const char* sources[] = {"Mic 1", "Mic 2", "Guest", "Guest 2", "Browser", "Player", "Pad"};
        for (const char* src : sources)
            for (const char* aux : auxes)
                st[std::string("SEND|") + src + "|" + aux] = -60;
        // Sends: both voices into Reverb and Echo, the guest into Reverb, the echo itself
        // into the reverb. Levels are in dB already, so the page converts nothing.
        st["SET|sendDb"] = 1;
        const char* const sendSlots[][7] = {
            {"Mic 1", "Reverb", "Echo", "-", "-", "-", "-"},
            {"Mic 2", "Reverb", "Echo", "-", "-", "-", "-"},
            {"Guest", "Reverb", "-", "-", "-", "-", "-"},
            {"Echo", "Reverb", "-", "-", "-", "-", "-"},
        };
        for (const auto& row : sendSlots)
            for (int i = 0; i < 6; ++i)
                st[std::string("SSL|") + row[0] + "|" + std::to_string(i)] = row[i + 1];
        st["SEND|Mic 1|Reverb"] = -12;
        st["SEND|Mic 1|Echo"] = -20;
        st["SEND|Mic 2|Reverb"] = -14;
        st["SEND|Mic 2|Echo"] = -24;
        st["SPRE|Mic 2|Echo"] = 1;
        st["SEND|Guest|Reverb"] = -18;
        st["SEND|Echo|Reverb"] = -20;
        st["LOCKS"] = json::array();
        st["HARMKEY|Harm"] = 12;
        st["Comp@Mic 1|Threshold"] = -18;
        st["Echo|Feedback"] = 35;
        byp["Comp@Mic 1"] = false;

        // Inserts as a current phone keeps them (its layout marks set), a few on each kind of strip;
        // the auxes keep their own effect and EQ by default.
        st["DEF106"] = 1;
        for (const char* mic : {"Mic 1", "Mic 2"})
            for (const char* mark : {"SPLIT|", "SIX|", "CSBACK|"})
                st[std::string(mark) + mic] = 1;
        const std::vector<std::vector<std::string>> slots = {
            {"Mic 1", "Channel Strip", "EQ 2"}, {"Mic 2", "Channel Strip", "Pitch Corrector"},
            {"Guest", "Comp"}, {"Guest 2"}, {"Browser", "EQ", "Ducking"}, {"Player", "Stereo Wider"},
            {"Pad", "padduck"}, {"SG Link"}, {"Master", "EQ", "Multiband", "Limiter"},
        };
        for (const auto& row : slots)
            for (size_t q = 0; q < 6; q++)
                st["SLOT|" + row[0] + "|" + std::to_string(q)] = q + 1 < row.size() ? row[q + 1] : "-";
        const struct { const char* strip; const char* code; int on; } ins[] = {
            {"Mic 1", "Vocal", 1}, {"Mic 1", "EQ 2", 1}, {"Mic 2", "Vocal", 1}, {"Mic 2", "Tune", 0},
            {"Guest", "Comp", 1}, {"Browser", "EQ", 1}, {"Browser", "DUCK", 1}, {"Player", "WIDE", 1},
            {"Pad", "DUCK", 1}, {"Master", "EQ", 1}, {"Master", "MB", 1}, {"Master", "LIM", 1},
            {"Reverb", "REV", 1}, {"Reverb", "EQ", 0}, {"Echo", "ECHO", 1}, {"Echo", "EQ", 0},
        };
        for (const auto& i : ins)
            st[std::string("INS|") + i.strip + "|" + i.code] = i.on;
        st["EQ 2@Mic 1|B2 Gain"] = 2.5;
        st["Comp@Guest|Threshold"] = -20;

        buttons = {
            {"Mute\nMic 1", 0, "Mic 1"}, {"Mute\nMic 2", 0, "Mic 2"}, {"Mute\nGuest", 0, "Guest"},
            {"Reverb", 1, "", true}, {"Delay", 1, ""}, {"Harmony", 1, ""}, {"Key\nC", 2, ""},
        };
        // Twelve pads with a sound (one without a colour of its own), the last four empty.
        pads = {
            {"Tepuk tangan", true, "#c05050"}, {"Tawa", true, "#5090c0"}, {"Drum roll", true, "#c0a040"},
            {"Terompet", true, ""}, {"Bel", true, "#60b060"}, {"Sorak", true, "#a060c0"},
            {"Jingle", true, "#4a8a8a"}, {"Air horn", true, "#c07030"}, {"Kentongan", true, "#8a7a50"},
            {"Hening", true, "#606070"}, {"Rekaman 1", true, "#5070a0"}, {"Penutup", true, "#a05070"},
        };
    }

    json stateMessageLocked() const
    {
        return json {{"t", "state"}, {"s", {{"st", st}, {"byp", byp}}}};
    }

    bool mutedLocked(const std::string& strip) const
    {
        return numberAt(st, "MUTE|" + strip, 0) != 0;
    }

    json ctlMessageLocked() const
    {
        json b = json::array(), p = json::array();
        for (int i = 0; i < dockSize; ++i)
        {
            if (i < int(buttons.size()))
            {
                const Button& x = buttons[size_t(i)];
                const bool on = x.kind == 0 ? mutedLocked(x.strip) : x.on;
                b.push_back({{"n", x.label}, {"on", on}, {"k", x.kind}});
            }
            else
                b.push_back({{"n", ""}, {"on", 0}, {"k", 0}});
            if (i < int(pads.size()))
                p.push_back({{"n", pads[size_t(i)].name}, {"h", pads[size_t(i)].loaded}, {"c", pads[size_t(i)].colour}});
            else
                p.push_back({{"n", ""}, {"h", false}, {"c", ""}});
        }
        return json {{"t", "ctl"}, {"b", b}, {"p", p}, {"pl", playing}};
    }

    // The signal each channel carries before its fader, as a meter would read it (dB).
    double sourceLevel(int channel, double t)
    {
        std::uniform_real_distribution<double> noise(-1.5, 1.5);
        const std::string name = engineChannels[channel];
        if (name == "Mic 1" || name == "Mic 2")
            return -20 + 8 * std::sin(t * (channel == 0 ? 2.1 : 1.7)) + noise(sim);
        if (name == "Guest" || name == "Guest 2")
            return -26 + 6 * std::sin(t * 0.9 + channel) + noise(sim);
        if (name == "Browser" || name == "Player")
            return -14 + 3 * std::sin(t * 0.5 + channel) + noise(sim);
        if (name == "Pad")
            return playing ? -8 + noise(sim) : -100;
        if (name == "SG Link")
            return -100;
        return -24 + 4 * std::sin(t * 0.7 + channel) + noise(sim);  // an aux return
    }

    json meterMessageLocked()
    {
        const double t = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
        std::string v, mu;
        double loudest = -100;
        double levels[meterChannels][2];
        for (int c = 0; c < meterChannels; ++c)
        {
            const std::string name = engineChannels[c];
            if (name == "Master")
                continue;
            const double fader = numberAt(st, "FADER|" + name, 0);
            const double pan = std::clamp(numberAt(st, "PAN|" + name, 0), -100.0, 100.0);
            double level = sourceLevel(c, t);
            if (mutedLocked(name) || fader <= -60 || level <= -100)
                level = -100;
            else
                level += fader;
            // Pan moves level from one side to the other: up to 6 dB down on the far side.
            levels[c][0] = level <= -100 ? -100 : level - std::max(0.0, pan) * 0.06;
            levels[c][1] = level <= -100 ? -100 : level + std::min(0.0, pan) * 0.06;
            loudest = std::max(loudest, level);
        }
        const int master = 4;
        const double masterFader = numberAt(st, "FADER|Master", 0);
        double ml = loudest <= -100 || mutedLocked("Master") || masterFader <= -60 ? -100 : loudest + 3 + masterFader;
        levels[master][0] = levels[master][1] = ml;
        for (int c = 0; c < meterChannels; ++c)
            for (int side = 0; side < 2; ++side)
            {
                if (!v.empty())
                    v += ',';
                v += fmt1(std::clamp(levels[c][side], -100.0, 6.0));
            }
        for (int c = 0; c < 16; ++c)
        {
            if (c)
                mu += ',';
            mu += mutedLocked(engineChannels[c]) ? "1" : "0";
        }
        return json {{"t", "m"}, {"v", v}, {"mu", mu}};
    }

    // ---- sending --------------------------------------------------------------------------

    // Queues one frame for the computer's writer. The caller holds c.writeLock. A computer
    // that lets its queue grow past the bound is not reading: it is dropped.
    void queueLocked(PhoneConn& c, std::string frame)
    {
        if (c.closing)
            return;
        // Nothing waiting and room in the socket: out at once, without waking the writer. The
        // attempt never waits, so a stalled computer still holds up nobody.
        if (c.writerRunning && !c.writing && c.out.empty())
        {
            const long n = c.sock.write(frame.data(), frame.size(), 0, 0);
            if (n == long(frame.size()))
            {
                frameWrittenLocked(c);
                return;
            }
            if (n > 0)
                frame.erase(0, size_t(n));
        }
        if (c.outBytes + frame.size() > maxQueuedBytes)
        {
            c.out.clear();
            c.outBytes = 0;
            c.closing = true;
            c.sock.shutdown();
        }
        else
        {
            c.outBytes += frame.size();
            c.out.push_back(std::move(frame));
        }
        c.outChanged.notify_all();
    }

    // Seals and queues one line to one computer; false before the session.
    bool sendSealed(PhoneConn& c, const std::string& line)
    {
        std::lock_guard<std::mutex> g(c.writeLock);
        if (!c.session.ready)
            return false;
        if (o.fault == Fault::hush && c.sealedSent >= o.faultRecord)
            return true; // gone quiet: nothing more leaves, and the connection stays
        std::string rec = c.session.seal(line);
        const int number = c.sealedSent++;
        if (o.fault == Fault::tamperRecord && number == o.faultRecord && rec.size() > 2)
            rec[2] = rec[2] == 'A' ? 'B' : 'A';
        rec += '\n';
        queueLocked(c, std::move(rec));
        return true;
    }

    // After each whole frame: the drop fault closes after faultRecord sealed records. The
    // caller holds c.writeLock.
    void frameWrittenLocked(PhoneConn& c)
    {
        const int sealedWritten = c.framesWritten++; // the first frame is the plain hi (or the eager burst)
        if (o.fault == Fault::drop && o.faultRecord > 0 && sealedWritten >= o.faultRecord)
            c.sock.shutdown();
    }

    // The computer's writer: frames in order; a stalled write drops that computer only.
    void writeLoop(PhoneConn& c)
    {
        for (;;)
        {
            std::string frame;
            {
                std::unique_lock<std::mutex> g(c.writeLock);
                c.outChanged.wait(g, [&] { return c.closing || !c.out.empty(); });
                if (c.out.empty())
                    return;
                frame = std::move(c.out.front());
                c.out.pop_front();
                c.outBytes -= frame.size();
                c.writing = true;
            }
            const bool whole = c.sock.write(frame.data(), frame.size()) == long(frame.size());
            std::lock_guard<std::mutex> g(c.writeLock);
            c.writing = false;
            if (!whole)
            {
                c.sock.shutdown();
                return;
            }
            frameWrittenLocked(c);
        }
    }

    // Lets the writer finish what is queued, then ends it.
    void finishWriter(PhoneConn& c)
    {
        {
            std::lock_guard<std::mutex> g(c.writeLock);
            c.closing = true;
        }
        c.outChanged.notify_all();
        if (c.writer.joinable())
            c.writer.join();
    }

    std::vector<std::shared_ptr<PhoneConn>> welcomedConns()
    {
        std::vector<std::shared_ptr<PhoneConn>> out;
        std::lock_guard<std::mutex> g(m);
        for (const auto& c : conns)
            if (c->welcomed && !c->done)
                out.push_back(c);
        return out;
    }

    // Caller holds orderLock.
    void broadcast(const std::string& line)
    {
        for (const auto& c : welcomedConns())
            sendSealed(*c, line);
    }

    // ---- changes --------------------------------------------------------------------------

    // Applies one change and reports it to every computer; `origin` is the tag of the computer
    // that made it, empty for a change made on the phone. Caller holds orderLock.
    void applyP(const std::string& key, const json& value, const std::string& origin)
    {
        bool dockChanged = false;
        {
            std::lock_guard<std::mutex> g(m);
            if (key.rfind("LOCK|", 0) == 0)
            {
                // A lock travels as its own change but lives in the LOCKS list.
                const std::string strip = key.substr(5);
                json locks = json::array();
                const auto it = st.find("LOCKS");
                if (it != st.end() && it->is_array())
                    for (const auto& x : *it)
                        if (!(x.is_string() && x.get<std::string>() == strip))
                            locks.push_back(x);
                if (number(value, 0) != 0)
                    locks.push_back(strip);
                storeLocked(st, "LOCKS", locks);
            }
            else
                storeLocked(st, key, value);
            for (const auto& b : buttons)
                if (b.kind == 0 && key == "MUTE|" + b.strip)
                    dockChanged = true;
        }
        json msg {{"t", "p"}, {"k", key}, {"v", value}};
        if (!origin.empty())
            msg["o"] = origin;
        broadcast(wire::lineOf(msg));
        if (dockChanged)
            sendCtl();
    }

    void applySet(const std::string& plugin, const std::string& param, const json& value, const std::string& origin)
    {
        {
            std::lock_guard<std::mutex> g(m);
            storeLocked(st, plugin + "|" + param, value);
        }
        json msg {{"t", "set"}, {"pl", plugin}, {"n", param}, {"v", value}};
        if (!origin.empty())
            msg["o"] = origin;
        broadcast(wire::lineOf(msg));
    }

    void applyByp(const std::string& plugin, bool flag, const std::string& origin)
    {
        {
            std::lock_guard<std::mutex> g(m);
            storeLocked(byp, plugin, flag);
        }
        json msg {{"t", "byp"}, {"id", plugin}, {"v", flag}};
        if (!origin.empty())
            msg["o"] = origin;
        broadcast(wire::lineOf(msg));
    }

    // Caller holds orderLock.
    void sendCtl()
    {
        if (!hasDock(o.version))
            return;
        std::string line;
        {
            std::lock_guard<std::mutex> g(m);
            line = wire::lineOf(ctlMessageLocked());
        }
        broadcast(line);
    }

    // A dock index from a command: an integer 0..15, or -1.
    static int dockIndex(const json& msg)
    {
        const auto it = msg.find("i");
        if (it == msg.end() || !it->is_number())
            return -1;
        const double d = it->get<double>();
        if (!(d >= 0 && d < dockSize) || d != std::floor(d))
            return -1;
        return int(d);
    }

    static size_t entryBytes(const std::string& key, const json& value) { return key.size() + wire::lineOf(value).size() + 4; }

    // Stores one entry and keeps the running size of the state. Caller holds m.
    void storeLocked(json& table, const std::string& key, json value)
    {
        if (!stateSized)
        {
            stateBytes = wire::lineOf(st).size() + wire::lineOf(byp).size();
            stateSized = true;
        }
        const auto it = table.find(key);
        if (it != table.end())
            stateBytes -= std::min(stateBytes, entryBytes(key, *it));
        stateBytes += entryBytes(key, value);
        table[key] = std::move(value);
    }

    // Whether a computer's value for `key` may be stored. Caller holds m.
    bool fitsLocked(const std::string& key, const json& value, const json& table)
    {
        const size_t added = entryBytes(key, value);
        if (added > maxValueBytes)
            return false;
        const auto it = table.find(key);
        const size_t old = it == table.end() ? 0 : entryBytes(key, *it);
        if (!stateSized)
            return added <= old || wire::lineOf(st).size() + wire::lineOf(byp).size() + added - old <= maxStateBytes;
        return added <= old || stateBytes + added - old <= maxStateBytes;
    }

    bool fits(const std::string& key, const json& value, bool bypass = false)
    {
        std::lock_guard<std::mutex> g(m);
        return fitsLocked(key, value, bypass ? byp : st);
    }

    // One line from a welcomed computer.
    void command(const std::string& tag, const std::string& line)
    {
        {
            std::lock_guard<std::mutex> g(m);
            lines.push_back(line);
            if (lines.size() > maxKeptLines)
                lines.pop_front();
        }
        notify();
        const json msg = wire::parseObject(line);
        const std::string t = wire::stringMember(msg, "t");
        for (const Command& c : commands)
            if (t == c.type)
            {
                if (c.needsDock && !hasDock(o.version))
                    return;
                std::lock_guard<std::mutex> order(orderLock);
                (this->*c.run)(msg, tag);
                return;
            }
    }

    // What a computer may send, one entry per message type; anything else is ignored.
    struct Command
    {
        const char* type;
        bool needsDock; // only phone apps with a dock (1.0.0 and later) know it
        void (Impl::*run)(const json& msg, const std::string& tag);
    };
    static const Command commands[6];

    // Each command runs under orderLock, so its report keeps its place among the others.
    void commandP(const json& msg, const std::string& tag)
    {
        const std::string k = wire::stringMember(msg, "k");
        if (!k.empty() && msg.contains("v") && fits(k, msg["v"]))
            applyP(k, msg["v"], tag);
    }

    void commandSet(const json& msg, const std::string& tag)
    {
        const std::string pl = wire::stringMember(msg, "pl"), n = wire::stringMember(msg, "n");
        if (!pl.empty() && !n.empty() && msg.contains("v") && fits(pl + "|" + n, msg["v"]))
            applySet(pl, n, msg["v"], tag);
    }

    void commandByp(const json& msg, const std::string& tag)
    {
        const std::string id = wire::stringMember(msg, "id");
        if (!id.empty() && msg.contains("v") && fits(id, true, true))
            applyByp(id, number(msg["v"], 0) != 0, tag);
    }

    void commandBtn(const json& msg, const std::string&)
    {
        const int i = dockIndex(msg);
        std::string muteStrip;
        bool muted = false;
        {
            std::lock_guard<std::mutex> g(m);
            if (i < 0 || i >= int(buttons.size()) || buttons[size_t(i)].label.empty())
                return;
            Button& b = buttons[size_t(i)];
            if (b.kind == 0)
            {
                muteStrip = b.strip;
                muted = !mutedLocked(b.strip);
            }
            else
                b.on = !b.on;
        }
        // A mute button changes the strip's mute on the phone: reported without "o",
        // since the computer did not write that key itself.
        if (!muteStrip.empty())
            applyP("MUTE|" + muteStrip, muted ? 1 : 0, "");
        else
            sendCtl();
    }

    void commandPad(const json& msg, const std::string&)
    {
        const int i = dockIndex(msg);
        {
            std::lock_guard<std::mutex> g(m);
            if (i < 0 || i >= int(pads.size()) || !pads[size_t(i)].loaded)
                return;
            playing |= 1u << i;
            padEnds[i] = Clock::now() + std::chrono::milliseconds(o.padPlayMs);
        }
        sendCtl();
    }

    void commandPadStop(const json&, const std::string&)
    {
        {
            std::lock_guard<std::mutex> g(m);
            playing = 0;
        }
        sendCtl();
    }

    // ---- pairing file ---------------------------------------------------------------------

    bool loadPairings()
    {
        if (o.stateFile.empty())
            return true;
        std::ifstream in(o.stateFile, std::ios::binary);
        if (!in)
            return true;  // no file yet: nothing paired
        std::stringstream ss;
        ss << in.rdbuf();
        const json j = wire::parseObject(ss.str());
        if (!j.is_object())
        {
            err = "pairing file is not readable: " + o.stateFile;
            return false;
        }
        if (phoneId.empty())
            phoneId = wire::hexOnly(wire::stringMember(j, "uid"), 32);
        const auto it = j.find("paired");
        if (it != j.end() && it->is_array())
            for (const auto& e : *it)
            {
                PairedComputer p {wire::stringMember(e, "id"), wire::stringMember(e, "name"), wire::stringMember(e, "key")};
                if (!p.id.empty() && wire::hexOnly(p.key, 64).size() == 64)
                    pairs.push_back(p);
            }
        return true;
    }

    // Caller holds m. Writes a temporary file readable by the owner only, then renames it over
    // the old one, so a crash never leaves half a file.
    bool savePairingsLocked()
    {
        if (o.stateFile.empty())
            return true;
        json arr = json::array();
        for (const auto& p : pairs)
            arr.push_back({{"id", p.id}, {"name", p.name}, {"key", p.key}});
        const std::string text = wire::lineOf(json {{"uid", phoneId}, {"paired", arr}}) + "\n";
        const std::string tmp = o.stateFile + ".tmp";
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
        if (!ok || std::rename(tmp.c_str(), o.stateFile.c_str()) != 0)
        {
            ::unlink(tmp.c_str());
            return false;
        }
        return true;
    }

    // ---- one connection -------------------------------------------------------------------

    void pauseUnlessStopping(int ms)
    {
        std::unique_lock<std::mutex> g(tickLock);
        tickCv.wait_for(g, std::chrono::milliseconds(ms), [this] { return stopping.load(); });
    }

    // Meter lines as fast as the computer takes them, for `seconds`; the queue is kept short,
    // so it is TCP that holds the flood back.
    void flood(PhoneConn& c, int seconds)
    {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (!stopping && Clock::now() < end && !c.done)
        {
            size_t queued;
            {
                std::lock_guard<std::mutex> g(c.writeLock);
                if (c.closing)
                    return;
                queued = c.outBytes;
            }
            if (queued > (size_t(1) << 20))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::string meters;
            {
                std::lock_guard<std::mutex> g(m);
                meters = wire::lineOf(meterMessageLocked());
            }
            for (int i = 0; i < 100; ++i)
                sendSealed(c, meters);
        }
    }

    // Reads the next line into `line`; false when the connection ended, failed, sent an
    // overlong line or the phone is stopping.
    bool readLine(PhoneConn& c, wire::LineFramer& lines, std::string& line,
                  Clock::time_point deadline = Clock::time_point::max())
    {
        for (;;)
        {
            if (lines.next(line))
                return true;
            if (lines.overlong())
                return false;
            if (stopping || Clock::now() >= deadline)
                return false;
            const tolva::Wait w = c.sock.waitReadable(pollMs);
            if (w == tolva::Wait::timeout)
                continue;
            if (w == tolva::Wait::error)
                return false;
            char buf[4096];
            const long n = c.sock.read(buf, sizeof buf);
            if (n == tolva::TcpSocket::wouldBlock)
                continue;
            if (n <= 0)
                return false;
            lines.append(buf, size_t(n));
            if (o.fault == Fault::slowReader && c.welcomed)
                pauseUnlessStopping(1000); // 4 KB a second: about 8 KB every 2 s
        }
    }

    void writePlain(PhoneConn& c, const std::string& text)
    {
        std::lock_guard<std::mutex> g(c.writeLock);
        queueLocked(c, text);
    }

    json welcomeFor(PhoneConn& c, const std::string& token, const std::string& sproof)
    {
        return wire::welcome(c.tag, o.name, o.version, phoneId, token, sproof);
    }

    // Sends the welcome, the state and the dock, and from then on includes this computer in
    // every report. Caller holds orderLock.
    void join(PhoneConn& c, const json& welcome)
    {
        std::string state, ctl;
        {
            std::lock_guard<std::mutex> g(m);
            state = wire::lineOf(stateMessageLocked());
            ctl = wire::lineOf(ctlMessageLocked());
        }
        std::string welcomeText = wire::lineOf(welcome);
        if (o.fault == Fault::deepWelcome)
        {
            // Written as text: the phone's own JSON must not recurse through it either.
            constexpr size_t depth = 100000;
            welcomeText.insert(welcomeText.size() - 1, ",\"x\":" + std::string(depth, '[') + std::string(depth, ']'));
        }
        sendSealed(c, welcomeText);
        sendSealed(c, state);
        if (hasDock(o.version))
            sendSealed(c, ctl);
        c.welcomed = true;
    }

    // Decides on a hello: the pairing proof of a paired computer, else the code. Returns the
    // welcome to send, or null for a refusal.
    json decide(PhoneConn& c, const json& hello)
    {
        const std::string id = wire::stringMember(hello, "id");
        const std::string proof = wire::stringMember(hello, "proof");
        c.name = printable(wire::stringMember(hello, "name"));
        const auto& th = c.session.transcriptHash;

        if (!proof.empty())
        {
            std::string key;
            {
                std::lock_guard<std::mutex> g(m);
                for (const auto& p : pairs)
                    if (p.id == id)
                        key = p.key;
            }
            if (!key.empty())
            {
                const std::vector<uint8_t> k(key.begin(), key.end());
                if (rcrypto::sameText(proof, wire::desktopProof(k, th)))
                {
                    std::string sproof = wire::phoneProof(k, th);
                    if (o.fault == Fault::wrongSproof)
                        sproof[0] = sproof[0] == '0' ? '1' : '0';
                    log("Computer \"" + c.name + "\" reconnected with its pairing.");
                    return welcomeFor(c, "", sproof);
                }
            }
        }

        if (!codeAccepted(c, wire::stringMember(hello, "code")))
            return json();
        const std::string token = randomHex(32);
        if (token.empty() || id.empty())
            return json();
        {
            std::lock_guard<std::mutex> g(m);
            const std::string key = [&] {
                const auto k = wire::proofKey(token);
                return std::string(k.begin(), k.end());
            }();
            std::erase_if(pairs, [&](const PairedComputer& p) { return p.id == id; });
            pairs.push_back({id, c.name, key});
            if (!savePairingsLocked())
                log("The pairing file could not be written.");
        }
        log("Computer \"" + c.name + "\" paired by code.");
        std::string sproof;
        if (o.fault == Fault::wrongSproof)
            sproof = randomHex(32);
        return welcomeFor(c, token, sproof);
    }

    // Checks a typed code; a run of wrong ones makes a new code and a pause in which no code
    // is taken, so the code cannot be found by trying them all.
    bool codeAccepted(PhoneConn& c, const std::string& typed)
    {
        std::string told;
        {
            std::lock_guard<std::mutex> g(m);
            if (Clock::now() < lockedUntil)
            {
                told = "Computer \"" + c.name + "\" was refused: no code is taken during the pause.";
            }
            else if (rcrypto::sameText(typed, code))
            {
                wrongCodes = 0;
                return true;
            }
            else if (++wrongCodes < o.wrongCodeLimit)
            {
                told = "Computer \"" + c.name + "\" was refused (wrong code).";
            }
            else
            {
                wrongCodes = 0;
                lockedUntil = Clock::now() + std::chrono::milliseconds(o.lockoutMs);
                if (o.code.empty())
                {
                    const std::string fresh = randomCode();
                    if (!fresh.empty())
                        code = fresh;
                }
                told = "Computer \"" + c.name + "\" was refused (wrong code). Too many wrong codes: " +
                       (o.code.empty() ? "the new code is " + code : std::string("the code stays")) +
                       "; codes are taken again in " + std::to_string((o.lockoutMs + 999) / 1000) + " s.";
            }
        }
        log(told);
        return false;
    }

    // Answers the hi the way the fault mode says; false when the handshake goes on.
    bool answeredHiByFault(PhoneConn& c, wire::LineFramer& lines, std::string& line)
    {
        switch (simphone::faultMode(o.fault).atHi)
        {
            case simphone::HiAnswer::hi:
                return false;
            case simphone::HiAnswer::denied:
                writePlain(c, wire::deniedLine(o.faultText) + "\n");
                return true;
            case simphone::HiAnswer::oldWelcome:
                writePlain(c, wire::lineOf(json {{"t", "welcome"}, {"name", o.name}, {"ver", "0.9.0"}}) + "\n");
                return true;
            case simphone::HiAnswer::raw:
                writePlain(c, o.faultText + "\n");
                break;
            case simphone::HiAnswer::nothing:
                break;
        }
        while (readLine(c, lines, line))
        {
        }
        return true;
    }

    void serve(PhoneConn& c)
    {
        wire::LineFramer lines;
        std::string line;
        if (o.fault == Fault::drop && o.faultRecord == 0)
            return;
        // 1. The computer's plain hi. An idle connection must not hold a place for ever.
        const auto handshakeEnds = Clock::now() + std::chrono::milliseconds(o.hiTimeoutMs);
        if (!readLine(c, lines, line, handshakeEnds))
            return;
        if (answeredHiByFault(c, lines, line))
            return;
        const std::vector<uint8_t> peerKey = wire::hiKey(wire::parseObject(line));
        if (peerKey.empty())
        {
            writePlain(c, wire::deniedLine() + "\n");
            return;
        }
        // 2. Our own key, the shared secret, the session (responder side).
        std::vector<uint8_t> secret, pub(32), shared(32);
        if (!randomBytes(secret, 32))
            return;
        rcrypto::c25519::scalarmult(pub.data(), secret.data(), rcrypto::c25519::basePoint);
        rcrypto::c25519::scalarmult(shared.data(), secret.data(), peerKey.data());
        rcrypto::wipe(secret);
        if (rcrypto::allZero(shared.data(), shared.size()))
            return;
        {
            std::lock_guard<std::mutex> g(c.writeLock);
            c.session.derive(shared, peerKey, pub, false);
        }
        rcrypto::wipe(shared);
        const std::string myHi = wire::hiLine(pub) + "\n";

        if (o.fault == Fault::eager)
        {
            // Everything in one write: the desktop must finish its keys before opening the rest.
            std::lock_guard<std::mutex> order(orderLock);
            std::string burst = myHi;
            {
                std::lock_guard<std::mutex> g(m);
                std::lock_guard<std::mutex> w(c.writeLock);
                burst += c.session.seal(wire::lineOf(welcomeFor(c, "", ""))) + "\n";
                burst += c.session.seal(wire::lineOf(stateMessageLocked())) + "\n";
                c.sealedSent += 2;
            }
            writePlain(c, burst);
            c.welcomed = true;
        }
        else
            writePlain(c, myHi);

        // 3. The sealed hello.
        if (!readLine(c, lines, line, handshakeEnds))
            return;
        std::string plain;
        if (!c.session.open(line, plain))
            return;
        const json hello = wire::parseObject(plain);
        std::string early;
        {
            std::lock_guard<std::mutex> g(m);
            lastHelloText = plain;
            if (o.fault == Fault::stateFirst)
                early = wire::lineOf(stateMessageLocked());
        }
        notify();
        if (!early.empty())
            sendSealed(c, early);
        if (!c.welcomed)
        {
            json welcome;
            if (o.fault != Fault::refuseHello && wire::isHello(hello))
                welcome = decide(c, hello);
            if (welcome.is_null())
            {
                sendSealed(c, wire::deniedLine());
                return;
            }
            std::lock_guard<std::mutex> order(orderLock);
            join(c, welcome);
            log("Computer \"" + c.name + "\" connected.");
        }
        notify();
        if (o.fault == Fault::flood)
            flood(c, o.faultRecord > 0 ? o.faultRecord : 5);

        // 4. Commands until the computer leaves.
        while (readLine(c, lines, line))
        {
            if (!c.session.open(line, plain))
                return;
            if (!plain.empty())
                command(c.tag, plain);
        }
    }

    void runConn(const std::shared_ptr<PhoneConn>& c)
    {
        {
            std::lock_guard<std::mutex> g(c->writeLock);
            c->writerRunning = true;
        }
        c->writer = std::thread([this, c] { writeLoop(*c); });
        serve(*c);
        finishWriter(*c);
        c->sock.shutdown();
        const bool was = c->welcomed;
        c->done = true;
        if (was)
            log("Computer \"" + c->name + "\" disconnected.");
        notify();
    }

    // ---- threads --------------------------------------------------------------------------

    void reapLocked()
    {
        for (auto it = conns.begin(); it != conns.end();)
        {
            if ((*it)->done)
            {
                if ((*it)->thread.joinable())
                    (*it)->thread.join();
                (*it)->sock.close();
                it = conns.erase(it);
            }
            else
                ++it;
        }
    }

    void acceptLoop()
    {
        while (!stopping)
        {
            auto c = std::make_shared<PhoneConn>();
            const tolva::Wait w = listener.accept(c->sock, pollMs, &c->peer);
            {
                std::lock_guard<std::mutex> g(m);
                reapLocked();
            }
            if (w == tolva::Wait::error)
            {
                if (stopping)
                    break;
                // Out of descriptors (or a passing failure): the waiting connection stays
                // queued, so wait a moment rather than spin, and keep accepting.
                std::unique_lock<std::mutex> g(tickLock);
                tickCv.wait_for(g, std::chrono::milliseconds(pollMs), [this] { return stopping.load(); });
                continue;
            }
            if (w != tolva::Wait::ready)
                continue;
            c->tag = randomHex(4);
            {
                std::lock_guard<std::mutex> g(m);
                ++accepted;
                if (conns.size() >= size_t(std::max(1, o.maxComputers)))
                {
                    c->sock.close(); // full: this one is turned away at once
                    continue;
                }
                conns.push_back(c);
                c->thread = std::thread([this, c] { runConn(c); });
            }
            notify();
        }
    }

    // Beacons from made-up loopback senders, each with an id of its own, as a hostile host on
    // the LAN could send them.
    void spoofBeacons(int senders)
    {
        for (int i = 0; i < senders && !stopping; ++i)
        {
            tolva::UdpSocket from;
            const std::string address = "127.3." + std::to_string(i / 250) + "." + std::to_string(1 + i % 250);
            if (!from.bind(address, 0, false))
                continue;
            const std::string fake = wire::beaconLine("HP " + std::to_string(i), o.version, randomHex(16), boundPort);
            from.sendTo(o.beaconAddress, o.beaconPort, fake.data(), fake.size());
        }
    }

    void beaconLoop()
    {
        const std::string text = beacon();
        while (!stopping)
        {
            beaconSocket.sendTo(o.beaconAddress, o.beaconPort, text.data(), text.size());
            if (o.fault == Fault::spoofBeacons)
                spoofBeacons(o.faultRecord > 0 ? o.faultRecord : 2000);
            std::unique_lock<std::mutex> g(tickLock);
            tickCv.wait_for(g, std::chrono::milliseconds(o.beaconIntervalMs), [this] { return stopping.load(); });
        }
    }

    void tickLoop()
    {
        auto nextMeter = Clock::now();
        auto nextChange = Clock::now() + std::chrono::milliseconds(o.ownChangeIntervalMs);
        while (!stopping)
        {
            const auto now = Clock::now();
            auto until = now + std::chrono::milliseconds(pollMs);
            {
                std::lock_guard<std::mutex> order(orderLock);
                bool padsEnded = false, padsPlaying = false;
                std::string meters;
                {
                    std::lock_guard<std::mutex> g(m);
                    for (int i = 0; i < dockSize; ++i)
                        if ((playing & (1u << i)) && padEnds[i] <= now)
                        {
                            playing &= ~(1u << i);
                            padsEnded = true;
                        }
                    if (o.meterIntervalMs > 0 && now >= nextMeter)
                    {
                        meters = wire::lineOf(meterMessageLocked());
                        nextMeter = now + std::chrono::milliseconds(o.meterIntervalMs);
                        padsPlaying = playing != 0;
                    }
                    for (int i = 0; i < dockSize; ++i)
                        if (playing & (1u << i))
                            until = std::min(until, padEnds[i]);
                }
                // While a pad plays the dock goes out with every meter report, ten times a
                // second: the load the desktop's dock has to keep up with.
                if (padsEnded || padsPlaying)
                    sendCtl();
                if (!meters.empty())
                    broadcast(meters);
                if (o.ownChangeIntervalMs > 0 && now >= nextChange)
                {
                    ownChange();
                    nextChange = now + std::chrono::milliseconds(o.ownChangeIntervalMs);
                }
            }
            // Sleep to the next thing due, at most pollMs; a pad started meanwhile is seen then.
            if (o.meterIntervalMs > 0)
                until = std::min(until, nextMeter);
            if (o.ownChangeIntervalMs > 0)
                until = std::min(until, nextChange);
            std::unique_lock<std::mutex> g(tickLock);
            tickCv.wait_until(g, until, [this] { return stopping.load(); });
        }
    }

    // A fader nudge on an unlocked strip, as a singer would do on the phone.
    void ownChange()
    {
        std::string key;
        double value = 0;
        {
            std::lock_guard<std::mutex> g(m);
            std::vector<std::string> free;
            const auto locks = st.find("LOCKS");
            for (const auto& s : strips)
            {
                bool locked = false;
                if (locks != st.end() && locks->is_array())
                    for (const auto& x : *locks)
                        locked = locked || (x.is_string() && x.get<std::string>() == s.name);
                if (!locked)
                    free.push_back(s.name);
            }
            if (free.empty())
                return;
            std::uniform_int_distribution<size_t> pick(0, free.size() - 1);
            std::uniform_int_distribution<int> step(-6, 6);
            key = "FADER|" + free[pick(sim)];
            value = std::clamp(numberAt(st, key, 0) + step(sim) * 0.5, -60.0, 6.0);
            ++ownChanges;
        }
        applyP(key, value, "");
    }

    std::string beacon() const
    {
        return wire::beaconLine(firstCodePoints(o.name, 60), o.version, phoneId, boundPort);
    }
};

const SimPhone::Impl::Command SimPhone::Impl::commands[6] = {
    {"p", false, &Impl::commandP},
    {"set", false, &Impl::commandSet},
    {"byp", false, &Impl::commandByp},
    {"btn", true, &Impl::commandBtn},
    {"pad", true, &Impl::commandPad},
    {"padstop", true, &Impl::commandPadStop},
};

// ---- SimPhone ---------------------------------------------------------------------------------

SimPhone::SimPhone(Options options) : impl(std::make_unique<Impl>(std::move(options))) {}

SimPhone::~SimPhone() { stop(); }

bool SimPhone::start()
{
    Impl& d = *impl;
    if (d.running)
        return true;
    d.err.clear();
    const Options& o = d.o;
    if (!o.allowNetwork && !isLoopback(o.listenAddress))
        return d.err = "listening on " + o.listenAddress + " needs the network option", false;
    if (!o.allowNetwork && o.beaconIntervalMs > 0 && !isLoopback(o.beaconAddress))
        return d.err = "beacons to " + o.beaconAddress + " need the network option", false;
    if (!o.code.empty() && !isSixDigits(o.code))
        return d.err = "the code must be six digits", false;
    d.code = o.code.empty() ? randomCode() : o.code;
    if (d.code.empty())
        return d.err = "the system random generator failed", false;

    d.phoneId = wire::hexOnly(o.uid, 32);
    d.pairs.clear();
    if (!d.loadPairings())
        return false;
    const bool newId = d.phoneId.empty();
    if (newId)
        d.phoneId = randomHex(16);
    if (d.phoneId.empty())
        return d.err = "the system random generator failed", false;
    if (newId && !o.stateFile.empty())
    {
        std::lock_guard<std::mutex> g(d.m);
        if (!d.savePairingsLocked())
            return d.err = "pairing file cannot be written: " + o.stateFile, false;
    }

    if (!d.listener.listen(o.listenAddress, o.port))
        return d.err = "cannot listen on " + o.listenAddress + ":" + std::to_string(o.port), false;
    d.boundPort = d.listener.localPort();
    if (o.beaconIntervalMs > 0)
    {
        // Loopback beacons leave from the phone's own loopback address, as a phone's beacons
        // leave from the address it listens on; only the network option may broadcast.
        const std::string from = o.allowNetwork ? "" : o.listenAddress;
        if (!d.beaconSocket.bind(from, 0, o.allowNetwork))
        {
            d.listener.close();
            return d.err = "cannot open the beacon socket", false;
        }
    }

    std::vector<uint8_t> seed;
    randomBytes(seed, 4);
    d.sim.seed(uint32_t(seed[0]) << 24 | uint32_t(seed[1]) << 16 | uint32_t(seed[2]) << 8 | seed[3]);
    d.st = json::object();
    d.byp = json::object();
    d.stateSized = false;
    d.initState();
    d.playing = 0;
    d.stopping = false;
    d.acceptThread = std::thread([&d] { d.acceptLoop(); });
    if (o.beaconIntervalMs > 0)
        d.beaconThread = std::thread([&d] { d.beaconLoop(); });
    d.tickThread = std::thread([&d] { d.tickLoop(); });
    d.running = true;
    return true;
}

void SimPhone::stop()
{
    Impl& d = *impl;
    if (!d.running)
        return;
    {
        std::lock_guard<std::mutex> g(d.tickLock);
        d.stopping = true;
    }
    d.tickCv.notify_all();
    d.listener.shutdown();
    d.beaconSocket.shutdown();
    if (d.acceptThread.joinable())
        d.acceptThread.join();
    if (d.beaconThread.joinable())
        d.beaconThread.join();
    if (d.tickThread.joinable())
        d.tickThread.join();
    std::list<std::shared_ptr<PhoneConn>> all;
    {
        std::lock_guard<std::mutex> g(d.m);
        all.swap(d.conns);
    }
    for (auto& c : all)
        c->sock.shutdown();
    for (auto& c : all)
    {
        if (c->thread.joinable())
            c->thread.join();
        c->sock.close();
    }
    d.listener.close();
    d.beaconSocket.close();
    d.running = false;
    d.notify();
}

const std::string& SimPhone::error() const { return impl->err; }
int SimPhone::port() const { return impl->boundPort; }
uint64_t SimPhone::ownChangeCount() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return impl->ownChanges;
}

std::string SimPhone::code() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return impl->code;
}
std::string SimPhone::uid() const { return impl->phoneId; }
std::string SimPhone::beaconText() const { return impl->beacon(); }

int SimPhone::connectedCount() const
{
    std::lock_guard<std::mutex> g(impl->m);
    int n = 0;
    for (const auto& c : impl->conns)
        n += c->welcomed && !c->done;
    return n;
}

int SimPhone::acceptedCount() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return impl->accepted;
}

std::vector<SimPhone::Paired> SimPhone::paired() const
{
    std::lock_guard<std::mutex> g(impl->m);
    std::vector<Paired> out;
    for (const auto& p : impl->pairs)
        out.push_back({p.id, p.name});
    return out;
}

bool SimPhone::isPaired(const std::string& clientId) const
{
    std::lock_guard<std::mutex> g(impl->m);
    for (const auto& p : impl->pairs)
        if (p.id == clientId)
            return true;
    return false;
}

void SimPhone::forgetPairings()
{
    std::lock_guard<std::mutex> g(impl->m);
    impl->pairs.clear();
    impl->savePairingsLocked();
}

std::string SimPhone::lastHello() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return impl->lastHelloText;
}

std::vector<std::string> SimPhone::received() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return {impl->lines.begin(), impl->lines.end()};
}

std::string SimPhone::lastReceived() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return impl->lines.empty() ? std::string() : impl->lines.back();
}

bool SimPhone::waitFor(const std::function<bool()>& pred, int timeoutMs) const
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        uint64_t seen;
        {
            std::lock_guard<std::mutex> g(impl->eventLock);
            seen = impl->events;
        }
        if (pred())
            return true;
        std::unique_lock<std::mutex> g(impl->eventLock);
        // Bounded slices too, so a condition that changes without an event is still seen.
        const auto slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(50));
        impl->eventCv.wait_until(g, slice, [&] { return impl->events != seen; });
        if (Clock::now() >= deadline)
        {
            g.unlock();
            return pred();
        }
    }
}

namespace
{
json parseValue(const std::string& valueJson)
{
    json v = json::parse(valueJson, nullptr, false);
    return v.is_discarded() ? json(valueJson) : v;
}
} // namespace

void SimPhone::changeOnPhone(const std::string& key, const std::string& valueJson)
{
    std::lock_guard<std::mutex> order(impl->orderLock);
    impl->applyP(key, parseValue(valueJson), "");
}

void SimPhone::setOnPhone(const std::string& plugin, const std::string& param, const std::string& valueJson)
{
    std::lock_guard<std::mutex> order(impl->orderLock);
    impl->applySet(plugin, param, parseValue(valueJson), "");
}

void SimPhone::bypassOnPhone(const std::string& plugin, bool flag)
{
    std::lock_guard<std::mutex> order(impl->orderLock);
    impl->applyByp(plugin, flag, "");
}

void SimPhone::applyFromComputer(const std::string& line, const std::string& tag)
{
    impl->command(tag, line);
}

void SimPhone::sendToAll(const std::string& line)
{
    std::lock_guard<std::mutex> order(impl->orderLock);
    impl->broadcast(line);
}

std::string SimPhone::stateValue(const std::string& key) const
{
    std::lock_guard<std::mutex> g(impl->m);
    const auto it = impl->st.find(key);
    return it == impl->st.end() ? "null" : wire::lineOf(*it);
}

bool SimPhone::bypassed(const std::string& plugin) const
{
    std::lock_guard<std::mutex> g(impl->m);
    const auto it = impl->byp.find(plugin);
    return it != impl->byp.end() && it->is_boolean() && it->get<bool>();
}

std::string SimPhone::stateMessage() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return wire::lineOf(impl->stateMessageLocked());
}

std::string SimPhone::ctlMessage() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return wire::lineOf(impl->ctlMessageLocked());
}

std::string SimPhone::meterMessage() const
{
    std::lock_guard<std::mutex> g(impl->m);
    return wire::lineOf(impl->meterMessageLocked());
}
