// rcrypto: the channel cryptography. One primitive per section, in the order
// of its standard. Code that touches secrets uses masks instead of branches and
// fixed loop counts; temporaries holding secrets are wiped before they go.
#include "rcrypto.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace rcrypto {

namespace {

// ---- load / store -----------------------------------------------------------

// Little-endian words: on a little-endian processor one plain load or store
// (memcpy lets the compiler emit it for any alignment), elsewhere byte by byte.
uint32_t load32_le(const uint8_t* s) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t v;
    std::memcpy(&v, s, 4);
    return v;
#else
    return uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | (uint32_t(s[3]) << 24);
#endif
}

void store32_le(uint8_t* out, uint32_t in) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(out, &in, 4);
#else
    out[0] = uint8_t(in);
    out[1] = uint8_t(in >> 8);
    out[2] = uint8_t(in >> 16);
    out[3] = uint8_t(in >> 24);
#endif
}

uint32_t load32_be(const uint8_t* s) {
    return (uint32_t(s[0]) << 24) | (uint32_t(s[1]) << 16) | (uint32_t(s[2]) << 8) | uint32_t(s[3]);
}

void store32_be(uint8_t* out, uint32_t in) {
    out[0] = uint8_t(in >> 24);
    out[1] = uint8_t(in >> 16);
    out[2] = uint8_t(in >> 8);
    out[3] = uint8_t(in);
}

uint64_t load64_be(const uint8_t* s) {
    return (uint64_t(load32_be(s)) << 32) | load32_be(s + 4);
}

void store64_be(uint8_t* out, uint64_t in) {
    store32_be(out, uint32_t(in >> 32));
    store32_be(out + 4, uint32_t(in));
}

uint32_t rotr32(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

}  // namespace

// ---- small helpers ----------------------------------------------------------

void wipe(void* p, size_t n) {
    if (n == 0) return;
#if defined(__GNUC__) || defined(__clang__)
    std::memset(p, 0, n);
    // The empty asm claims to read the memory, so the stores cannot be dropped.
    __asm__ __volatile__("" : : "r"(p) : "memory");
#else
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    for (size_t i = 0; i < n; i++) v[i] = 0;
#endif
}

void wipe(std::vector<uint8_t>& v) {
    if (!v.empty()) wipe(v.data(), v.size());
}

void wipe(std::string& s) {
    if (!s.empty()) wipe(&s[0], s.size());
}

bool equal(const uint8_t* a, const uint8_t* b, size_t n) {
    uint8_t diff = 0;
    for (size_t i = 0; i < n; i++) diff |= uint8_t(a[i] ^ b[i]);
    // (diff - 1) >> 8 is all ones exactly when diff == 0, without a branch.
    return ((uint32_t(diff) - 1) >> 8) & 1;
}

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;  // lengths are public
    return equal(reinterpret_cast<const uint8_t*>(a.data()), reinterpret_cast<const uint8_t*>(b.data()),
                 a.size());
}

bool allZero(const uint8_t* p, size_t n) {
    uint8_t acc = 0;
    for (size_t i = 0; i < n; i++) acc |= p[i];
    return ((uint32_t(acc) - 1) >> 8) & 1;
}

// ---- implementation paths ---------------------------------------------------

namespace {

std::atomic<bool> portableOnly{false};  // set by tests and benchmarks only

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define RCRYPTO_X86 1

// cpuid leaf 7 reports the SHA extensions (EBX bit 29), leaf 1 SSSE3 (ECX bit 9)
// and SSE4.1 (ECX bit 19), which the SHA path uses to shuffle its words.
bool cpuHasShaExtensions() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    const bool sse = (c >> 9 & 1) && (c >> 19 & 1);
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return sse && (b >> 29 & 1);
}

// __builtin_cpu_supports also checks that the system saves the 256-bit registers.
bool cpuHasAvx2() { return __builtin_cpu_supports("avx2"); }
#else
bool cpuHasShaExtensions() { return false; }
bool cpuHasAvx2() { return false; }
#endif

bool useShaExtensions() {
    static const bool present = cpuHasShaExtensions();
    return present && !portableOnly.load(std::memory_order_relaxed);
}

bool useAvx2() {
    static const bool present = cpuHasAvx2();
    return present && !portableOnly.load(std::memory_order_relaxed);
}

}  // namespace

namespace paths {

void choose(Choice c) { portableOnly.store(c == Choice::portable, std::memory_order_relaxed); }
bool shaInstructions() { return useShaExtensions(); }
bool wideChacha() { return useAvx2(); }

}  // namespace paths

// ---- SHA-256 (FIPS 180-4) ---------------------------------------------------

