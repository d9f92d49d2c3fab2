// rcrypto: the channel cryptography of the phone link.
//
// Hand-written primitives, each following its published standard bit for bit,
// because the phone computes the same values with its own code:
//   SHA-256 (FIPS 180-4), HMAC-SHA-256 (RFC 2104), HKDF-SHA-256 (RFC 5869),
//   base64 (RFC 4648) and lowercase hex, the ChaCha20 block function (RFC 8439,
//   block counter from 0), X25519 (RFC 7748), and the sealed-record session.
//
// Byte strings are std::vector<uint8_t>, texts std::string; every function
// returns a new value and leaves its inputs unchanged. Nothing here throws for
// bad outside input: only unb64 and Session::open can refuse, and they say so
// with a bool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rcrypto {

// ---- protocol labels shared with the phone --------------------------------
// Both ends must use exactly these bytes; changing one breaks every phone.

// Hashed ahead of the two public keys to form the transcript hash.
inline constexpr std::string_view transcriptLabel{"tolva remote v1"};
// HKDF info of the session key schedule.
inline constexpr std::string_view keyLabel{"tolva remote keys v1"};
// Prefixed to the transcript hash in the phone's pairing proof, so the phone's
// proof can never equal the desktop's.
inline constexpr std::string_view phoneProofLabel{"P"};

static_assert(transcriptLabel.size() == 15);
static_assert(keyLabel.size() == 20);
static_assert(phoneProofLabel.size() == 1);

// ---- small helpers ----------------------------------------------------------

// Overwrites memory in a way the optimiser may not drop; for secrets.
void wipe(void* p, size_t n);
void wipe(std::vector<uint8_t>& v);  // zeroes the bytes, keeps the size
void wipe(std::string& s);

// Constant-time equality of two n-byte buffers: no early exit, no branch on the
// contents. Only n (which is public) decides the running time.
bool equal(const uint8_t* a, const uint8_t* b, size_t n);
// Constant-time comparison of two texts (e.g. a hex proof). Lengths are public;
// texts of different length are unequal.
bool sameText(std::string_view a, std::string_view b);
// Constant-time test that all n bytes are zero (e.g. a refused shared secret).
bool allZero(const uint8_t* p, size_t n);

// ---- implementation paths ----------------------------------------------------
//
// SHA-256 and ChaCha20 each have a portable path in plain C++ and a faster one
// on instructions the processor reports at run time: the SHA extensions for
// SHA-256, AVX2 for eight ChaCha20 blocks at a time. Every path gives the same
// bytes. The fastest the processor offers is used unless a test or benchmark
// pins the portable one to prove exactly that.

namespace paths {

enum class Choice { fastest, portable };
void choose(Choice c);   // from the next call on, in every thread
bool shaInstructions();  // SHA-256 runs on the processor's SHA instructions now
bool wideChacha();       // ChaCha20 runs eight blocks a step on AVX2 now

}  // namespace paths

// ---- SHA-256 (FIPS 180-4) ---------------------------------------------------

// Incremental: construct, update any number of times, finish once.
class Sha256 {
public:
    Sha256();
    ~Sha256();  // wipes the state: it may hold key-derived material
    Sha256(const Sha256&) = default;
    Sha256& operator=(const Sha256&) = default;

    void update(const uint8_t* data, size_t len);
    // The compression function on exactly 64 bytes.
    void block(const uint8_t* p);
    // 32-byte digest.
    std::vector<uint8_t> finish();
    void finish(uint8_t digest[32]);  // the same into the caller's buffer

private:
    void blocks(const uint8_t* p, size_t count);  // the compression function, block after block

    uint32_t state[8];
    uint8_t buffer[64];
    uint64_t buffered;  // bytes currently in buffer, 0..63 between calls
    uint64_t total;     // message bytes absorbed so far
};

// One-shot digests.
std::vector<uint8_t> sha256(const uint8_t* data, size_t len);
std::vector<uint8_t> sha256(const std::vector<uint8_t>& data);
std::vector<uint8_t> sha256(std::string_view text);

// ---- HMAC-SHA-256 (RFC 2104) and HKDF-SHA-256 (RFC 5869) --------------------

std::vector<uint8_t> hmac(const std::vector<uint8_t>& key, const std::vector<uint8_t>& message);

// Output of exactly `length` bytes; length 0 gives an empty vector. The
// expansion counter is one byte, so at most 255 * 32 = 8160 bytes exist; a
// longer request is refused (RFC 5869) with an empty vector rather than
// letting the counter wrap and repeat key material.
std::vector<uint8_t> hkdf(const std::vector<uint8_t>& salt, const std::vector<uint8_t>& ikm,
                          const std::string& info, size_t length);
