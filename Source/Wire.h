// The wire between the desktop and a phone, written once for both ends: the line framing, the
// reading of JSON members from the other side, the plain handshake lines, the pairing proofs
// and the reasons a connection ends with. Plain C++; the link, the host's pairing logic and the
// simulated phone all build their lines from these pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace wire
{

using json = nlohmann::ordered_json;

// ---- lines ----

// Bytes of one line that either end holds without its newline.
inline constexpr size_t maxLineBytes = 1048576;

// Cuts a byte stream into lines ended by one newline byte; empty lines are skipped. Each byte is
// looked at once and copied once, however the stream is split, and the line buffer keeps its
// capacity from line to line. Two ways in: feed() hands each line to a function (the link's
// reading loop), append() and next() give one line at a time (the simulated phone's handshake).
class LineFramer
{
public:
    // Hands each complete, non-empty line of the new bytes to take(line); the line is valid only
    // during the call. When take answers false the rest is abandoned, and feed answers false.
    template <class Take>
    bool feed(const char* data, size_t n, Take&& take)
    {
        const char* p = data;
        const char* const end = data + n;
        while (p < end)
        {
            if (!cut(p, end) || pending.empty())
                continue;
            const bool goOn = take(static_cast<const std::string&>(pending));
            pending.clear();
            if (!goOn)
            {
                clear();
                return false;
            }
        }
        return true;
    }

    // Bytes to be cut later by next().
    void append(const char* data, size_t n) { unread.append(data, n); }
    // The next complete, non-empty line of the appended bytes; false when none is complete.
    bool next(std::string& line);

    // Bytes held that belong to no complete line yet.
    size_t size() const { return pending.size() + unread.size() - offset; }
    // The line being gathered holds more than maxLineBytes: longer than either end allows.
    bool overlong() const { return pending.size() > maxLineBytes; }
    // Drops everything held, and the buffer's memory with it.
    void clear();

private:
    // Moves the bytes from p up to the next newline into `pending`; true when that finished a line.
    bool cut(const char*& p, const char* end);

    std::string pending;  // the line being gathered
    std::string unread;   // appended, not yet cut
    size_t offset = 0;    // bytes of `unread` already cut
};

// One JSON value as a line, on one line; text that is not UTF-8 is replaced, never thrown on.
std::string lineOf(const json& value);
// The text with every byte that is not part of well-formed UTF-8 replaced by U+FFFD, so that a
// line from the other side parses (and its words can be shown) whatever its encoding.
std::string validUtf8(std::string_view text);

// ---- reading what the other side sent ----

// JSON from the other side nests at most this deep; anything deeper is refused before it is
// parsed, so no recursive copy or dump ever meets it.
inline constexpr int maxNesting = 64;
bool shallowEnough(std::string_view text, int limit = maxNesting);
// A line that is not JSON, or nests too deep, gives a discarded value.
json parseLine(std::string_view text);
// The line when it is a JSON object, else null.
json parseObject(std::string_view text);

// A value read "as text", the way the desktop reads the phone's values: a text is itself, a
// number its decimal form, a truth value 1 or 0; anything else is empty.
std::string textOf(const json& value);
// A member read as text; `present` is false when the member is absent or null.
std::string textMember(const json& object, const char* key, bool* present = nullptr);
// A value read as a whole number, the way the desktop converts the phone's values and the page's
// arguments: a number truncates toward zero, saturating at the 32-bit bounds; a text gives its
// leading decimal integer after blanks ("12abc" 12, "abc" 0); a truth value 1 or 0; anything
// else 0.
int32_t wholeNumber(const json& value);
// A member read as a whole number; `fallback` when it is absent or null.
int64_t wholeMember(const json& object, const char* key, int64_t fallback);
// A member that counts only when it is a JSON text (the phone's stricter reading).
std::string stringMember(const json& object, const char* key);
// The characters 0-9 and a-f of a text, in order, at most maxLength of them.
std::string hexOnly(std::string_view text, size_t maxLength = std::string::npos);

// ---- discovery ----

// The beacon a phone broadcasts about once a second: {"tolva":1,"name","ver","uid","port"}.
std::string beaconLine(const std::string& name, const std::string& version, const std::string& uid, int port);

// ---- handshake ----

// The plain hi each side sends first: {"t":"hi","v":1,"epk":"<44 base64 characters>"}, as
// text so that its bytes never depend on a serialiser.
std::string hiLine(const std::vector<uint8_t>& publicKey);
// The other side's X25519 key from its hi; empty unless the line is a hi whose "epk" decodes
// to exactly 32 bytes.
std::vector<uint8_t> hiKey(const json& line);
// A plain or sealed refusal, with its reason when there is one.
std::string deniedLine(const std::string& why = {});
bool isDenied(const json& line);

// The hello a computer sends sealed as record 0: "t", "code", "id", "name", in this order.
json hello(const std::string& code, const std::string& id, const std::string& name);
bool isHello(const json& line);
// Adds the desktop's proof to a hello object, as its last member.
void addProof(json& hello, const std::string& proof);

// The welcome a phone answers a hello with; "token" and "sproof" only when given.
json welcome(const std::string& tag, const std::string& name, const std::string& version, const std::string& uid,
             const std::string& token = {}, const std::string& sproof = {});
// Whether a line may be a welcome: the word welcome in double quotes anywhere in it. Cheap, and
// what both the link's proof check and the host's pairing store look for.
bool mayBeWelcome(std::string_view line);
// The "sproof" of a welcome line, as text; empty when absent.
std::string sproofOf(std::string_view welcomeLine);

// ---- pairing proofs ----

// Both proofs are HMACs keyed with the proof key: the 64 lowercase hex characters of SHA-256
// over the token's bytes (what a phone keeps instead of the token). The phone's covers
// rcrypto::phoneProofLabel ahead of the transcript hash, so the two proofs of one connection differ.
std::vector<uint8_t> proofKey(const std::string& token);
// The desktop's proof ("proof" in the hello) and the phone's ("sproof" in the welcome), lowercase hex.
std::string desktopProof(const std::vector<uint8_t>& key, const std::vector<uint8_t>& transcriptHash);
std::string phoneProof(const std::vector<uint8_t>& key, const std::vector<uint8_t>& transcriptHash);
std::string desktopProof(const std::string& token, const std::vector<uint8_t>& transcriptHash);
std::string phoneProof(const std::string& token, const std::vector<uint8_t>& transcriptHash);

// ---- why a connection ended ----

enum class Reason
{
    noAnswer,   // every TCP attempt failed; the text is the start, see noAnswerReason
    denied,     // a plain refusal without a reason of its own
    oldPhone,   // the first line was no hi, or its key was not 32 bytes
    badKey,     // the shared secret came out all zero (or no random source)
    unverified, // the phone did not prove, inside the session, that it holds the pairing
    badRecord,  // a sealed line did not open
    lost,       // the phone closed, the socket failed, or the link went silent
};

constexpr const char* reasonText(Reason reason)
{
    switch (reason)
    {
        case Reason::noAnswer: return "HP tidak menjawab di ";
        case Reason::denied: return "ditolak";
        case Reason::oldPhone: return "HP memakai Tolva Mobile lama: perbarui app di HP";
        case Reason::badKey: return "sambungan tidak sah";
        case Reason::unverified: return "HP tidak terverifikasi (bukan HP yang dipasangkan)";
        case Reason::badRecord: return "sambungan tidak sah (data rusak atau bukan dari HP ini)";
        case Reason::lost: return "sambungan ke HP terputus";
    }
    return "";
}

// What to check, with the one setting of the system the program runs on that can keep the phone
// out of reach.
inline constexpr const char* noAnswerSentence =
    ". Nyalakan layar HP, buka Tolva, cek \"Izinkan remote\" dan Wi-Fi yang sama. "
#if defined(__APPLE__)
    "Mac: System Settings > Privacy & Security > Local Network > Tolva Remote harus ON.";
#elif defined(_WIN32)
    "Windows: Windows Defender Firewall harus mengizinkan Tolva Remote di jaringan Private.";
#else
    "Linux: firewall komputer harus mengizinkan UDP 47831 masuk dan TCP 47830 keluar.";
#endif
// "HP tidak menjawab di <address>:<port>" and the sentence on what to check.
std::string noAnswerReason(const std::string& host, int port);

} // namespace wire