namespace {

// FIPS 180-4 section 6.2.2, one block after another.
void sha256Portable(uint32_t state[8], const uint32_t K[64], const uint8_t* p, size_t blocks) {
    uint32_t w[64];
    for (; blocks > 0; blocks--, p += 64) {
        for (int t = 0; t < 16; t++) w[t] = load32_be(p + 4 * t);
        for (int t = 16; t < 64; t++) {
            uint32_t s0 = rotr32(w[t - 15], 7) ^ rotr32(w[t - 15], 18) ^ (w[t - 15] >> 3);
            uint32_t s1 = rotr32(w[t - 2], 17) ^ rotr32(w[t - 2], 19) ^ (w[t - 2] >> 10);
            w[t] = w[t - 16] + s0 + w[t - 7] + s1;
        }

        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int t = 0; t < 64; t++) {
            uint32_t S1 = rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25);
            uint32_t ch = (e & f) ^ (~e & g);
            uint32_t t1 = h + S1 + ch + K[t] + w[t];
            uint32_t S0 = rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22);
            uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            uint32_t t2 = S0 + maj;
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
    wipe(w, sizeof w);
}

#ifdef RCRYPTO_X86
// The same compression on the SHA instructions. They keep the eight working
// words as two lanes, ABEF and CDGH; each sha256rnds2 runs two rounds, and
// sha256msg1 / sha256msg2 extend the schedule four words at a time.
__attribute__((target("sha,sse4.1"))) void sha256Instructions(uint32_t state[8], const uint32_t K[64],
                                                               const uint8_t* p, size_t blocks) {
    // Big-endian words: reverse the bytes of each 32-bit lane.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; blocks > 0; blocks--, p += 64) {
        const __m128i abefIn = abef, cdghIn = cdgh;
        __m128i w[4];  // schedule words 4g..4g+3 of group g sit in w[g % 4]
        for (int g = 0; g < 4; g++)
            w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)), byteSwap);
        for (int g = 0; g < 16; g++) {
            __m128i wk = _mm_add_epi32(w[g & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(K + 4 * g)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
            if (g < 12) {  // group g + 4 from groups g to g + 3
                __m128i next = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
                next = _mm_add_epi32(next, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
                w[g & 3] = _mm_sha256msg2_epu32(next, w[(g + 3) & 3]);
            }
        }
        abef = _mm_add_epi32(abef, abefIn);
        cdgh = _mm_add_epi32(cdgh, cdghIn);
    }

    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}
#endif

}  // namespace

Sha256::Sha256() : buffer{}, buffered(0), total(0) {
    // FIPS 180-4 section 5.3.3
    static const uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(state, initial, sizeof state);
}

Sha256::~Sha256() {
    wipe(state, sizeof state);
    wipe(buffer, sizeof buffer);
}

void Sha256::block(const uint8_t* p) { blocks(p, 1); }

