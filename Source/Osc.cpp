/*
 * Takes OSC messages from controllers over UDP, turns them into commands for the page, and sends
 * the page's answers back. A network thread waits for datagrams and passes each through the sender
 * check, the packet check and the flood gate before its commands join the inbox. A call posted to
 * the message thread then drains the inbox and hands the page one JSON batch. The inbox is shared
 * between the two threads under its own lock, while the configuration changes only when the
 * network thread has been joined. Subscriptions belong to the message thread and decide which port
 * an answer goes to.
 */
#include "Osc.h"

#include <lo/lo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace osc
{

// ---- the address space ----

namespace
{

constexpr int stripCount = 32; // positions beyond the strips shown answer nothing on the page
constexpr int auxCount = 6;
constexpr int slotCount = 6;
constexpr int dockCells = 16;
constexpr size_t maxNameBytes = 24;

// Views into `address`, so the parts must not outlive it. A trailing slash gives an empty last
// part: "/a/" becomes "a" and "", which no command accepts, so such an address is refused rather
// than read as "/a".
std::vector<std::string_view> split(std::string_view address)
{
    std::vector<std::string_view> parts;
    size_t at = 1; // past the leading slash
    // `<=` rather than `<` lets a slash at the very end still yield its empty part.
    while (at <= address.size())
    {
        const size_t slash = std::min(address.find('/', at), address.size());
        parts.push_back(address.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

// A position 1 ... max, written without a leading zero.
bool isPosition(std::string_view s, int max)
{
    // Two characters at most, so the sum below cannot overflow. "0" and "07" are both refused,
    // which leaves each position a single spelling.
    if (s.empty() || s.size() > 2 || s[0] == '0')
        return false;
    int n = 0;
    for (char c : s)
    {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= max;
}

// An internal name with underscores for spaces: a letter, then letters, digits, underscores.
bool isName(std::string_view s)
{
    if (s.empty() || s.size() > maxNameBytes || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    // The cast matters: isalnum is undefined for the negative values a plain char can hold.
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A position starts with a digit and a name with a letter, so no text can be read as both.
bool isSelector(std::string_view s, int max) { return isPosition(s, max) || isName(s); }

// Copies the views into strings of the command's own, because the command is queued after the
// receive buffer has been reused. The value is left unset; takeValue() fills it in later if the
// message has an argument.
std::optional<Command> made(std::string_view address, const char* kind, std::string_view strip = {},
                            std::string_view item = {})
{
    Command c;
    c.address = std::string(address);
    c.kind = kind;
    c.strip = std::string(strip);
    c.item = std::string(item);
    return c;
}

// Reads p[2] and p[3] unchecked, so the caller must pass at least four parts. For example
// "/tolva/strip/3/send/2/db" splits into six parts and gives kind "senddb", strip "3", item "2".
std::optional<Command> stripCommand(std::string_view address, const std::vector<std::string_view>& p)
{
    // p: tolva strip <strip> <what> ...
    const std::string_view s = p[2];
    if (!isSelector(s, stripCount))
        return std::nullopt;
    // Each form is matched on its exact number of parts, so an address with anything extra after a
    // known form is refused.
    const auto rest = [&](size_t n) { return p.size() == n; };
    const std::string_view what = p[3];
    if (what == "fader" && rest(4))
        return made(address, "fader", s);
    if (what == "fader" && rest(5) && p[4] == "db")
        return made(address, "faderdb", s);
    if (what == "mute" && rest(4))
        return made(address, "mute", s);
    if (what == "pan" && rest(4))
        return made(address, "pan", s);
    if (what == "send" && p.size() >= 5 && isSelector(p[4], auxCount))
    {
        if (rest(5))
            return made(address, "send", s, p[4]);
        if (rest(6) && p[5] == "db")
            return made(address, "senddb", s, p[4]);
    }
    if (what == "insert" && rest(6) && isPosition(p[4], slotCount) && p[5] == "on")
        return made(address, "insert", s, p[4]);
    return std::nullopt;
}

// The range a setting takes, by kind; switches take 0 ... 1 (or true / false).
struct Range
{
    const char* kind;
    double low, high;
    bool isSwitch;
};
// Bounds are inclusive and a value outside them is refused, not clamped. A kind that can carry a
// setting needs a row here, or takeValue() turns down its argument.
constexpr Range ranges[] = {
    { "fader", 0, 1, false },   { "faderdb", -60, 6, false }, { "pan", -100, 100, false },
    { "send", 0, 1, false },    { "senddb", -60, 12, false }, { "mute", 0, 1, true },
    { "insert", 0, 1, true },   { "button", 0, 1, true },     { "pad", 0, 1, true },
    { "padstop", 0, 1, true },
};

// Fills the command's value from its arguments; false when their count or a value does not fit.
bool takeValue(Command& c, const std::string& types, const std::vector<double>& args)
{
    // NaN has to be stopped here: it compares false with both bounds, so the range test below
    // would let it through.
    for (double v : args)
        if (!std::isfinite(v))
            return false;
    if (c.kind == "strips" || c.kind == "unsubscribe")
        return args.empty();
    if (c.kind == "subscribe")
    {
        // No argument: answers go where the messages come from; one integer: to that port.
        if (args.empty())
            return true;
        // Only a true integer tag will do: 9000 sent as a float is refused. types[0] exists
        // because decode() gives exactly one value for each tag.
        if (args.size() != 1 || types[0] != 'i' || args[0] < 1 || args[0] > 65535)
            return false;
        c.value = args[0];
        return true;
    }
    if (args.empty())
        return true; // a query (for padstop: the press itself)
    if (args.size() != 1)
        return false;
    for (const Range& r : ranges)
        if (c.kind == r.kind)
        {
            if (args[0] < r.low || args[0] > r.high)
                return false;
            // A switch becomes exactly 0 or 1, split at the middle: 0.5 gives 1 and 0.49 gives 0.
            // Other kinds keep the value as sent.
            c.value = r.isSwitch ? (args[0] >= 0.5 ? 1.0 : 0.0) : args[0];
            return true;
        }
    return false;
}

} // namespace

// The one definition of the address space, used for messages coming in and for those the page
// sends out. The result never carries a value.
std::optional<Command> commandOf(std::string_view address)
{
    if (address.size() < 2 || address[0] != '/' || address.size() > maxAddressBytes)
        return std::nullopt;
    // The size test above guarantees at least one part, so p[0] exists.
    const auto p = split(address);
    if (p[0] != "tolva" || p.size() < 2)
        return std::nullopt;
    if (p.size() == 2)
    {
        for (const char* kind : { "strips", "subscribe", "unsubscribe" })
            if (p[1] == kind)
                return made(address, kind);
        return std::nullopt;
    }
    // "/tolva/strip/3" has only three parts and names no setting, so it falls through to the
    // refusal at the end.
    if (p[1] == "strip" && p.size() >= 4)
        return stripCommand(address, p);
    if (p[1] == "dock" && p.size() == 3 && p[2] == "padstop")
        return made(address, "padstop");
    if (p[1] == "dock" && p.size() == 4 && (p[2] == "button" || p[2] == "pad") && isPosition(p[3], dockCells))
        return made(address, p[2] == "button" ? "button" : "pad", {}, p[3]);
    return std::nullopt;
}

// ---- the packet check ----

const char* faultName(Fault fault)
{
    // There is no default case, so a compiler that warns about unhandled enum values will point
    // here when a fault is added.
    switch (fault)
    {
        case Fault::none: return "none";
        case Fault::empty: return "empty";
        case Fault::tooLarge: return "tooLarge";
        case Fault::truncated: return "truncated";
        case Fault::badPadding: return "badPadding";
        case Fault::badAddress: return "badAddress";
        case Fault::unknownAddress: return "unknownAddress";
        case Fault::badTypes: return "badTypes";
        case Fault::badArgument: return "badArgument";
        case Fault::tooDeep: return "tooDeep";
        case Fault::tooMany: return "tooMany";
    }
    return "";
}

namespace
{

// Built byte by byte, so it works at any alignment and on either byte order.
uint32_t load32be(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// An OSC string at `at`: its bytes up to the first zero, padded with zeros to a multiple of four.
Fault paddedString(const uint8_t* data, size_t size, size_t& at, std::string_view& out)
{
    // The search stops at the end of the data, so a string without its zero is reported instead of
    // being read past the buffer.
    const auto* nul = static_cast<const uint8_t*>(std::memchr(data + at, 0, size - at));
    if (!nul)
        return Fault::truncated;
    const size_t length = size_t(nul - (data + at));
    // Counts the closing zero as well: 3 characters take 4 bytes, but 4 characters take 8, since
    // at least one zero must follow the text.
    const size_t padded = (length + 4) & ~size_t(3);
    if (padded > size - at)
        return Fault::truncated;
    for (size_t i = at + length; i < at + padded; ++i)
        if (data[i] != 0)
            return Fault::badPadding;
    out = std::string_view(reinterpret_cast<const char*>(data + at), length);
    // `at` moves only on success, past the padding to where the next field begins.
    at += padded;
    return Fault::none;
}

bool printable(std::string_view s)
{
    // Space is refused too. Bytes from 0x80 up fail whether char is signed or not: as negative
    // numbers they miss the lower bound, as positive ones the upper.
    return std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// Bytes of one argument of a type this server takes; -1 for any other type.
int argumentBytes(char type)
{
    switch (type)
    {
        case 'i':
        case 'f': return 4;
        case 'd': return 8;
        case 'T':
        case 'F': return 0;
        default: return -1;
    }
}

// The argument values as liblo decodes them: the message has passed our own check, so liblo
// only ever meets well-formed data of the types above.
bool decode(const uint8_t* data, size_t size, std::string& types, std::vector<double>& args)
{
    int result = 0;
    // Deserialising also brings the numbers into the machine's byte order, which is why the values
    // can be copied out below without swapping.
    lo_message m = lo_message_deserialise(const_cast<uint8_t*>(data), size, &result);
    if (!m)
        return false;
    const char* t = lo_message_get_types(m);
    lo_arg** argv = lo_message_get_argv(m);
    const int argc = lo_message_get_argc(m);
    types = t ? t : "";
    // liblo's arguments sit at four-byte offsets of its buffer, not at the alignment of its
    // argument union: each is copied out by its bytes.
    const auto read = [&](int i, auto value) {
        // The type of the second argument selects how many bytes are copied. A double holds every
        // int32 and float exactly, so nothing is lost in the conversion.
        std::memcpy(&value, argv[i], sizeof value);
        return double(value);
    };
    for (int i = 0; i < argc && i < int(types.size()); ++i)
        switch (types[size_t(i)])
        {
            case 'i': args.push_back(read(i, int32_t())); break;
            case 'f': args.push_back(read(i, float())); break;
            case 'd': args.push_back(read(i, double())); break;
            // T and F have no bytes in the message; the tag itself is the value. They still add an
            // entry, which keeps `args` in step with `types`.
            case 'T': args.push_back(1); break;
            default: args.push_back(0); break; // 'F'
        }
    lo_message_free(m);
    return int(types.size()) == argc;
}

// Checks one message in the order its bytes come, and the first check that fails names the fault.
// The command is appended only when address, tags, sizes and value have all passed.
Fault checkMessage(const uint8_t* data, size_t size, std::vector<Command>& out)
{
    size_t at = 0;
    std::string_view address, tags;
    if (Fault f = paddedString(data, size, at, address); f != Fault::none)
        return f;
    if (address.empty() || address[0] != '/' || address.size() > maxAddressBytes || !printable(address))
        return Fault::badAddress;
    std::optional<Command> command = commandOf(address);
    if (!command)
        return Fault::unknownAddress;
    if (at == size)
        return Fault::badTypes; // OSC 1.0 senders always send a type tag string
    if (Fault f = paddedString(data, size, at, tags); f != Fault::none)
        return f;
    if (tags.empty() || tags[0] != ',')
        return Fault::badTypes;
    // Without the comma, each remaining character stands for one argument.
    tags.remove_prefix(1);
    // The bytes the tags call for must equal the bytes left: ",if" needs 4 + 4 = 8, so 4 left is
    // truncated and 12 left is badTypes.
    size_t need = 0;
    for (char t : tags)
    {
        const int n = argumentBytes(t);
        if (n < 0)
            return Fault::badTypes;
        need += size_t(n);
    }
    if (tags.size() > maxArguments)
        return Fault::badArgument;
    if (size - at < need)
        return Fault::truncated;
    if (size - at > need)
        return Fault::badTypes; // bytes the type tags do not describe
    std::string types;
    std::vector<double> args;
    if (!decode(data, size, types, args))
        return Fault::badTypes;
    if (!takeValue(*command, types, args))
        return Fault::badArgument;
    // Tested before appending, so `out` never grows past the limit. The count runs over the whole
    // packet, nested bundles included.
    if (out.size() >= maxMessagesPerPacket)
        return Fault::tooMany;
    out.push_back(std::move(*command));
    return Fault::none;
}

constexpr char bundleTag[8] = { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0 };

// A message, or a bundle of elements at nesting `depth` (the packet itself is depth 0).
Fault checkElement(const uint8_t* data, size_t size, int depth, std::vector<Command>& out)
{
    // OSC elements are always a multiple of four bytes long, and an empty one has no meaning.
    if (size == 0 || size % 4 != 0)
        return Fault::empty;
    // Anything without the bundle tag is taken as a message, which must then start with a slash.
    if (size < 8 || std::memcmp(data, bundleTag, 8) != 0)
        return checkMessage(data, size, out);
    // Bounds the recursion, so nesting in a packet cannot use up the stack.
    if (depth >= maxBundleDepth)
        return Fault::tooDeep;
    if (size < 16)
        return Fault::truncated; // the tag and the time tag
    // The time tag is not looked at: a controller's press acts at once.
    size_t at = 16;
    // Each element is a four-byte size and then that many bytes. A bundle holding one 20-byte
    // message is 16 + 4 + 20 = 40 bytes; one of just 16 bytes is valid and holds no commands.
    while (at < size)
    {
        if (size - at < 4)
            return Fault::truncated;
        const uint32_t n = load32be(data + at);
        at += 4;
        // Compared with the bytes left rather than as `at + n > size`, so a huge n cannot wrap the
        // sum around.
        if (n == 0 || n % 4 != 0 || n > size - at)
            return Fault::truncated;
        if (Fault f = checkElement(data + at, n, depth + 1, out); f != Fault::none)
            return f;
        at += n;
    }
    return Fault::none;
}

} // namespace

// All or nothing: one bad element refuses the whole packet, and `out` stays empty. Clearing it
// first matters because the receiver reuses the same vector for each datagram.
Fault checkPacket(const uint8_t* data, size_t size, std::vector<Command>& out)
{
    out.clear();
    if (size > maxPacketBytes)
        return Fault::tooLarge;
    std::vector<Command> found;
    const Fault f = checkElement(data, size, 0, found);
    if (f == Fault::none)
        out = std::move(found);
    return f;
}

// Builds one OSC message with one value for each type character, taking i, f and s. An empty
// result means failure; a message without arguments still has bytes, because its address is
// written.
std::vector<uint8_t> encode(const std::string& address, const std::string& types, const json& values)
{
    if (!values.is_array() || values.size() != types.size())
        return {};
    lo_message m = lo_message_new();
    bool ok = true;
    for (size_t i = 0; ok && i < types.size(); ++i)
    {
        const json& v = values[i];
        const char t = types[i];
        if ((t == 'i' || t == 'f') && v.is_number() && std::isfinite(v.get<double>()))
        {
            const double d = v.get<double>();
            // Clamped before the cast, as converting a double outside int32's range is undefined:
            // 3000000000 is sent as 2147483647. Fractions are cut, so 2.9 goes out as 2.
            ok = (t == 'i' ? lo_message_add_int32(m, int32_t(std::clamp(d, -2147483648.0, 2147483647.0)))
                           : lo_message_add_float(m, float(d))) == 0;
        }
        else if (t == 's' && v.is_string())
            ok = lo_message_add_string(m, v.get_ref<const std::string&>().c_str()) == 0;
        else
            ok = false;
    }
    std::vector<uint8_t> bytes;
    size_t size = 0;
    // Given no buffer, liblo allocates one of the right size, and the caller has to free it.
    void* data = ok ? lo_message_serialise(m, address.c_str(), nullptr, &size) : nullptr;
    if (data)
    {
        const auto* b = static_cast<const uint8_t*>(data);
        bytes.assign(b, b + size);
        std::free(data);
    }
    // Reached on success and failure alike, so the message is released even when a value did not
    // fit.
    lo_message_free(m);
    return bytes;
}

// ---- senders ----

bool isDottedIPv4(std::string_view text)
{
    int parts = 0;
    size_t at = 0;
    while (parts < 4)
    {
        size_t end = at;
        // Takes up to four digits, one more than allowed, so that "1234" is seen as too long
        // instead of being cut to "123".
        while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 4)
            ++end;
        const std::string_view part = text.substr(at, end - at);
        // A leading zero is refused because some address parsers read "010" as octal 8. The length
        // test comes before atoi, which keeps the number small.
        if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0') || std::atoi(std::string(part).c_str()) > 255)
            return false;
        ++parts;
        if (parts < 4 && (end >= text.size() || text[end] != '.'))
            return false;
        at = end + 1;
        if (parts == 4)
            return end == text.size();
    }
    return false;
}

bool isLoopback(std::string_view ip) { return isDottedIPv4(ip) && ip.substr(0, 4) == "127."; }

std::optional<Peer> peerOf(std::string_view text)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || !isDottedIPv4(text.substr(0, colon)))
        return std::nullopt;
    const std::string_view port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port[0] == '0' ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::atoi(std::string(port).c_str());
    if (n < 1 || n > 65535)
        return std::nullopt;
    return Peer { std::string(text.substr(0, colon)), n };
}

// A token bucket for each sender: tokens come back at `rate` per second up to `burst`, and each
// message costs one. A packet passes whole or not at all: with 2 tokens left, a bundle of 3 is
// refused and the 2 remain.
bool FloodGate::admit(const std::string& ip, Clock::time_point now, size_t messages)
{
    auto it = senders.find(ip);
    if (it == senders.end())
    {
        // When the table is full, the sender not heard from for the longest gives up its place,
        // which bounds the memory used however many addresses appear.
        if (senders.size() >= maxSenders)
            senders.erase(std::min_element(senders.begin(), senders.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            }));
        // A new sender starts with a full allowance.
        it = senders.emplace(ip, Allowance { burst, now }).first;
    }
    Allowance& a = it->second;
    const double seconds = std::chrono::duration<double>(now - a.last).count();
    a.tokens = std::min(burst, a.tokens + std::max(0.0, seconds) * rate);
    // Updated on a refusal too, since the time up to now has already been paid out in tokens.
    a.last = now;
    if (a.tokens < double(messages))
        return false;
    a.tokens -= double(messages);
    return true;
}

} // namespace osc

// ---- the server ----

namespace osc
{

namespace
{

constexpr int waitMs = 250;             // the thread looks at its exit request this often
constexpr size_t receiveBuffer = 65536; // a whole datagram, so an oversized one is seen whole
constexpr size_t datagramsPerWake = 256;
constexpr size_t maxOutgoingArguments = 40; // the strip list is the longest answer
constexpr size_t maxOutgoingText = 64;

// The names the settings are stored under. start() reads them and saveConfig() writes them;
// changing one loses what users have saved.
const char* const keyOn = "oscOn";
const char* const keyPort = "oscPort";
const char* const keyLan = "oscLan";
const char* const keyAllow = "oscAllow";

bool takesValueToCoalesce(const Command& c)
{
    // Levels and switches: only the newest value of a burst matters. Presses each count.
    return c.value && c.kind != "button" && c.kind != "pad" && c.kind != "padstop" && c.kind != "subscribe";
}

json refusal(const std::string& why)
{
    json r;
    r["ok"] = false;
    r["why"] = why;
    return r;
}

// Returns 0 for anything that is not a port, which start() takes as a sign to use the default.
int portOf(const std::string& text)
{
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int n = std::atoi(text.c_str());
    return n >= 1 && n <= 65535 ? n : 0;
}

// The unspecified and the broadcast address do not name a single sender, so they cannot be on the
// allow list.
bool isSenderAddress(const std::string& ip)
{
    return isDottedIPv4(ip) && ip != "0.0.0.0" && ip != "255.255.255.255";
}

// A text for an OSC string: printable, no control characters, short.
bool fitsOutgoingText(const std::string& s)
{
    return s.size() <= maxOutgoingText &&
           std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

} // namespace

// Held through a shared pointer by the server and by every posted call, so a call that runs after
// the server is destroyed still finds an inbox. `lock` guards `pending` and `posted`; `posted`
// means that a drain is already on its way.
struct Server::Inbox
{
    std::mutex lock;
    std::vector<Pending> pending;
    bool posted = false;
    Server* server = nullptr; // message thread only; null once the server is gone
};

Server::Server(Post post_, ToPage toPage_, Load load_, Store store_)
    : post(std::move(post_)), toPage(std::move(toPage_)), load(std::move(load_)), store(std::move(store_)),
      inbox(std::make_shared<Inbox>())
{
    inbox->server = this;
}

Server::~Server()
{
    // The network thread has to end first, since it uses the server's members and could still be
    // queueing.
    stop();
    inbox->server = nullptr; // calls already posted find no server
}

// Loads the saved settings and applies them. A port that cannot be read falls back to the default,
// and allow list entries that are not sender addresses are skipped.
void Server::start()
{
    if (!load)
        return;
    Config c;
    c.on = load(keyOn) == "1";
    c.port = portOf(load(keyPort));
    if (c.port == 0)
        c.port = Config().port;
    c.lan = load(keyLan) == "1";
    const std::string allow = load(keyAllow);
    for (size_t at = 0; at < allow.size() && c.allow.size() < Config::maxAllowed;)
    {
        const size_t comma = std::min(allow.find(',', at), allow.size());
        const std::string ip = allow.substr(at, comma - at);
        if (isSenderAddress(ip))
            c.allow.push_back(ip);
        at = comma + 1;
    }
    configure(c);
}

// The only place `current` changes after construction. The thread is stopped first because
// allowed() reads `current` from it without a lock. All subscriptions are dropped, so controllers
// must subscribe again after a change.
void Server::configure(const Config& config)
{
    stop();
    current = config;
    bindError.clear();
    subscribers.clear();
    if (!current.on)
        return;
    socket = std::make_unique<tolva::UdpSocket>();
    // Without LAN access the socket is bound to the loopback address, so other machines cannot
    // reach the port at all.
    if (!socket->bind(current.lan ? "" : "127.0.0.1", current.port, false))
    {
        // The configuration stays as asked, with `on` still true but no thread running;
        // oscConfig() uses the stored error to try again.
        bindError = "Port " + std::to_string(current.port) + " sedang dipakai program lain";
        return;
    }
    // Must be cleared before the thread starts: stop() left it set, and run() would return at
    // once.
    exitRequested = false;
    thread = std::thread([this] { run(); });
}

// Can be called again when nothing is running. The socket is released only after the join, because
// the thread uses it until its last loop ends.
void Server::stop()
{
    if (thread.joinable())
    {
        exitRequested = true;
        socket->shutdown();
        thread.join();
    }
    socket.reset();
}

// Decides both who is heard and who may be sent to. This computer always passes; any other address
// needs LAN access switched on and an exact match in the allow list.
bool Server::allowed(const std::string& ip) const
{
    if (isLoopback(ip))
        return true;
    return current.lan && std::find(current.allow.begin(), current.allow.end(), ip) != current.allow.end();
}

// The body of the network thread. The wait has a time limit, so an exit request is noticed even
// when no datagram arrives.
void Server::run()
{
    std::vector<uint8_t> buffer(receiveBuffer);
    while (!exitRequested)
    {
        const tolva::Wait w = socket->waitReadable(waitMs);
        if (w == tolva::Wait::error)
            break;
        if (w == tolva::Wait::ready)
            receiveAll(buffer);
    }
}

// Empties the socket after one wake, up to a fixed number of datagrams. The sender is checked
// before the contents, so a stranger's packet is never parsed; the flood gate comes last because
// it needs the message count.
void Server::receiveAll(std::vector<uint8_t>& buffer)
{
    std::vector<Command> commands;
    for (size_t i = 0; i < datagramsPerWake && !exitRequested; ++i)
    {
        std::string ip;
        int port = 0;
        const long n = socket->receive(buffer.data(), buffer.size(), ip, &port);
        // Only a negative result ends the loop. A datagram of zero bytes goes on to the checks and
        // is counted as dropped.
        if (n < 0)
            return;
        ++received;
        // A stranger is never answered, not even with an error.
        if (!allowed(ip) || port <= 0)
        {
            ++strangers;
            continue;
        }
        if (checkPacket(buffer.data(), size_t(n), commands) != Fault::none)
        {
            ++dropped;
            continue;
        }
        // An empty bundle holds no commands but still costs one token.
        if (!flood.admit(ip, FloodGate::Clock::now(), std::max<size_t>(1, commands.size())))
        {
            ++flooded;
            continue;
        }
        queue(commands, Peer { ip, port });
    }
}

// Runs on the network thread. A newer level replaces the waiting one in place, matched by address
// and sender IP, so it keeps its turn in the queue. When the inbox is full, new entries are
// counted as flooded, yet waiting values can still be updated.
void Server::queue(std::vector<Command>& commands, const Peer& from)
{
    bool postNow = false;
    {
        std::lock_guard<std::mutex> g(inbox->lock);
        for (Command& c : commands)
        {
            auto same = std::find_if(inbox->pending.begin(), inbox->pending.end(), [&](const Pending& p) {
                return takesValueToCoalesce(c) && takesValueToCoalesce(p.command) && p.command.address == c.address &&
                       p.from.ip == from.ip;
            });
            if (same != inbox->pending.end())
                same->command.value = c.value;
            else if (inbox->pending.size() < maxPending)
                inbox->pending.push_back(Pending { std::move(c), from });
            else
                ++flooded;
        }
        // Only the first commands after a drain post a call; later ones are picked up by the same
        // drain. A burst of 100 packets therefore does not put 100 calls on the message thread.
        postNow = !inbox->posted && !inbox->pending.empty();
        inbox->posted = inbox->posted || postNow;
    }
    // Posted after the lock is released: drain() takes the same mutex, so a `post` that ran its
    // call at once would otherwise deadlock.
    if (postNow)
        post([box = inbox] {
            if (box->server)
                box->server->drain();
        });
}

// Runs on the message thread. The list is swapped out under the lock and handled without it, so
// the network thread is held up only briefly.
void Server::drain()
{
    std::vector<Pending> taken;
    {
        std::lock_guard<std::mutex> g(inbox->lock);
        taken.swap(inbox->pending);
        // Cleared under the same lock as the swap, so a command queued right after it posts a new
        // call instead of being left behind.
        inbox->posted = false;
    }
    json batch = json::array();
    for (const Pending& p : taken)
    {
        const Command& c = p.command;
        // The page hears only of new subscribers. Renewals and unsubscribes are dealt with here
        // and go no further.
        if ((c.kind == "subscribe" || c.kind == "unsubscribe") && !subscribe(c, p.from))
            continue;
        json item;
        item["from"] = p.from.text();
        item["a"] = c.address;
        item["k"] = c.kind;
        item["s"] = c.strip;
        item["x"] = c.item;
        // A query has no "v" member, which is how the page tells it from a setting.
        if (c.value)
            item["v"] = *c.value;
        batch.push_back(std::move(item));
    }
    if (!batch.empty() && toPage)
        toPage("osc", batch.dump());
}

void Server::dropExpired()
{
    const auto now = std::chrono::steady_clock::now();
    subscribers.erase(std::remove_if(subscribers.begin(), subscribers.end(),
                                     [&](const Subscriber& s) { return s.until <= now; }),
                      subscribers.end());
}

// Adds, renews or removes a subscription; true only for a new one. Entries match on the same IP
// with either the same source port or the same reply port, so a tool sending from 50001 and later
// from 50002, both asking for replies on 9000, keeps one entry.
bool Server::subscribe(const Command& command, const Peer& from)
{
    dropExpired();
    const int replyPort = command.value ? int(*command.value) : from.port;
    const auto same = [&](const Subscriber& s) {
        return s.from.ip == from.ip && (s.from.port == from.port || s.replyPort == replyPort);
    };
    if (command.kind == "unsubscribe")
    {
        subscribers.erase(std::remove_if(subscribers.begin(), subscribers.end(), same), subscribers.end());
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + subscriptionLength;
    auto it = std::find_if(subscribers.begin(), subscribers.end(), same);
    const bool fresh = it == subscribers.end();
    if (fresh)
    {
        // When the list is full, the subscription closest to running out makes room.
        if (subscribers.size() >= maxSubscribers)
            subscribers.erase(std::min_element(subscribers.begin(), subscribers.end(),
                                               [](const Subscriber& a, const Subscriber& b) { return a.until < b.until; }));
        subscribers.push_back(Subscriber { from, replyPort, until });
    }
    else
        *it = Subscriber { from, replyPort, until };
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(subscriptionLength).count();
    // Tells the controller how many seconds it has before it must renew. This comes after the
    // entry is stored, because send() looks up the reply port there.
    send(from.text(), "/tolva/subscribe", "i", json::array({ seconds }));
    return fresh;
}

// If 50001 subscribed with reply port 9000, an answer to 50001 goes to 9000, and so does one to
// 50002 on the same IP when that port has no subscription of its own. Expired entries are skipped,
// as this const method cannot remove them.
Peer Server::replyPeer(const Peer& to) const
{
    // The sender's own subscription names its reply port; failing that, the newest one made
    // from the same address (a tool that sends each message from a new port); else the port
    // the message came from.
    const Subscriber* best = nullptr;
    const auto now = std::chrono::steady_clock::now();
    for (const Subscriber& s : subscribers)
    {
        if (s.from.ip != to.ip || s.until <= now)
            continue;
        if (s.from.port == to.port)
            return Peer { to.ip, s.replyPort };
        // Every subscription lasts equally long, so the latest end marks the newest one.
        if (!best || s.until > best->until)
            best = &s;
    }
    return best ? Peer { to.ip, best->replyPort } : to;
}

// Sends one message to a peer, or to all subscribers when `to` is "*", and returns how many
// datagrams went out. `except` leaves out one peer of a broadcast, such as the controller that
// made the change.
size_t Server::send(const std::string& to, const std::string& address, const std::string& types, const json& values,
                    const std::string& except)
{
    if (!socket || !socket->isBound())
        return 0;
    const std::vector<uint8_t> bytes = encode(address, types, values);
    if (bytes.empty() || bytes.size() > maxPacketBytes)
        return 0;
    const auto out = [&](const Peer& p) {
        // Checked again on the way out, because `to` can come straight from the page. A datagram
        // counts only if all its bytes were sent.
        return allowed(p.ip) && socket->sendTo(p.ip, p.port, bytes.data(), bytes.size()) == long(bytes.size()) ? 1u : 0u;
    };
    if (to != "*")
    {
        const auto peer = peerOf(to);
        return peer ? out(replyPeer(*peer)) : 0;
    }
    dropExpired();
    // An empty or malformed `except` gives no peer, and then nobody is skipped. The peer is
    // matched by its source port or its reply port.
    const auto skip = peerOf(except);
    size_t sent = 0;
    for (const Subscriber& s : subscribers)
        if (!(skip && skip->ip == s.from.ip && (skip->port == s.from.port || skip->port == s.replyPort)))
            sent += out(Peer { s.from.ip, s.replyPort });
    return sent;
}

json Server::status() const
{
    json s;
    s["on"] = current.on;
    // Differs from "on" when the port was taken: "on" is then true, "listening" false, and "error"
    // has the reason.
    s["listening"] = thread.joinable();
    s["port"] = current.port;
    s["lan"] = current.lan;
    s["allow"] = current.allow;
    s["error"] = bindError;
    // The network thread may be counting at this moment, so each figure is read atomically, but
    // the four need not belong to the same instant.
    s["received"] = received.load();
    s["dropped"] = dropped.load();
    s["strangers"] = strangers.load();
    s["flooded"] = flooded.load();
    size_t live = 0;
    const auto now = std::chrono::steady_clock::now();
    for (const Subscriber& sub : subscribers)
        live += sub.until > now ? 1 : 0;
    s["subscribers"] = live;
    return s;
}

// Writes the form start() reads back: "1" or "0" for switches, decimal digits for the port, and
// commas without spaces between addresses.
void Server::saveConfig()
{
    if (!store)
        return;
    std::string allow;
    for (const std::string& ip : current.allow)
        allow += (allow.empty() ? "" : ",") + ip;
    store(keyOn, current.on ? "1" : "0");
    store(keyPort, std::to_string(current.port));
    store(keyLan, current.lan ? "1" : "0");
    store(keyAllow, allow);
}

// Nothing for an unknown name, so the caller can tell it from an answer and look elsewhere.
std::optional<json> Server::invoke(const std::string& name, const json& params)
{
    if (name == "oscStatus")
        return status();
    if (name == "oscConfig")
        return oscConfig(params);
    if (name == "oscSend")
        return oscSend(params);
    return std::nullopt;
}

// Members left out keep their present value. Changes are gathered in a copy, and any bad member
// refuses the request before the running server is touched.
json Server::oscConfig(const json& params)
{
    // Both branches give a temporary copy, which the reference keeps alive to the end of the
    // function.
    const json& arg = params.is_array() && !params.empty() ? params[0] : json();
    if (!arg.is_object())
        return refusal("Pengaturan OSC tidak sah");
    Config c = current;
    for (const auto& [key, value] : arg.items())
    {
        if ((key == "on" || key == "lan") && value.is_boolean())
            (key == "on" ? c.on : c.lan) = value.get<bool>();
        else if (key == "port" && value.is_number_integer() && value.get<long long>() >= 1 && value.get<long long>() <= 65535)
            c.port = value.get<int>();
        else if (key == "port")
            return refusal("Port harus angka 1 sampai 65535");
        else if (key == "allow" && value.is_array())
        {
            if (value.size() > Config::maxAllowed)
                return refusal("Terlalu banyak alamat pengirim (paling banyak 32)");
            // The list replaces the old one rather than adding to it, and repeated addresses are
            // stored once.
            c.allow.clear();
            for (const json& ip : value)
            {
                if (!ip.is_string() || !isSenderAddress(ip.get<std::string>()))
                    return refusal("Alamat pengirim tidak sah (contoh: 192.168.1.20)");
                if (std::find(c.allow.begin(), c.allow.end(), ip.get<std::string>()) == c.allow.end())
                    c.allow.push_back(ip.get<std::string>());
            }
        }
        else
            return refusal("Pengaturan OSC tidak sah");
    }
    // Applying an unchanged configuration would drop every subscriber, so it is skipped, unless
    // the last bind failed or the thread is not running. Sending the same settings again is thus a
    // way to retry a port that was taken.
    if (!(c == current) || !bindError.empty() || (c.on && !thread.joinable()))
    {
        configure(c);
        // Saved even when the port could not be bound, so the choice is tried again at the next
        // start.
        saveConfig();
    }
    json s = status();
    s["ok"] = bindError.empty();
    if (!bindError.empty())
        s["why"] = bindError;
    return s;
}

// Sends a batch of messages from the page, each an object with "to", "a", "t", "v" and an optional
// "not". A bad message is skipped and counted while the rest still go out; a batch over the limit
// is refused whole.
json Server::oscSend(const json& params)
{
    const json& batch = params.is_array() && !params.empty() ? params[0] : json();
    json r;
    r["sent"] = 0;
    r["refused"] = 0;
    if (!batch.is_array() || batch.size() > maxSendBatch)
    {
        r["refused"] = batch.is_array() ? batch.size() : 1;
        return r;
    }
    size_t sent = 0, refused = 0;
    for (const json& m : batch)
    {
        const bool shaped = m.is_object() && m.contains("to") && m["to"].is_string() && m.contains("a") &&
                            m["a"].is_string() && m.contains("t") && m["t"].is_string() && m.contains("v") &&
                            m["v"].is_array() && (!m.contains("not") || m["not"].is_string());
        if (!shaped)
        {
            ++refused;
            continue;
        }
        const std::string& address = m["a"].get_ref<const std::string&>();
        const std::string& types = m["t"].get_ref<const std::string&>();
        const json& values = m["v"];
        // Outgoing addresses must belong to the same address space as incoming ones. Whether each
        // value suits its type character is left to encode().
        const bool fits = commandOf(address).has_value() && types.size() <= maxOutgoingArguments &&
                          std::all_of(types.begin(), types.end(), [](char t) { return t == 'i' || t == 'f' || t == 's'; }) &&
                          std::all_of(values.begin(), values.end(),
                                      [](const json& v) { return v.is_number() || (v.is_string() && fitsOutgoingText(v.get<std::string>())); });
        if (!fits)
        {
            ++refused;
            continue;
        }
        const size_t n = send(m["to"].get<std::string>(), address, types, values, m.value("not", std::string()));
        // Counts datagrams, while `refused` counts messages: one message to "*" with three
        // subscribers adds 3. A message that fits but reaches nobody shows up in neither.
        sent += n;
    }
    r["sent"] = sent;
    r["refused"] = refused;
    return r;
}

} // namespace osc