inline constexpr size_t hkdfMaxLength = 255 * 32;

// ---- base64 (RFC 4648 section 4) and hex ------------------------------------

std::string b64(const std::vector<uint8_t>& bytes);  // padded, no line breaks
std::string hex(const std::vector<uint8_t>& bytes);  // two lowercase digits per byte

// Decodes standard base64. The first '=' ends decoding (whatever follows is
// ignored), so does the end of the text; leftover bits short of a byte are
// dropped; any other character outside the alphabet fails the whole decoding.
// No length is checked: callers check the length they need.
// Result: {true, bytes} on success, {false, {}} on failure.
std::pair<bool, std::vector<uint8_t>> unb64(const char* text, size_t len);
std::pair<bool, std::vector<uint8_t>> unb64(std::string_view text);

// ---- ChaCha20 (RFC 8439 section 2.3 block function) -------------------------

// XORs data[0..len) in place with the keystream of key (its first 32 bytes) and
// the 12-byte nonce; the block counter starts at 0. Applying it twice restores
// the data. A key shorter than 32 bytes is a caller's bug: it throws
// std::invalid_argument instead of reading past the vector.
void chacha20(const std::vector<uint8_t>& key, const uint8_t* nonce, uint8_t* data, size_t len);

// ---- X25519 (RFC 7748) ------------------------------------------------------

namespace c25519 {

// A field element mod p = 2^255 - 19: sixteen signed 64-bit limbs of nominally
// 16 bits, value = sum of limb[i] * 2^(16 i).
using gf = int64_t[16];

// The base point, u = 9.
inline constexpr uint8_t basePoint[32] = {9};

// out = X25519(scalar, u). The scalar is clamped on a copy; bit 255 of u is
// ignored. A small-order u gives all zero bytes (the caller must refuse those).
void scalarmult(uint8_t* out, const uint8_t* scalar, const uint8_t* u);

// o = a * b mod p (o may alias a or b).
void M(gf o, const gf a, const gf b);

// Canonical 32-byte little-endian encoding (the unique value below p).
void pack(uint8_t* out, const gf n);

}  // namespace c25519

// ---- sealed-record session ---------------------------------------------------
//
// Record, byte form:  seq (8, big-endian) | ciphertext (n) | tag (16)
//   ciphertext = line XOR ChaCha20(key, nonce = 0000 || seq bytes), counter 0
//   tag        = first 16 bytes of HMAC-SHA-256(macKey, seq | ciphertext)
// Record, text form:  "E" + padded base64 of the byte form.

inline constexpr size_t recordOverhead = 24;  // 8 sequence + 16 tag bytes
inline constexpr size_t recordTagLength = 16;

// Characters in the text form of a record of n plaintext bytes.
constexpr size_t recordTextLength(size_t n) { return 1 + 4 * ((n + recordOverhead + 2) / 3); }

class Session {
public:
    std::vector<uint8_t> sendKey;         // ChaCha20 key of records this side sends
    std::vector<uint8_t> sendMacKey;      // HMAC key of records this side sends
    std::vector<uint8_t> recvKey;         // ChaCha20 key of records this side receives
    std::vector<uint8_t> recvMacKey;      // HMAC key of records this side receives
    std::vector<uint8_t> transcriptHash;  // SHA-256(transcriptLabel | initiator pk | responder pk)
    uint64_t sendCounter = 0;             // sequence number of the next record to seal
    uint64_t recvCounter = 0;             // sequence number the next record to open must carry
    bool ready = false;                   // keys derived

    Session() = default;
    ~Session();  // wipes the keys
    Session(const Session&) = default;
    Session& operator=(const Session&) = default;

    // Derives the four directional keys and resets both counters. The desktop
    // passes its own key as the initiator's and initiator = true; the phone the
    // same two keys in the same order and initiator = false.
    void derive(const std::vector<uint8_t>& sharedSecret, const std::vector<uint8_t>& initiatorPublic,
                const std::vector<uint8_t>& responderPublic, bool initiator);

    // Text form: "E" + base64 record. Seals and advances sendCounter.
    // A session that is not ready has no key to seal with: it returns an empty
    // text and changes nothing (callers test `ready` first).
    std::string seal(const std::string& line);
    // Opens a text record carrying recvCounter. On success: line = plaintext,
    // recvCounter advances, true. On any refusal: false, and neither line nor
    // the session changes. The tag is checked (in constant time) before
    // anything is decrypted.
    bool open(const std::string& text, std::string& line);

    // Byte forms of the same records (no "E", no base64).
    std::vector<uint8_t> sealRecord(const std::string& line);
    bool openRecord(const std::vector<uint8_t>& record, std::string& line);
};

}  // namespace rcrypto
