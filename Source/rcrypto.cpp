// rcrypto: the channel cryptography. One primitive per section, in the order
// of its standard. Code that touches secrets uses masks instead of branches and
// fixed loop counts; temporaries holding secrets are wiped before they go.
#include "rcrypto.h"

#include <cstring>
#include <stdexcept>

namespace rcrypto {

namespace {

// ---- load / store -----------------------------------------------------------

uint32_t load32_le(const uint8_t* s) {
    return uint32_t(s[0]) | (uint32_t(s[1]) << 8) | (uint32_t(s[2]) << 16) | (uint32_t(s[3]) << 24);
}

void store32_le(uint8_t* out, uint32_t in) {
    out[0] = uint8_t(in);
    out[1] = uint8_t(in >> 8);
    out[2] = uint8_t(in >> 16);
    out[3] = uint8_t(in >> 24);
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
uint32_t rotl32(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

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

// ---- SHA-256 (FIPS 180-4) ---------------------------------------------------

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

void Sha256::block(const uint8_t* p) {
    // FIPS 180-4 section 4.2.2
    static const uint32_t K[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

    // FIPS 180-4 section 6.2.2
    uint32_t w[64];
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
    wipe(w, sizeof w);
}

void Sha256::update(const uint8_t* data, size_t len) {
    total += len;
    while (len > 0) {
        size_t room = 64 - size_t(buffered);
        size_t take = len < room ? len : room;
        std::memcpy(buffer + buffered, data, take);
        buffered += take;
        data += take;
        len -= take;
        if (buffered == 64) {
            block(buffer);
            buffered = 0;
        }
    }
}

std::vector<uint8_t> Sha256::finish() {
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

    std::vector<uint8_t> digest(32);
    for (int i = 0; i < 8; i++) store32_be(digest.data() + 4 * i, state[i]);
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
    Sha256 inner;
    inner.update(pad, 64);
    inner.update(m1, n1);
    inner.update(m2, n2);
    inner.update(m3, n3);
    std::vector<uint8_t> ih = inner.finish();

    for (int i = 0; i < 64; i++) pad[i] = uint8_t(k[i] ^ 0x5c);
    Sha256 outer;
    outer.update(pad, 64);
    outer.update(ih.data(), ih.size());
    std::vector<uint8_t> oh = outer.finish();
    std::memcpy(out, oh.data(), 32);

    wipe(k, sizeof k);
    wipe(pad, sizeof pad);
    wipe(ih);
    wipe(oh);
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

std::string b64(const std::vector<uint8_t>& bytes) {
    // One aligned 64-byte line: the lookup touches the same cache line whatever the byte.
    alignas(64) static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const size_t n = bytes.size();
    std::string out((n + 2) / 3 * 4, '=');
    char* o = out.data();
    size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
        o[0] = alphabet[(v >> 18) & 63];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = alphabet[(v >> 6) & 63];
        o[3] = alphabet[v & 63];
    }
    if (n - i == 1) {  // two characters, then "=="
        uint32_t v = uint32_t(bytes[i]) << 16;
        o[0] = alphabet[(v >> 18) & 63];
        o[1] = alphabet[(v >> 12) & 63];
    } else if (n - i == 2) {  // three characters, then "="
        uint32_t v = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8);
        o[0] = alphabet[(v >> 18) & 63];
        o[1] = alphabet[(v >> 12) & 63];
        o[2] = alphabet[(v >> 6) & 63];
    }
    return out;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    // Hex carries key material (the proof key is hex text); the aligned 16-byte table lies
    // in one cache line, so the lookup reveals nothing of the nibble.
    alignas(16) static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

namespace {

// Value of one base64 character, or -1 when it is not in the alphabet.
int b64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::pair<bool, std::vector<uint8_t>> unb64(const char* text, size_t len) {
    std::vector<uint8_t> out(len / 4 * 3 + 3);
    size_t n = 0;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = 0; i < len; i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '=') break;  // the first '=' ends the text; what follows is ignored
        int v = b64Value(c);
        if (v < 0) return {false, {}};
        acc = ((acc << 6) | uint32_t(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[n++] = uint8_t(acc >> bits);
        }
    }
    out.resize(n);  // leftover bits short of a byte are dropped
    return {true, std::move(out)};
}

std::pair<bool, std::vector<uint8_t>> unb64(std::string_view text) { return unb64(text.data(), text.size()); }

// ---- ChaCha20 (RFC 8439 section 2.3) ----------------------------------------

namespace {

void quarterRound(uint32_t x[16], int a, int b, int c, int d) {
    x[a] += x[b]; x[d] = rotl32(x[d] ^ x[a], 16);
    x[c] += x[d]; x[b] = rotl32(x[b] ^ x[c], 12);
    x[a] += x[b]; x[d] = rotl32(x[d] ^ x[a], 8);
    x[c] += x[d]; x[b] = rotl32(x[b] ^ x[c], 7);
}

// One block: 20 rounds, then the input added word by word.
void chachaBlock(uint32_t out[16], const uint32_t input[16]) {
    uint32_t x[16];
    std::memcpy(x, input, sizeof x);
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
    for (int i = 0; i < 16; i++) out[i] = x[i] + input[i];
    wipe(x, sizeof x);
}

}  // namespace

void chacha20(const std::vector<uint8_t>& key, const uint8_t* nonce, uint8_t* data, size_t len) {
    if (key.size() < 32) throw std::invalid_argument("chacha20: key shorter than 32 bytes");
    if (len == 0) return;

    uint32_t state[16];
    state[0] = 0x61707865;  // "expand 32-byte k"
    state[1] = 0x3320646e;
    state[2] = 0x79622d32;
    state[3] = 0x6b206574;
    for (int i = 0; i < 8; i++) state[4 + i] = load32_le(key.data() + 4 * i);
    state[12] = 0;  // block counter of the first block
    for (int i = 0; i < 3; i++) state[13 + i] = load32_le(nonce + 4 * i);

    uint32_t stream[16];
    for (; len >= 64; len -= 64, data += 64) {
        chachaBlock(stream, state);
        for (int i = 0; i < 16; i++) store32_le(data + 4 * i, load32_le(data + 4 * i) ^ stream[i]);
        state[12]++;
    }
    if (len > 0) {  // a final partial block uses only the bytes it needs
        chachaBlock(stream, state);
        uint8_t bytes[64];
        for (int i = 0; i < 16; i++) store32_le(bytes + 4 * i, stream[i]);
        for (size_t i = 0; i < len; i++) data[i] ^= bytes[i];
        wipe(bytes, sizeof bytes);
    }
    wipe(state, sizeof state);
    wipe(stream, sizeof stream);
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

}  // namespace

std::vector<uint8_t> Session::sealRecord(const std::string& line) {
    if (!ready) return {};
    const size_t n = line.size();
    std::vector<uint8_t> rec(8 + n + recordTagLength);
    store64_be(rec.data(), sendCounter);
    if (n > 0) std::memcpy(rec.data() + 8, line.data(), n);

    uint8_t nonce[12];
    recordNonce(nonce, rec.data());
    chacha20(sendKey, nonce, rec.data() + 8, n);

    uint8_t tag[32];
    hmacParts(tag, sendMacKey.data(), sendMacKey.size(), rec.data(), 8 + n);
    std::memcpy(rec.data() + 8 + n, tag, recordTagLength);
    wipe(tag, sizeof tag);

    sendCounter++;
    return rec;
}

std::string Session::seal(const std::string& line) {
    if (!ready) return {};
    std::string text(1, 'E');
    text += b64(sealRecord(line));
    return text;
}

bool Session::openRecord(const std::vector<uint8_t>& rec, std::string& line) {
    if (!ready || rec.size() < recordOverhead) return false;
    if (load64_be(rec.data()) != recvCounter) return false;  // replayed, skipped or reordered

    const size_t n = rec.size() - recordOverhead;
    uint8_t tag[32];
    hmacParts(tag, recvMacKey.data(), recvMacKey.size(), rec.data(), 8 + n);
    bool good = equal(tag, rec.data() + 8 + n, recordTagLength);
    wipe(tag, sizeof tag);
    if (!good) return false;

    // Authentic: only now decrypt.
    std::string plain(reinterpret_cast<const char*>(rec.data() + 8), n);
    uint8_t nonce[12];
    recordNonce(nonce, rec.data());
    if (n > 0) chacha20(recvKey, nonce, reinterpret_cast<uint8_t*>(&plain[0]), n);
    line.swap(plain);
    wipe(plain);
    recvCounter++;
    return true;
}

bool Session::open(const std::string& text, std::string& line) {
    if (text.size() < 2 || text[0] != 'E') return false;
    auto [ok, rec] = unb64(text.data() + 1, text.size() - 1);
    if (!ok) return false;
    return openRecord(rec, line);
}

}  // namespace rcrypto
