/*
 * Turns bytes from the peer into lines, lines into JSON values, and builds the handshake lines and
 * pairing proofs that go back. Received bytes pass through LineFramer, then parseLine or
 * parseObject, which yield a discarded or null value instead of throwing. The member readers
 * accept such values and answer with empty text, zero or the fallback, so callers can chain them
 * without checking each step. Outgoing JSON is written by lineOf, except the hi, which is put
 * together as text. Only LineFramer keeps state between calls; the rest are functions of their
 * arguments.
 */
#include "Wire.h"

#include "rcrypto.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace wire
{

// ---- lines ----

bool LineFramer::cut(const char*& p, const char* end)
{
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (nl == nullptr)
    {
        // No newline yet: the tail moves into pending, so a line split over several reads
        // continues there and these bytes are not scanned again.
        pending.append(p, size_t(end - p));
        p = end;
        return false;
    }
    pending.append(p, size_t(nl - p));
    p = nl + 1;
    return true;
}

bool LineFramer::next(std::string& line)
{
    const char* p = unread.data() + offset;
    const char* const end = unread.data() + unread.size();
    while (p < end)
    {
        // A false cut has already moved p to end, so continue leaves the loop. An empty pending is
        // a blank line: "\n\nab\n" gives just "ab". A carriage return is kept as part of the line.
        if (!cut(p, end) || pending.empty())
            continue;
        offset = size_t(p - unread.data());
        // The swap hands the line over without copying and leaves pending with the caller's old
        // buffer, whose content must be cleared before the next line is gathered.
        line.swap(pending);
        pending.clear();
        return true;
    }
    // Every byte has been cut by now and an unfinished tail sits in pending. Both resets belong
    // together, because size() subtracts offset from the length of unread.
    unread.clear();
    offset = 0;
    return false;
}

void LineFramer::clear()
{
    pending = std::string();
    unread = std::string();
    offset = 0;
}

std::string lineOf(const json& value)
{
    // Compact output with non-ASCII left as UTF-8; newlines inside strings are escaped by the
    // serialiser, so the result stays one line.
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace
{
// Bytes of the well-formed UTF-8 sequence at text[i] (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF); 0 when there is none.
size_t utf8SequenceAt(std::string_view text, size_t i)
{
    // Positions past the end read as 0, which is no continuation byte, so a sequence cut off by
    // the end of the text is refused without a separate length check.
    const auto byte = [&](size_t k) { return i + k < text.size() ? uint8_t(text[i + k]) : uint8_t(0); };
    const auto cont = [&](size_t k, uint8_t lo = 0x80, uint8_t hi = 0xBF) { return byte(k) >= lo && byte(k) <= hi; };
    const uint8_t b = byte(0);
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return cont(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF)
    {
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would be a
        // surrogate, as in ED A0 80 for U+D800.
        const uint8_t lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4)
    {
        // The same narrowing for four bytes: F0 needs at least 90 to avoid an overlong form, and
        // F4 8F BF BF is U+10FFFF, the last code point.
        const uint8_t lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
    }
    return 0;
}
} // namespace

std::string validUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const size_t n = utf8SequenceAt(text, i);
        if (n == 0)
        {
            out += "\xEF\xBF\xBD";
            // Advances a single byte, so a valid character right after a bad byte survives. A
            // truncated E2 82 therefore gives two replacement characters.
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

// ---- reading what the other side sent ----

bool shallowEnough(std::string_view text, int limit)
{
    // Brackets inside strings do not count; a linear scan, so it is safe on any input.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // With a limit of 64, the 64th nested bracket passes and the 65th stops the scan.
            // Whether brackets match is left to the parser.
            if (++depth > limit)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

json parseLine(std::string_view text)
{
    if (!shallowEnough(text))
        return json(json::value_t::discarded);
    return json::parse(text, nullptr, false);
}

json parseObject(std::string_view text)
{
    json j = parseLine(text);
    if (j.is_discarded() || !j.is_object())
        return json();
    return j;
}

std::string textOf(const json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "1" : "0";
    if (value.is_number())
        return value.dump();
    return {}; // null, arrays and objects have no text of their own
}

std::string textMember(const json& object, const char* key, bool* present)
{
    if (present)
        *present = false;
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return {};
    // Set before the conversion, so a member holding an array or object counts as present although
    // its text is empty.
    if (present)
        *present = true;
    return textOf(*it);
}

int32_t wholeNumber(const json& value)
{
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // Tested first because the library also reports unsigned values as integers, and one above the
    // int64 range would turn negative in the signed branch. 3000000000 becomes 2147483647.
    if (value.is_number_unsigned())
        return int32_t(std::min<uint64_t>(value.get<uint64_t>(), uint64_t(hi)));
    if (value.is_number_integer())
        return int32_t(std::clamp<int64_t>(value.get<int64_t>(), lo, hi));
    if (value.is_number_float())
    {
        const double d = value.get<double>();
        // Clamped before the cast, since converting an out-of-range double to an integer is
        // undefined; NaN would pass through the clamp. -2.7 gives -2.
        return std::isnan(d) ? 0 : int32_t(std::clamp(std::trunc(d), double(lo), double(hi)));
    }
    if (value.is_boolean())
        return value.get<bool>() ? 1 : 0;
    if (!value.is_string())
        return 0;
    // The leading integer of the text: blanks, an optional sign, digits; anything else ends it.
    const std::string& s = value.get_ref<const std::string&>();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    int64_t v = 0;
    // The cap is one above the int32 maximum so that -2147483648 can still be reached:
    // "-99999999999" stops at 2147483648 and is then negated, while the positive form is clamped
    // to 2147483647.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (s[i] - '0'), hi + 1); // saturates: no digit count overflows
    return int32_t(std::clamp<int64_t>(negative ? -v : v, lo, hi));
}

int64_t wholeMember(const json& object, const char* key, int64_t fallback)
{
    if (!object.is_object())
        return fallback;
    const auto it = object.find(key);
    // The fallback is returned unchanged, but a present value is limited to 32 bits, and
    // unreadable text such as "abc" gives 0, not the fallback.
    return it == object.end() || it->is_null() ? fallback : wholeNumber(*it);
}

std::string stringMember(const json& object, const char* key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string hexOnly(std::string_view text, size_t maxLength)
{
    std::string out;
    // Other characters are skipped, uppercase hex included, and only kept ones count towards
    // maxLength: "A1-b2" gives "1b2".
    for (char c : text)
        if (((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) && out.size() < maxLength)
            out += c;
    return out;
}

// ---- discovery ----

std::string beaconLine(const std::string& name, const std::string& version, const std::string& uid, int port)
{
    return lineOf(json {{"tolva", 1}, {"name", name}, {"ver", version}, {"uid", uid}, {"port", port}});
}

// ---- handshake ----

std::string hiLine(const std::vector<uint8_t>& publicKey)
{
    // Base64 has no quotes or backslashes, so the key needs no JSON escaping.
    return "{\"t\":\"hi\",\"v\":1,\"epk\":\"" + rcrypto::b64(publicKey) + "\"}";
}

std::vector<uint8_t> hiKey(const json& line)
{
    if (textMember(line, "t") != "hi")
        return {};
    const std::string epk = textMember(line, "epk");
    auto [decoded, key] = rcrypto::unb64(epk.data(), epk.size());
    // The length test matters even after a successful decode: empty text decodes to zero bytes,
    // and decoding ends at the first "=".
    if (!decoded || key.size() != 32)
        return {};
    return key;
}

std::string deniedLine(const std::string& why)
{
    json d {{"t", "denied"}};
    if (!why.empty())
        d["why"] = why;
    return lineOf(d);
}

bool isDenied(const json& line) { return textMember(line, "t") == "denied"; }

json hello(const std::string& code, const std::string& id, const std::string& name)
{
    json h;
    h["t"] = "hello";
    h["code"] = code;
    h["id"] = id;
    h["name"] = name;
    return h;
}

bool isHello(const json& line) { return textMember(line, "t") == "hello"; }

void addProof(json& hello, const std::string& proof) { hello["proof"] = proof; }

json welcome(const std::string& tag, const std::string& name, const std::string& version, const std::string& uid,
             const std::string& token, const std::string& sproof)
{
    json w {{"t", "welcome"}, {"tag", tag}, {"name", name}, {"ver", version}, {"uid", uid}};
    if (!token.empty())
        w["token"] = token;
    if (!sproof.empty())
        w["sproof"] = sproof;
    return w;
}

// A hit is no proof of the type: a name of "welcome" matches too, so the line still has to be
// parsed.
bool mayBeWelcome(std::string_view line) { return line.find("\"welcome\"") != std::string_view::npos; }

std::string sproofOf(std::string_view welcomeLine) { return textMember(parseLine(welcomeLine), "sproof"); }

// ---- pairing proofs ----

std::vector<uint8_t> proofKey(const std::string& token)
{
    // The key is the hex text itself, not the 32 raw digest bytes; both ends must use this form or
    // their proofs will not match. Its 64 bytes fill one HMAC block, so hmac uses it without
    // hashing it first.
    const std::string h = rcrypto::hex(rcrypto::sha256(std::string_view(token)));
    return std::vector<uint8_t>(h.begin(), h.end());
}

std::string desktopProof(const std::vector<uint8_t>& key, const std::vector<uint8_t>& transcriptHash)
{
    return rcrypto::hex(rcrypto::hmac(key, transcriptHash));
}

std::string phoneProof(const std::vector<uint8_t>& key, const std::vector<uint8_t>& transcriptHash)
{
    const auto& label = rcrypto::phoneProofLabel;
    std::vector<uint8_t> message(label.size() + transcriptHash.size());
    // The label has to come first, as the peer must hash identical bytes. It also keeps a desktop
    // proof sent back unchanged from passing as the phone's.
    std::copy(label.begin(), label.end(), message.begin());
    std::copy(transcriptHash.begin(), transcriptHash.end(), message.begin() + std::ptrdiff_t(label.size()));
    return rcrypto::hex(rcrypto::hmac(key, message));
}

std::string desktopProof(const std::string& token, const std::vector<uint8_t>& transcriptHash)
{
    auto key = proofKey(token);
    auto proof = desktopProof(key, transcriptHash);
    // Must follow the HMAC, because wiping zeroes the bytes it is keyed with.
    rcrypto::wipe(key);
    return proof;
}

std::string phoneProof(const std::string& token, const std::vector<uint8_t>& transcriptHash)
{
    auto key = proofKey(token);
    auto proof = phoneProof(key, transcriptHash);
    rcrypto::wipe(key);
    return proof;
}

// ---- why a connection ended ----

std::string noAnswerReason(const std::string& host, int port)
{
    // host being a std::string makes the first + a concatenation, not pointer arithmetic on the
    // reason text.
    return reasonText(Reason::noAnswer) + host + ":" + std::to_string(port) + noAnswerSentence;
}

} // namespace wire