void Sha256::blocks(const uint8_t* p, size_t count) {
    // FIPS 180-4 section 4.2.2
    alignas(16) static const uint32_t K[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
#ifdef RCRYPTO_X86
    if (useShaExtensions()) return sha256Instructions(state, K, p, count);
#endif
    sha256Portable(state, K, p, count);
}

void Sha256::update(const uint8_t* data, size_t len) {
    total += len;
    if (len == 0) return;
    if (buffered > 0) {  // top up the block begun by an earlier call
        size_t take = std::min(len, 64 - size_t(buffered));
        std::memcpy(buffer + buffered, data, take);
        buffered += take;
        data += take;
        len -= take;
        if (buffered < 64) return;
        block(buffer);
        buffered = 0;
    }
    if (len >= 64) {  // whole blocks straight from the caller's bytes, without a copy
        blocks(data, len / 64);
        data += len / 64 * 64;
        len %= 64;
    }
    if (len > 0) std::memcpy(buffer, data, len);
    buffered = len;
}

void Sha256::finish(uint8_t digest[32]) {
    uint64_t bits = total * 8;
    buffer[buffered++] = 0x80;
    if (buffered > 56) {
        std::memset(buffer + buffered, 0, 64 - size_t(buffered));
        block(buffer);
        buffered = 0;
    }
    std::memset(buffer + buffered, 0, 56 - size_t(buffered));
    store64_be(buffer + 56, bits);
    block(buffer);
    buffered = 0;
    for (int i = 0; i < 8; i++) store32_be(digest + 4 * i, state[i]);
}

std::vector<uint8_t> Sha256::finish() {
    std::vector<uint8_t> digest(32);
    finish(digest.data());
    return digest;
}

std::vector<uint8_t> sha256(const uint8_t* data, size_t len) {
    Sha256 h;
    h.update(data, len);
    return h.finish();
}

std::vector<uint8_t> sha256(const std::vector<uint8_t>& data) { return sha256(data.data(), data.size()); }

std::vector<uint8_t> sha256(std::string_view text) {
    return sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// ---- HMAC-SHA-256 (RFC 2104) ------------------------------------------------

namespace {

// HMAC over the concatenation of up to three pieces, so HKDF need not build
// temporary messages holding key material.
void hmacParts(uint8_t out[32], const uint8_t* key, size_t keyLen, const uint8_t* m1, size_t n1,
               const uint8_t* m2 = nullptr, size_t n2 = 0, const uint8_t* m3 = nullptr, size_t n3 = 0) {
    uint8_t k[64] = {};
    if (keyLen > 64) {
        std::vector<uint8_t> d = sha256(key, keyLen);
        std::memcpy(k, d.data(), 32);
        wipe(d);
    } else if (keyLen > 0) {
        std::memcpy(k, key, keyLen);
    }

    uint8_t pad[64];
    for (int i = 0; i < 64; i++) pad[i] = uint8_t(k[i] ^ 0x36);
    uint8_t ih[32];
    Sha256 inner;
    inner.update(pad, 64);
    inner.update(m1, n1);
    inner.update(m2, n2);
    inner.update(m3, n3);
    inner.finish(ih);

    for (int i = 0; i < 64; i++) pad[i] = uint8_t(k[i] ^ 0x5c);
    Sha256 outer;
    outer.update(pad, 64);
    outer.update(ih, sizeof ih);
    outer.finish(out);

    wipe(k, sizeof k);
    wipe(pad, sizeof pad);
    wipe(ih, sizeof ih);
}

}  // namespace

std::vector<uint8_t> hmac(const std::vector<uint8_t>& key, const std::vector<uint8_t>& message) {
    std::vector<uint8_t> out(32);
    hmacParts(out.data(), key.data(), key.size(), message.data(), message.size());
    return out;
}

// ---- HKDF-SHA-256 (RFC 5869) ------------------------------------------------

std::vector<uint8_t> hkdf(const std::vector<uint8_t>& salt, const std::vector<uint8_t>& ikm,
                          const std::string& info, size_t length) {
    if (length == 0 || length > hkdfMaxLength) return {};

    // Extract
    uint8_t prk[32];
    hmacParts(prk, salt.data(), salt.size(), ikm.data(), ikm.size());

    // Expand: T(i) = HMAC(PRK, T(i-1) | info | i)
    std::vector<uint8_t> out(length);
    uint8_t t[32];
    size_t done = 0;
    for (unsigned i = 1; done < length; i++) {
        uint8_t counter = uint8_t(i);
        hmacParts(t, prk, 32, i == 1 ? nullptr : t, i == 1 ? 0 : 32,
                  reinterpret_cast<const uint8_t*>(info.data()), info.size(), &counter, 1);
        size_t take = length - done < 32 ? length - done : 32;
        std::memcpy(out.data() + done, t, take);
        done += take;
    }
    wipe(prk, sizeof prk);
    wipe(t, sizeof t);
    return out;
}

// ---- base64 (RFC 4648 section 4) and hex ------------------------------------

namespace {

// Base64 here carries only what goes on the wire in the clear (public keys,
// sealed records), so its tables may be indexed by the characters and bytes.

// Value of one base64 character, or -1 when it is not in the alphabet (also "=").
int32_t b64Value(unsigned char c) {
    static const struct Values {
        int8_t v[256];
        constexpr Values() : v{} {
            for (int i = 0; i < 256; i++) v[i] = -1;
            for (int i = 0; i < 26; i++) v['A' + i] = int8_t(i), v['a' + i] = int8_t(26 + i);
            for (int i = 0; i < 10; i++) v['0' + i] = int8_t(52 + i);
            v[int('+')] = 62;
            v[int('/')] = 63;
        }
    } table;
    return table.v[c];
}

// Writes the padded base64 of in[0..n) to out, 4 * ceil(n / 3) characters. Each
// group of three bytes is read before its four characters are written, so out
// may lie before in inside one buffer as long as the characters never reach
// bytes not yet read: Session::seal builds its record at the end of the text and
// encodes it forward to the front.
void b64Into(const uint8_t* in, size_t n, char* out) {
    // One aligned 64-byte line: the lookup touches the same cache line whatever the byte.
    alignas(64) static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto b64Char = [](uint32_t v) { return alphabet[v]; };
    size_t i = 0;
    for (; i + 3 <= n; i += 3, out += 4) {
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        out[0] = b64Char(v >> 18);
        out[1] = b64Char((v >> 12) & 63);
        out[2] = b64Char((v >> 6) & 63);
        out[3] = b64Char(v & 63);
    }
    if (n - i == 1) {  // two characters, then "=="
        uint32_t v = uint32_t(in[i]) << 16;
        out[0] = b64Char(v >> 18);
        out[1] = b64Char((v >> 12) & 63);
        out[2] = '=';
        out[3] = '=';
    } else if (n - i == 2) {  // three characters, then "="
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
        out[0] = b64Char(v >> 18);
        out[1] = b64Char((v >> 12) & 63);
        out[2] = b64Char((v >> 6) & 63);
        out[3] = '=';
    }
}

// Room unb64Into may need for len characters.
size_t unb64Room(size_t len) { return len / 4 * 3 + 3; }

// Decodes text[0..len) into out (unb64Room(len) bytes) by the rules of unb64.
// Returns the byte count, or -1 when a character outside the alphabet comes
// before the first "=".
ptrdiff_t unb64Into(const char* text, size_t len, uint8_t* out) {
    size_t i = 0, n = 0;
    // Whole groups of four symbols, three bytes each, until a pad or a stray
    // character shows up; the loop below then applies the exact rules to the rest.
    for (; i + 4 <= len; i += 4, n += 3) {
        int32_t a = b64Value(uint8_t(text[i])), b = b64Value(uint8_t(text[i + 1]));
        int32_t c = b64Value(uint8_t(text[i + 2])), d = b64Value(uint8_t(text[i + 3]));
        if ((a | b | c | d) < 0) break;
        uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        out[n] = uint8_t(v >> 16);
        out[n + 1] = uint8_t(v >> 8);
        out[n + 2] = uint8_t(v);
    }
    uint32_t acc = 0;
    int bits = 0;
    for (; i < len; i++) {
        if (text[i] == '=') break;  // the first '=' ends the text; what follows is ignored
        int32_t v = b64Value(uint8_t(text[i]));
        if (v < 0) return -1;
        acc = ((acc << 6) | uint32_t(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = uint8_t(acc >> bits);
        }
    }
    return ptrdiff_t(n);  // leftover bits short of a byte are dropped
}

}  // namespace

std::string b64(const std::vector<uint8_t>& bytes) {
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    b64Into(bytes.data(), bytes.size(), out.data());
    return out;
}

namespace {

// All ones when v > limit, else zero; v and limit below 2^24. No branch.
uint32_t above(uint32_t v, uint32_t limit) { return uint32_t(0) - ((limit - v) >> 31); }

}  // namespace

std::string hex(const std::vector<uint8_t>& bytes) {
    // Hex carries key material (the proof key is hex text): digits by arithmetic,
    // '0' + v, and past 9 the step from '9' + 1 to 'a'.
    auto digit = [](uint32_t v) { return char('0' + v + (above(v, 9) & ('a' - '0' - 10))); };
    std::string out(bytes.size() * 2, '0');
    for (size_t i = 0; i < bytes.size(); i++) {
        out[2 * i] = digit(bytes[i] >> 4);
        out[2 * i + 1] = digit(bytes[i] & 15);
    }
    return out;
}

std::pair<bool, std::vector<uint8_t>> unb64(const char* text, size_t len) {
    std::vector<uint8_t> out(unb64Room(len));
    ptrdiff_t n = unb64Into(text, len, out.data());
    if (n < 0) return {false, {}};
    out.resize(size_t(n));
    return {true, std::move(out)};
}

std::pair<bool, std::vector<uint8_t>> unb64(std::string_view text) { return unb64(text.data(), text.size()); }

// ---- ChaCha20 (RFC 8439 section 2.3) ----------------------------------------

namespace {

#if defined(__GNUC__) || defined(__clang__)
// Vectors of 32-bit lanes (GCC and Clang); the compiler picks the instructions
// for the target it compiles for. Other compilers take one block at a time.
#define RCRYPTO_LANES 1
typedef uint32_t Lanes4 __attribute__((vector_size(16)));
typedef uint32_t Lanes8 __attribute__((vector_size(32)));
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint8_t Bytes32 __attribute__((vector_size(32)));

// 128-bit byte shuffles are single instructions from SSSE3 on and on ARMv8; the
// x86-64 baseline (SSE2) has none, so there the shifts are faster. The 256-bit
// vectors only ever run in the AVX2 function.
#if defined(__SSSE3__) || defined(__aarch64__) || defined(__ARM_NEON)
constexpr bool byteShuffles16 = true;
#else
constexpr bool byteShuffles16 = false;
#endif
#endif

// x <<< n, for one word or for every lane of a vector. Rotating a vector by 16
// or 8 moves whole bytes of each little-endian word: one byte shuffle in place
// of two shifts and an or.
#define RCRYPTO_ROT16(o) 2 + o, 3 + o, 0 + o, 1 + o, 6 + o, 7 + o, 4 + o, 5 + o
#define RCRYPTO_ROT8(o) 3 + o, 0 + o, 1 + o, 2 + o, 7 + o, 4 + o, 5 + o, 6 + o
template <int n, typename W>
[[gnu::always_inline]] inline void rotl(W& x) {
#if defined(RCRYPTO_LANES) && defined(__has_builtin)
#if __has_builtin(__builtin_shufflevector) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if constexpr (n == 16 && sizeof(W) == 16 && byteShuffles16) {
        x = W(__builtin_shufflevector(Bytes16(x), Bytes16(x), RCRYPTO_ROT16(0), RCRYPTO_ROT16(8)));
        return;
    } else if constexpr (n == 8 && sizeof(W) == 16 && byteShuffles16) {
        x = W(__builtin_shufflevector(Bytes16(x), Bytes16(x), RCRYPTO_ROT8(0), RCRYPTO_ROT8(8)));
        return;
    } else if constexpr (n == 16 && sizeof(W) == 32) {
        x = W(__builtin_shufflevector(Bytes32(x), Bytes32(x), RCRYPTO_ROT16(0), RCRYPTO_ROT16(8), RCRYPTO_ROT16(16),
                                      RCRYPTO_ROT16(24)));
        return;
    } else if constexpr (n == 8 && sizeof(W) == 32) {
        x = W(__builtin_shufflevector(Bytes32(x), Bytes32(x), RCRYPTO_ROT8(0), RCRYPTO_ROT8(8), RCRYPTO_ROT8(16),
                                      RCRYPTO_ROT8(24)));
        return;
    }
#endif
#endif
    x = (x << n) | (x >> (32 - n));
}
#undef RCRYPTO_ROT16
#undef RCRYPTO_ROT8

template <typename W>
[[gnu::always_inline]] inline void quarterRound(W x[16], int a, int b, int c, int d) {
    x[a] += x[b]; x[d] ^= x[a]; rotl<16>(x[d]);
    x[c] += x[d]; x[b] ^= x[c]; rotl<12>(x[b]);
    x[a] += x[b]; x[d] ^= x[a]; rotl<8>(x[d]);
    x[c] += x[d]; x[b] ^= x[c]; rotl<7>(x[b]);
}

// The 20 rounds, on one block's words or on vectors holding several blocks.
template <typename W>
[[gnu::always_inline]] inline void twentyRounds(W x[16]) {
    for (int i = 0; i < 10; i++) {  // 10 double rounds
        quarterRound(x, 0, 4, 8, 12);
        quarterRound(x, 1, 5, 9, 13);
        quarterRound(x, 2, 6, 10, 14);
        quarterRound(x, 3, 7, 11, 15);
        quarterRound(x, 0, 5, 10, 15);
        quarterRound(x, 1, 6, 11, 12);
        quarterRound(x, 2, 7, 8, 13);
        quarterRound(x, 3, 4, 9, 14);
    }
}

// One block: 20 rounds, then the input added word by word.
void chachaBlock(uint32_t out[16], const uint32_t input[16]) {
    uint32_t x[16];
    std::memcpy(x, input, sizeof x);
    twentyRounds(x);
    for (int i = 0; i < 16; i++) out[i] = x[i] + input[i];
    wipe(x, sizeof x);
}

#ifdef RCRYPTO_LANES
// Several blocks at once, counters input[12] + j: word i of block j is lane j
// of x[i], so every step of a quarter round is one vector operation on all the
// blocks, with chachaBlock's arithmetic. Block j XORs in[64j..64j+64) into out
// at the same offset.
template <typename V>
[[gnu::always_inline]] inline void chachaLanes(const uint32_t input[16], const uint8_t* in, uint8_t* out) {
    constexpr int N = sizeof(V) / 4;
    V x[16], start[16];
    for (int i = 0; i < 16; i++) start[i] = V{} + input[i];
    for (int j = 0; j < N; j++) start[12][j] += uint32_t(j);
    for (int i = 0; i < 16; i++) x[i] = start[i];
    twentyRounds(x);
    uint32_t stream[16][N];  // word i of block j at stream[i][j]
    for (int i = 0; i < 16; i++) {
        V w = x[i] + start[i];
        std::memcpy(stream[i], &w, sizeof w);
    }
    for (int j = 0; j < N; j++)
        for (int i = 0; i < 16; i++)
            store32_le(out + 64 * j + 4 * i, load32_le(in + 64 * j + 4 * i) ^ stream[i][j]);
    wipe(stream, sizeof stream);
}

// Four blocks in 128-bit vectors, which every x86-64 and ARMv8 processor has.
void chachaFour(const uint32_t input[16], const uint8_t* in, uint8_t* out) { chachaLanes<Lanes4>(input, in, out); }
#endif

#ifdef RCRYPTO_X86
// Eight blocks in 256-bit vectors, the same source compiled for AVX2; used only
// where cpuid reports it.
__attribute__((target("avx2"))) void chachaEight(const uint32_t input[16], const uint8_t* in, uint8_t* out) {
    chachaLanes<Lanes8>(input, in, out);
}
#endif

// XORs in[0..len) with the keystream into out. out is in itself or lies before
// it (Session::open decrypts a record's ciphertext onto its sequence number):
// every word is read before anything at or after it is written.
void chachaXor(const uint8_t key[32], const uint8_t nonce[12], const uint8_t* in, uint8_t* out, size_t len) {
    if (len == 0) return;
    uint32_t state[16];
    state[0] = 0x61707865;  // "expand 32-byte k"
    state[1] = 0x3320646e;
    state[2] = 0x79622d32;
    state[3] = 0x6b206574;
    for (int i = 0; i < 8; i++) state[4 + i] = load32_le(key + 4 * i);
    state[12] = 0;  // block counter of the first block
    for (int i = 0; i < 3; i++) state[13 + i] = load32_le(nonce + 4 * i);

    auto advance = [&](size_t blocks) {
        state[12] += uint32_t(blocks);
        in += 64 * blocks;
        out += 64 * blocks;
        len -= 64 * blocks;
    };
#ifdef RCRYPTO_X86
    if (len >= 8 * 64 && useAvx2()) {
        while (len >= 8 * 64) {
            chachaEight(state, in, out);
            advance(8);
        }
    }
#endif
#ifdef RCRYPTO_LANES
    while (len >= 4 * 64) {
        chachaFour(state, in, out);
        advance(4);
    }
#endif

    uint32_t stream[16];
    while (len >= 64) {
        chachaBlock(stream, state);
        for (int i = 0; i < 16; i++) store32_le(out + 4 * i, load32_le(in + 4 * i) ^ stream[i]);
        advance(1);
    }
    if (len > 0) {  // a final partial block uses only the bytes it needs
        chachaBlock(stream, state);
        uint8_t bytes[64];
        for (int i = 0; i < 16; i++) store32_le(bytes + 4 * i, stream[i]);
        for (size_t i = 0; i < len; i++) out[i] = uint8_t(in[i] ^ bytes[i]);
        wipe(bytes, sizeof bytes);
    }
    wipe(state, sizeof state);
    wipe(stream, sizeof stream);
}

}  // namespace

void chacha20(const std::vector<uint8_t>& key, const uint8_t* nonce, uint8_t* data, size_t len) {
    if (key.size() < 32) throw std::invalid_argument("chacha20: key shorter than 32 bytes");
    chachaXor(key.data(), nonce, data, data, len);
}

// ---- X25519 (RFC 7748) ------------------------------------------------------

namespace c25519 {

namespace {

// One carry pass: every limb back to 16 bits, the top carry re-entering limb 0
// times 38 (2^256 = 38 mod p). Arithmetic shifts floor negative limbs.
void carry(gf o) {
    for (int i = 0; i < 16; i++) {
        int64_t c = o[i] >> 16;
        o[i] -= c * 65536;
        if (i < 15)
            o[i + 1] += c;
        else
            o[0] += 38 * c;
    }
}

// Exchanges p and q when bit is 1, leaves them when 0; no branch on bit.
void cswap(gf p, gf q, int64_t bit) {
    int64_t mask = -bit;
    for (int i = 0; i < 16; i++) {
        int64_t t = mask & (p[i] ^ q[i]);
        p[i] ^= t;
        q[i] ^= t;
    }
}

void unpack(gf o, const uint8_t* n) {
    for (int i = 0; i < 16; i++) o[i] = n[2 * i] + (int64_t(n[2 * i + 1]) << 8);
    o[15] &= 0x7fff;  // bit 255 is ignored
}

void A(gf o, const gf a, const gf b) {
    for (int i = 0; i < 16; i++) o[i] = a[i] + b[i];
}

void Z(gf o, const gf a, const gf b) {
    for (int i = 0; i < 16; i++) o[i] = a[i] - b[i];
}

void S(gf o, const gf a) { M(o, a, a); }

// z^(p-2) = z^(2^255 - 21): every exponent bit from 253 down is set except 4 and 2.
void invert(gf o, const gf z) {
    gf c;
    std::memcpy(c, z, sizeof c);
    for (int a = 253; a >= 0; a--) {
        S(c, c);
        if (a != 2 && a != 4) M(c, c, z);  // the exponent is public: the branch is on the step only
    }
    std::memcpy(o, c, sizeof c);
    wipe(c, sizeof c);
}

}  // namespace

// The field operations leave their stack temporaries to be overwritten by the
// next call; scalarmult wipes its own elements when it is done (as Monocypher
// does), which keeps a product free of wiping cost.
void M(gf o, const gf a, const gf b) {
    int64_t t[31] = {};
    for (int i = 0; i < 16; i++)
        for (int j = 0; j < 16; j++) t[i + j] += a[i] * b[j];
    for (int i = 0; i < 15; i++) t[i] += 38 * t[i + 16];
    carry(t);  // the low 16 sums are the product now
    carry(t);
    std::memcpy(o, t, sizeof(gf));
}

void pack(uint8_t* out, const gf n) {
    gf t, m;
    std::memcpy(t, n, sizeof t);
    carry(t);
    carry(t);
    carry(t);
    // Twice: m = t - p; keep m when it did not borrow (t >= p).
    for (int j = 0; j < 2; j++) {
        m[0] = t[0] - 0xffed;
        for (int i = 1; i < 15; i++) {
            m[i] = t[i] - 0xffff - ((m[i - 1] >> 16) & 1);
            m[i - 1] &= 0xffff;
        }
        m[15] = t[15] - 0x7fff - ((m[14] >> 16) & 1);
        int64_t borrow = (m[15] >> 16) & 1;
        m[14] &= 0xffff;
        cswap(t, m, 1 - borrow);
    }
    for (int i = 0; i < 16; i++) {
        out[2 * i] = uint8_t(t[i] & 0xff);
        out[2 * i + 1] = uint8_t((t[i] >> 8) & 0xff);
    }
    wipe(t, sizeof t);
    wipe(m, sizeof m);
}

void scalarmult(uint8_t* out, const uint8_t* scalar, const uint8_t* u) {
    static const gf k121665 = {0xDB41, 1};

    uint8_t z[32];
    std::memcpy(z, scalar, 32);
    z[0] &= 248;
    z[31] = uint8_t((z[31] & 127) | 64);

    gf x, a = {1}, b, c = {}, d = {1}, e, f;
    unpack(x, u);
    std::memcpy(b, x, sizeof b);

    for (int i = 254; i >= 0; i--) {
        int64_t bit = (z[i >> 3] >> (i & 7)) & 1;
        cswap(a, b, bit);
        cswap(c, d, bit);
        A(e, a, c);
        Z(a, a, c);
        A(c, b, d);
        Z(b, b, d);
        S(d, e);
        S(f, a);
        M(a, c, a);
        M(c, b, e);
        A(e, a, c);
        Z(a, a, c);
        S(b, a);
        Z(c, d, f);
        M(a, c, k121665);
        A(a, a, d);
        M(c, c, a);
        M(a, d, f);
        M(d, b, x);
        S(b, e);
        cswap(a, b, bit);
        cswap(c, d, bit);
    }
    invert(c, c);
    M(a, a, c);
    pack(out, a);

    wipe(z, sizeof z);
    wipe(x, sizeof x);
    wipe(a, sizeof a);
    wipe(b, sizeof b);
    wipe(c, sizeof c);
    wipe(d, sizeof d);
    wipe(e, sizeof e);
    wipe(f, sizeof f);
}

}  // namespace c25519

// ---- sealed-record session --------------------------------------------------

Session::~Session() {
    wipe(sendKey);
    wipe(sendMacKey);
    wipe(recvKey);
    wipe(recvMacKey);
    wipe(transcriptHash);
}

void Session::derive(const std::vector<uint8_t>& sharedSecret, const std::vector<uint8_t>& initiatorPublic,
                     const std::vector<uint8_t>& responderPublic, bool initiator) {
    Sha256 h;
    h.update(reinterpret_cast<const uint8_t*>(transcriptLabel.data()), transcriptLabel.size());
    h.update(initiatorPublic.data(), initiatorPublic.size());
    h.update(responderPublic.data(), responderPublic.size());
    wipe(transcriptHash);
    transcriptHash = h.finish();

    std::vector<uint8_t> km = hkdf(transcriptHash, sharedSecret, std::string(keyLabel), 128);
    auto cut = [&km](size_t i) { return std::vector<uint8_t>(km.begin() + 32 * i, km.begin() + 32 * (i + 1)); };
    wipe(sendKey);
    wipe(sendMacKey);
    wipe(recvKey);
    wipe(recvMacKey);
    // K0/K1 always carry desktop-to-phone records, K2/K3 phone-to-desktop.
    sendKey = cut(initiator ? 0 : 2);
    sendMacKey = cut(initiator ? 1 : 3);
    recvKey = cut(initiator ? 2 : 0);
    recvMacKey = cut(initiator ? 3 : 1);
    wipe(km);

    sendCounter = 0;
    recvCounter = 0;
    ready = true;
}

namespace {

void recordNonce(uint8_t nonce[12], const uint8_t seq[8]) {
    std::memset(nonce, 0, 4);
    std::memcpy(nonce + 4, seq, 8);
}

// Writes the byte form of the record of line, sequence number seq, into
// rec[0..8 + n + 16).
void sealInto(uint8_t* rec, const std::string& line, uint64_t seq, const std::vector<uint8_t>& key,
              const std::vector<uint8_t>& macKey) {
    const size_t n = line.size();
    store64_be(rec, seq);
    uint8_t nonce[12];
    recordNonce(nonce, rec);
    chachaXor(key.data(), nonce, reinterpret_cast<const uint8_t*>(line.data()), rec + 8, n);

    uint8_t tag[32];
    hmacParts(tag, macKey.data(), macKey.size(), rec, 8 + n);
    std::memcpy(rec + 8 + n, tag, recordTagLength);
    wipe(tag, sizeof tag);
}

// Checks the byte form rec[0..len) against the expected sequence number and the
// MAC key; only when it is authentic, decrypts the line onto rec[0..n) (over the
// sequence number) and gives n. Refused: -1, and rec is as it was.
ptrdiff_t openInPlace(uint8_t* rec, size_t len, uint64_t expected, const std::vector<uint8_t>& key,
                      const std::vector<uint8_t>& macKey) {
    if (len < recordOverhead) return -1;
    if (load64_be(rec) != expected) return -1;  // replayed, skipped or reordered

    const size_t n = len - recordOverhead;
    uint8_t tag[32];
    hmacParts(tag, macKey.data(), macKey.size(), rec, 8 + n);
    bool good = equal(tag, rec + 8 + n, recordTagLength);
    wipe(tag, sizeof tag);
    if (!good) return -1;

    // Authentic: only now decrypt.
    uint8_t nonce[12];
    recordNonce(nonce, rec);
    chachaXor(key.data(), nonce, rec + 8, rec, n);
    return ptrdiff_t(n);
}

// The line arrives in the buffer that held its record: swap it in, wipe the old line.
void deliver(std::string& plain, size_t n, std::string& line) {
    plain.resize(n);
    line.swap(plain);
    wipe(plain);
}

}  // namespace

std::vector<uint8_t> Session::sealRecord(const std::string& line) {
    if (!ready) return {};
    std::vector<uint8_t> rec(8 + line.size() + recordTagLength);
    sealInto(rec.data(), line, sendCounter, sendKey, sendMacKey);
    sendCounter++;
    return rec;
}

std::string Session::seal(const std::string& line) {
    if (!ready) return {};
    // One allocation: the record is built at the end of its own text and encoded
    // forward from the front, each group read before its characters land.
    const size_t recLen = 8 + line.size() + recordTagLength;
    std::string text(recordTextLength(line.size()), 'E');
    uint8_t* rec = reinterpret_cast<uint8_t*>(text.data()) + text.size() - recLen;
    sealInto(rec, line, sendCounter, sendKey, sendMacKey);
    b64Into(rec, recLen, text.data() + 1);
    sendCounter++;
    return text;
}

bool Session::openRecord(const std::vector<uint8_t>& rec, std::string& line) {
    if (!ready) return false;
    std::string plain(reinterpret_cast<const char*>(rec.data()), rec.size());
    ptrdiff_t n = openInPlace(reinterpret_cast<uint8_t*>(plain.data()), plain.size(), recvCounter, recvKey,
                              recvMacKey);
    if (n < 0) return false;
    deliver(plain, size_t(n), line);
    recvCounter++;
    return true;
}

bool Session::open(const std::string& text, std::string& line) {
    if (!ready || text.size() < 2 || text[0] != 'E') return false;
    // One allocation: the record is decoded into the string that becomes the line.
    std::string plain(unb64Room(text.size() - 1), '\0');
    ptrdiff_t got = unb64Into(text.data() + 1, text.size() - 1, reinterpret_cast<uint8_t*>(plain.data()));
    if (got < 0) return false;
    ptrdiff_t n = openInPlace(reinterpret_cast<uint8_t*>(plain.data()), size_t(got), recvCounter, recvKey,
                              recvMacKey);
    if (n < 0) return false;
    deliver(plain, size_t(n), line);
    recvCounter++;
    return true;
}

}  // namespace rcrypto
