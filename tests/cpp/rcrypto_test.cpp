// The channel cryptography against the published test vectors, and the
// sealed-record session against its record format and its refusals.
#include "SecureRandom.h"
#include "rcrypto.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using rcrypto::Session;
using Bytes = std::vector<uint8_t>;

namespace {

// Reads two hex digits per byte, so "00ab" gives 0x00, 0xab. The bound i + 1 < size drops an odd
// last digit instead of reading past the end. Text that does not start with a hex digit makes
// std::stoul throw, which fails the test that called it.
Bytes H(const std::string& hexText) {
    Bytes out;
    for (size_t i = 0; i + 1 < hexText.size(); i += 2) out.push_back(uint8_t(std::stoul(hexText.substr(i, 2), nullptr, 16)));
    return out;
}

// Takes the characters without a terminating zero. A literal passed here first becomes a
// std::string, so it would stop at an embedded zero byte.
Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Values wrap modulo 256 through the cast: counting(32, 0xe0) runs from 0xe0 to 0xff, and one
// element more would be 0x00. That gives inputs in which each byte differs from its neighbours, so
// misplaced or swapped bytes show up.
Bytes counting(size_t n, uint8_t from = 0) {
    Bytes out(n);
    for (size_t i = 0; i < n; i++) out[i] = uint8_t(from + i);
    return out;
}

// Runs body once on every implementation path this processor has: the portable
// one always, and the SHA instructions and AVX2 where cpuid reports them.
template <typename Body>
void onEveryPath(Body body) {
    using rcrypto::paths::Choice;
    // The chosen path is state shared by the whole program, not an argument of the calls being
    // tested. An ASSERT that fails inside body returns from that lambda alone, so the loop still
    // goes on to the next path.
    for (Choice c : {Choice::portable, Choice::fastest}) {
        rcrypto::paths::choose(c);
        // Adds the path's name to failures reported during this turn of the loop. Without it, a
        // failure in body would not say which implementation produced it.
        SCOPED_TRACE(c == Choice::portable ? "portable path" : "fastest path");
        body();
    }
    // Puts the shared choice back so that tests which do not choose a path run on the fastest one,
    // whatever ran before them.
    rcrypto::paths::choose(Choice::fastest);
}

// Goes through the streaming class with a single update. The digest test sets this beside the
// one-call rcrypto::sha256, so both ways in must agree with the published value.
Bytes sha(const Bytes& m) {
    rcrypto::Sha256 h;
    h.update(m.data(), m.size());
    return h.finish();
}

}  // namespace

// ---- SHA-256: FIPS 180-4 and the NIST examples ------------------------------

struct DigestCase {
    const char* name;
    Bytes message;
    // Lowercase hex, since it is compared as text with the output of rcrypto::hex.
    const char* digest;
};

// Padding adds one marker byte and an 8-byte length. 55 + 1 + 8 = 64 fills one block exactly,
// while 56 + 1 + 8 = 65 needs a second one. The cases on both sides of that step catch an
// off-by-one in the final block.
static std::vector<DigestCase> digestCases() {
    return {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", B("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two-block 56 bytes", B("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"112 bytes",
         B("abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu"),
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        // The padding boundaries: length field fits (55), just does not (56), and around one block.
        {"55 bytes", counting(55), "463eb28e72f82e0a96c0a4cc53690c571281131f672aa229e0d45ae59b598b59"},
        {"56 bytes", counting(56), "da2ae4d6b36748f2a318f23e7ab1dfdf45acdc9d049bd80e59de82a60895f562"},
        {"63 bytes", counting(63), "29af2686fd53374a36b0846694cc342177e428d1647515f078784d69cdb9e488"},
        {"64 bytes", counting(64), "fdeab9acf3710362bd2658cdc9a29e8f9c757fcf9811603a8c447cd1d9151108"},
        {"65 bytes", counting(65), "4bfd2c8b6f1eec7a2afeb48b934ee4b2694182027e6d0fc075074f2fabb31781"},
        {"a million a", Bytes(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
}

TEST(Sha256, digestsMatchThePublishedValues) {
    onEveryPath([&] {
        for (const auto& c : digestCases()) {
            EXPECT_EQ(rcrypto::hex(sha(c.message)), c.digest) << c.name;
            EXPECT_EQ(rcrypto::hex(rcrypto::sha256(c.message)), c.digest) << c.name;
        }
    });
}

TEST(Sha256, inputFedInUnevenPiecesGivesTheSameDigest) {
    onEveryPath([&] {
        for (const auto& c : digestCases()) {
            // Leaves out the million-byte message, which would otherwise be fed in small pieces
            // for each of the 23 starting sizes on both paths.
            if (c.message.size() > 1000) continue;
            for (size_t piece = 1; piece <= 67; piece += 3) {
                rcrypto::Sha256 h;
                // For the empty message the loop below does not run at all, so finish() is called
                // on a hasher that has seen no update and must still give the empty digest.
                size_t at = 0, step = piece;
                while (at < c.message.size()) {
                    // Cuts the last piece to what is left, so the pointer never runs past the
                    // message.
                    size_t take = std::min(step, c.message.size() - at);
                    h.update(c.message.data() + at, take);
                    h.update(c.message.data() + at, 0);  // empty updates change nothing
                    at += take;
                    // Starting from piece 1, the steps go 1, 3, 5, 7, 2, 4, 6, 8, 3 and so on.
                    // After the first, a step lies between piece + 1 and piece + 7, so it is never
                    // zero and the loop ends. Over all starting sizes, pieces fall short of a
                    // 64-byte block, match it and exceed it.
                    step = step % 7 + 1 + piece;  // uneven: the piece size keeps changing
                }
                EXPECT_EQ(rcrypto::hex(h.finish()), c.digest) << c.name << " pieces from " << piece;
            }
        }
    });
}

TEST(Sha256, theSHAInstructionsAndThePortablePathGiveTheSameDigests) {
    Bytes message(2500);
    for (size_t i = 0; i < message.size(); i++) message[i] = uint8_t(i * 13 + 5);
    // Tries each length up to 300, then jumps by 61, so the last length is 2496. The hash below
    // starts one byte in and therefore reads up to byte 2497 of 2500. Keep n + 1 within the buffer
    // when changing the size or the step.
    for (size_t n = 0; n <= message.size(); n += n < 300 ? 1 : 61) {
        rcrypto::paths::choose(rcrypto::paths::Choice::portable);
        // Checks that the choice really took effect. If the SHA instructions stayed on here, the
        // comparison below would set one path against itself and pass without testing anything.
        EXPECT_FALSE(rcrypto::paths::shaInstructions());
        Bytes portable = rcrypto::sha256(message.data() + 1, n);  // unaligned on purpose
        Bytes mac = rcrypto::hmac(counting(32), Bytes(message.begin(), message.begin() + long(n)));
        // Comes after both portable results are stored and is the last choice made in each round,
        // so the test also leaves the fastest path selected for those that follow.
        rcrypto::paths::choose(rcrypto::paths::Choice::fastest);
        EXPECT_EQ(rcrypto::sha256(message.data() + 1, n), portable) << n;
        EXPECT_EQ(rcrypto::hmac(counting(32), Bytes(message.begin(), message.begin() + long(n))), mac) << n;
    }
}

// ---- HMAC-SHA-256: RFC 4231 -------------------------------------------------

TEST(Hmac, matchesEveryRfc4231Case) {
    onEveryPath([&] {
        struct Case {
            const char* name;
            Bytes key, data;
            const char* mac;  // case 5 gives only the first 128 bits
        };
        // The key lengths cover the ways HMAC prepares a key: shorter than the 64-byte block it is
        // padded with zeros, at exactly 64 it is used as it is, and at 131 its SHA-256 digest
        // takes its place.
        const std::vector<Case> cases = {
            {"4.2", Bytes(20, 0x0b), B("Hi There"), "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
            {"4.3", B("Jefe"), B("what do ya want for nothing?"),
             "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
            {"4.4", Bytes(20, 0xaa), Bytes(50, 0xdd), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
            {"4.5", counting(25, 1), Bytes(50, 0xcd), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
            {"4.6", Bytes(20, 0x0c), B("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
            {"4.7 key of 131 bytes is hashed first", Bytes(131, 0xaa),
             B("Test Using Larger Than Block-Size Key - Hash Key First"),
             "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
            {"4.8 key and data longer than a block", Bytes(131, 0xaa),
             B("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
               "to be hashed before being used by the HMAC algorithm."),
             "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
            // NIST's HMAC example with a key of exactly one block: used directly, not hashed.
            {"key of 64 bytes", counting(64), B("Sample message for keylen=blocklen"),
             "8bb9a1db9806f20df7f77b82138c7914d174d59e13dc4d0169c9057b133e1d62"},
        };
        for (const auto& c : cases) {
            std::string mac = rcrypto::hex(rcrypto::hmac(c.key, c.data));
            // Case 4.6 compares just a 32-digit prefix, so it would not notice a result that had
            // been cut short. This makes sure the full 32 bytes came back for each case.
            ASSERT_EQ(mac.size(), 64u) << c.name;
            // The expected text sets the length compared: 32 hex digits for the truncated case, 64
            // for the others.
            EXPECT_EQ(mac.substr(0, std::strlen(c.mac)), c.mac) << c.name;
        }
    });
}

// ---- HKDF-SHA-256: RFC 5869 -------------------------------------------------

TEST(Hkdf, matchesRfc5869Cases1To3) {
    onEveryPath([&] {
        struct Case {
            const char* name;
            Bytes salt, ikm, info;
            // The lengths are not multiples of the 32-byte hash, so the last block has to be cut:
            // 42 is 32 + 10, and 82 is 32 + 32 + 18.
            size_t length;
            const char* okm;
        };
        const std::vector<Case> cases = {
            {"A.1", counting(13), Bytes(22, 0x0b), counting(10, 0xf0), 42,
             "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
            {"A.2 long inputs", counting(80, 0x60), counting(80, 0x00), counting(80, 0xb0), 82,
             "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c"
             "2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
            {"A.3 empty salt and info", {}, Bytes(22, 0x0b), {}, 42,
             "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
        };
        for (const auto& c : cases) {
            // hkdf takes info as text. Building the string from iterators keeps byte values such
            // as 0x00 or 0xf0, where a conversion from a C string would stop at a zero.
            std::string info(c.info.begin(), c.info.end());
            EXPECT_EQ(rcrypto::hex(rcrypto::hkdf(c.salt, c.ikm, info, c.length)), c.okm) << c.name;
        }
    });
}

TEST(Hkdf, lengthIsExactAndShorterOutputsArePrefixes) {
    onEveryPath([&] {
        const Bytes salt = counting(13), ikm(22, 0x0b);
        const std::string info = "ctx";
        // Zero length gives an empty result, the same result as for a refused length. A caller has
        // to compare the size with what it asked for to tell the two apart.
        EXPECT_TRUE(rcrypto::hkdf(salt, ikm, info, 0).empty());
        Bytes full = rcrypto::hkdf(salt, ikm, info, 64);
        // 40 bytes is one whole block and 8 bytes of the second. Output blocks do not depend on
        // the requested length, so these must be the first 40 of the 64.
        Bytes part = rcrypto::hkdf(salt, ikm, info, 40);
        ASSERT_EQ(full.size(), 64u);
        ASSERT_EQ(part.size(), 40u);
        // std::equal takes its length from part alone. The size checks before it keep the read
        // inside full.
        EXPECT_TRUE(std::equal(part.begin(), part.end(), full.begin()));
        EXPECT_EQ(rcrypto::hkdf(salt, ikm, info, 1).size(), 1u);
    });
}

TEST(Hkdf, outputBeyond255BlocksIsRefusedRatherThanRepeated) {
    const Bytes salt = counting(13), ikm(22, 0x0b);
    Bytes most = rcrypto::hkdf(salt, ikm, "x", rcrypto::hkdfMaxLength);
    // 8160 is 255 blocks of 32 bytes, the last block number that fits in the one-byte counter HKDF
    // mixes into each block.
    ASSERT_EQ(most.size(), 8160u);
    // No two 32-byte blocks alike: the one-byte counter never wrapped.
    for (size_t i = 32; i < most.size(); i += 32)
        ASSERT_NE(0, std::memcmp(most.data(), most.data() + i, 32)) << "block at " << i;
    // One byte more would need block 256, whose counter would wrap. The refusal is an empty
    // result, not a shortened one.
    EXPECT_TRUE(rcrypto::hkdf(salt, ikm, "x", rcrypto::hkdfMaxLength + 1).empty());
}

// ---- base64 (RFC 4648) and hex ----------------------------------------------

TEST(Base64, encodesTheRfc4648Section10Vectors) {
    // The lengths run through each remainder modulo 3: one leftover byte gives two pads, two give
    // one pad, and a full group gives none.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : cases) {
        EXPECT_EQ(rcrypto::b64(B(plain)), coded) << plain;
        auto [ok, back] = rcrypto::unb64(std::string_view(coded));
        EXPECT_TRUE(ok) << coded;
        EXPECT_EQ(back, B(plain)) << coded;
    }
}

TEST(Base64, thirtyTwoBytesGiveFortyFourCharactersWithOnePadAndDecodeBack) {
    // 32 bytes are ten groups of three and two bytes over, so the text has 11 * 4 = 44 characters
    // and its single pad stands at index 43.
    Bytes key = counting(32, 0xe0);
    std::string text = rcrypto::b64(key);
    ASSERT_EQ(text.size(), 44u);
    EXPECT_EQ(text.find('='), 43u);
    EXPECT_EQ(rcrypto::unb64(text), std::make_pair(true, key));
    // 43 symbols carry 258 bits: 32 whole bytes and two leftover bits, which are dropped.
    // Comparing the pair checks the success flag and the bytes together.
    EXPECT_EQ(rcrypto::unb64(text.substr(0, 43)), std::make_pair(true, key)) << "without its pad";
    EXPECT_EQ(rcrypto::unb64(text + "garbage!@#"), std::make_pair(true, key)) << "after the pad";
    EXPECT_EQ(rcrypto::unb64(text.substr(0, 43) + "====x y"), std::make_pair(true, key));
}

TEST(Base64, everyLengthRoundTrips) {
    for (size_t n = 0; n < 70; n++) {
        // The starting value changes with the length, so the round trips do not all begin with the
        // same bytes.
        Bytes data = counting(n, uint8_t(n * 37));
        EXPECT_EQ(rcrypto::unb64(rcrypto::b64(data)), std::make_pair(true, data)) << n;
    }
    Bytes all(256);
    for (int i = 0; i < 256; i++) all[i] = uint8_t(i);
    EXPECT_EQ(rcrypto::unb64(rcrypto::b64(all)), std::make_pair(true, all));
}

TEST(Base64, decodingFollowsItsAcceptanceRules) {
    struct Case {
        // A std::string and not a C string, because one case holds a zero byte. That case gives
        // its length of 4 explicitly, otherwise the text would end at the zero and the refusal
        // would go untested.
        std::string text;
        bool ok;
        Bytes bytes;
    };
    // "Zh" shows the leftover rule: Z is 25 (011001) and h is 33 (100001). The first eight of
    // those twelve bits are 01100110, the letter f, and the remaining 0001 is ignored. "Z" alone
    // has six bits, less than one byte, so it is accepted and decodes to nothing.
    const std::vector<Case> cases = {
        {"", true, {}},
        {"=", true, {}},
        {"=anything", true, {}},
        {"Zg", true, B("f")},       // no pad at all
        {"Zg=", true, B("f")},      // the number of pads does not matter
        {"Zg===", true, B("f")},
        {"Zh==", true, B("f")},     // leftover bits that make no whole byte are dropped
        {"Z", true, {}},
        {"Zm9vYmFy", true, B("foobar")},
        {"+/+/", true, H("fbffbf")}, // the two last symbols of the standard alphabet
        {"Zm9v YmFy", false, {}},  // white space
        {"Zm9v\nYmFy", false, {}}, // line break before any pad
        {"Zm9vYmFy\r", false, {}},
        {"Zm9v-_", false, {}},     // the URL-safe alphabet is not this one
        {std::string("Zm\0v", 4), false, {}},
        {"Zm9v\x80", false, {}},
        {"Zg==\nrest", true, B("f")},  // after the first pad nothing is looked at
    };
    for (const auto& c : cases) {
        auto [ok, bytes] = rcrypto::unb64(c.text.data(), c.text.size());
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        // Refused text must also give no bytes. In "Zm9v YmFy" the first three bytes decode well
        // before the space is met, yet they must not be handed back.
        EXPECT_EQ(bytes, c.bytes) << '"' << c.text << '"';
    }
}

TEST(Hex, writesTwoLowercaseDigitsPerByte) {
    // The zero byte must appear as "00". Dropping leading zeros would shift the digits that follow
    // it.
    EXPECT_EQ(rcrypto::hex({0x00, 0xab, 0xff}), "00abff");
    EXPECT_EQ(rcrypto::hex({}), "");
    EXPECT_EQ(rcrypto::hex(counting(16, 0xf0)), "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
}

// ---- constant-time helpers ---------------------------------------------------

TEST(Compare, equalityAndZeroTestsAreExact) {
    Bytes a = counting(32), b = a;
    EXPECT_TRUE(rcrypto::equal(a.data(), b.data(), 32));
    // Flips each of the 256 bits in turn. The inner loop ends because shifting 0x80 left in a
    // uint8_t leaves 0.
    for (size_t i = 0; i < 32; i++)
        for (uint8_t bit = 1; bit; bit <<= 1) {
            // Undoes the flip from the round before, so exactly one bit differs. Otherwise the
            // differences would pile up and a missed position could hide behind an earlier one.
            b = a;
            b[i] ^= bit;
            EXPECT_FALSE(rcrypto::equal(a.data(), b.data(), 32)) << i << " " << int(bit);
        }
    // b still carries the last flipped bit here, so the buffers differ. With length 0 nothing is
    // compared and they count as equal.
    EXPECT_TRUE(rcrypto::equal(a.data(), b.data(), 0));
    EXPECT_TRUE(rcrypto::sameText("00abff", "00abff"));
    // The comparison works on characters, not on the hex value, so both sides must be written in
    // the same case.
    EXPECT_FALSE(rcrypto::sameText("00abff", "00ABFF"));
    EXPECT_FALSE(rcrypto::sameText("00abff", "00abf"));
    EXPECT_FALSE(rcrypto::sameText("", "0"));
    Bytes z(32, 0);
    EXPECT_TRUE(rcrypto::allZero(z.data(), 32));
    // Sets a single bit in the very last byte, which a check that stopped early or looked at the
    // low bits alone would miss.
    z[31] = 0x80;
    EXPECT_FALSE(rcrypto::allZero(z.data(), 32));
}

// ---- ChaCha20: RFC 8439 -----------------------------------------------------

namespace {

// Keystream from block counter 0 for n bytes.
Bytes keystream(const Bytes& key, const Bytes& nonce, size_t n) {
    // ChaCha20 XORs its stream into the buffer in place, so starting from zeros leaves the stream
    // itself. The nonce is passed as a bare pointer, which means the caller must supply all 12
    // bytes.
    Bytes data(n, 0);
    rcrypto::chacha20(key, nonce.data(), data.data(), data.size());
    return data;
}

}  // namespace

TEST(ChaCha20, keystreamFromByte64MatchesTheRfcVectorsThatStartAtCounter1) {
    onEveryPath([&] {
        const Bytes key = counting(32);
        // Section 2.3.2: one serialised block at counter 1.
        Bytes ks = keystream(key, H("000000090000004a00000000"), 128);
        // The 128 bytes are blocks 0 and 1. The published block uses counter 1, so it is bytes 64
        // to 127.
        EXPECT_EQ(rcrypto::hex(Bytes(ks.begin() + 64, ks.end())),
                  "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                  "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");

        // Section 2.4.2: the sunscreen text, encrypted from counter 1.
        const std::string plain =
            "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
            "be it.";
        // The function takes no starting counter. These 64 zero bytes use up block 0, so the text
        // begins with block 1, where the published example starts.
        Bytes data(64, 0);
        data.insert(data.end(), plain.begin(), plain.end());
        rcrypto::chacha20(key, H("000000000000004a00000000").data(), data.data(), data.size());
        EXPECT_EQ(rcrypto::hex(Bytes(data.begin() + 64, data.end())),
                  "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab8f593dabcd62b357"
                  "1639d624e65152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
                  "5af90bbf74a35be6b40b8eedf2785e42874d");
    });
}

TEST(ChaCha20, applyingItTwiceRestoresTheDataOfAnyLength) {
    onEveryPath([&] {
        const Bytes key = counting(32, 7), nonce = counting(12, 100);
        const Bytes longStream = keystream(key, nonce, 200);
        // The lengths are nothing, a single byte, one less than a block, a block, one more, and
        // three blocks with 8 bytes over. They meet both the whole-block and the partial-block
        // handling.
        for (size_t n : {0, 1, 63, 64, 65, 200}) {
            Bytes original = counting(n, uint8_t(n)), data = original;
            rcrypto::chacha20(key, nonce.data(), data.data(), n);
            for (size_t i = 0; i < n; i++)  // a partial last block uses the start of the same keystream
                ASSERT_EQ(data[i], uint8_t(original[i] ^ longStream[i])) << n << " at " << i;
            // With no data both buffers are empty and therefore equal, so the inequality can hold
            // for non-empty lengths only.
            if (n > 0) {
                EXPECT_NE(data, original) << n;
            }
            // The same key and nonce produce the same stream, and XORing a value in twice cancels
            // it. This is how one function both encrypts and decrypts.
            rcrypto::chacha20(key, nonce.data(), data.data(), n);
            EXPECT_EQ(data, original) << n;
        }
    });
}

namespace {

// RFC 8439 section 2.3 as plainly as it is written: one block at a given counter.
Bytes referenceBlock(const Bytes& key, const Bytes& nonce, uint32_t counter) {
    // n has to lie between 1 and 31: at 0 the right shift would be by 32 bits, which is undefined
    // for a 32-bit value. The quarter round uses 16, 12, 8 and 7.
    auto rotl = [](uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
    // Reads words with the lowest byte first, whatever the processor's own byte order, so 01 00 00
    // 00 is 1.
    auto word = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
    uint32_t s[16] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
    for (int i = 0; i < 8; i++) s[4 + i] = word(key.data() + 4 * i);
    s[12] = counter;
    for (int i = 0; i < 3; i++) s[13 + i] = word(nonce.data() + 4 * i);
    uint32_t x[16];
    // The rounds work on this copy. The starting state in s must survive them, because it is added
    // back at the end.
    std::memcpy(x, s, sizeof x);
    auto qr = [&](int a, int b, int c, int d) {
        x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 16);
        x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 12);
        x[a] += x[b]; x[d] = rotl(x[d] ^ x[a], 8);
        x[c] += x[d]; x[b] = rotl(x[b] ^ x[c], 7);
    };
    // Each turn is a column round followed by a diagonal round, so ten turns make the 20 rounds of
    // ChaCha20. The four quarter rounds in a row touch separate words, but the diagonals must come
    // after the columns.
    for (int r = 0; r < 10; r++) {
        qr(0, 4, 8, 12), qr(1, 5, 9, 13), qr(2, 6, 10, 14), qr(3, 7, 11, 15);
        qr(0, 5, 10, 15), qr(1, 6, 11, 12), qr(2, 7, 8, 13), qr(3, 4, 9, 14);
    }
    Bytes out(64);
    // Adds the starting state word by word before writing it out, lowest byte first. Without that
    // addition the rounds could be run backwards from the output to recover the key.
    for (int i = 0; i < 16; i++)
        for (int b = 0; b < 4; b++) out[4 * i + b] = uint8_t((x[i] + s[i]) >> (8 * b));
    return out;
}

}  // namespace

TEST(ChaCha20, aLongKeystreamIsTheBlockFunctionAtCounter0Then1Then2) {
    // 37 blocks and a part: runs of eight and of four blocks at once, single blocks
    // and a partial block, whichever the path takes.
    const Bytes key = counting(32, 3), nonce = counting(12, 50);
    onEveryPath([&] {
        // The lengths are 2385, 768, 257 and 511 bytes. They end with a partial block of 17 bytes,
        // a whole block, a single byte and a block that lacks one byte.
        for (size_t n : {size_t(64 * 37 + 17), size_t(64 * 12), size_t(64 * 4 + 1), size_t(64 * 8 - 1)}) {
            Bytes ks = keystream(key, nonce, n);
            for (size_t block = 0; block * 64 < n; block++) {
                Bytes want = referenceBlock(key, nonce, uint32_t(block));
                // For the last block, compares just the bytes that exist: at 2385 bytes block 37
                // starts at 2368, which leaves 17.
                size_t take = std::min<size_t>(64, n - 64 * block);
                ASSERT_TRUE(std::equal(want.begin(), want.begin() + long(take), ks.begin() + long(64 * block)))
                    << n << " bytes, block " << block;
            }
        }
    });
}

TEST(ChaCha20, everyPathGivesTheSameBytesAsThePortableOneAtAnyLengthAndOffset) {
    const Bytes key = counting(32, 77), nonce = counting(12, 9);
    Bytes message(3000);
    for (size_t i = 0; i < message.size(); i++) message[i] = uint8_t(i * 7 + 1);
    for (size_t offset : {0, 1, 3}) {  // unaligned data too
        // Each length up to 600 is tried, then steps of 97. The condition includes the offset, so
        // the range being encrypted stays inside the 3000 bytes.
        for (size_t n = 0; n + offset <= message.size(); n += n < 600 ? 1 : 97) {
            // Both buffers start as full copies of the message and are compared whole. A path that
            // writes before the offset or beyond n bytes is caught as well as one that computes a
            // wrong byte.
            Bytes a = message, b = message;
            rcrypto::paths::choose(rcrypto::paths::Choice::portable);
            rcrypto::chacha20(key, nonce.data(), a.data() + offset, n);
            rcrypto::paths::choose(rcrypto::paths::Choice::fastest);
            rcrypto::chacha20(key, nonce.data(), b.data() + offset, n);
            ASSERT_EQ(a, b) << n << " bytes at offset " << offset;
        }
    }
}

TEST(ChaCha20, onlyTheFirst32KeyBytesCountAndAShortKeyIsRefused) {
    Bytes key = counting(32), longer = counting(40), nonce(12, 0);
    // The two keys share their first 32 bytes and differ in length alone, so equal streams mean
    // the extra 8 bytes had no influence.
    EXPECT_EQ(keystream(key, nonce, 64), keystream(longer, nonce, 64));
    Bytes data(8, 0x55);
    EXPECT_THROW(rcrypto::chacha20(counting(31), nonce.data(), data.data(), data.size()), std::invalid_argument);
    // The key length has to be checked before any data is changed, so a refused call leaves the
    // buffer as the caller had it.
    EXPECT_EQ(data, Bytes(8, 0x55));
}

// ---- X25519: RFC 7748 -------------------------------------------------------

namespace {

// scalarmult receives bare pointers, so the scalar and the coordinate must both be 32 bytes long.
// Nothing here checks it.
Bytes x25519(const Bytes& scalar, const Bytes& u) {
    Bytes out(32);
    rcrypto::c25519::scalarmult(out.data(), scalar.data(), u.data());
    return out;
}

// A Bytes copy of the library's base point. Multiplying it by a secret scalar gives that secret's
// public key.
const Bytes basePoint(rcrypto::c25519::basePoint, rcrypto::c25519::basePoint + 32);

}  // namespace

TEST(X25519, matchesTheSection5_2Vectors) {
    struct Case {
        const char *scalar, *u, *out;
    };
    const Case cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const auto& c : cases) {
        Bytes scalar = H(c.scalar);
        EXPECT_EQ(rcrypto::hex(x25519(scalar, H(c.u))), c.out);
        // X25519 clamps the scalar before use. For the first vector that turns the first byte from
        // a5 into a0 and the last from c4 into 44, so clamping in the caller's buffer would show
        // up here.
        EXPECT_EQ(scalar, H(c.scalar)) << "the caller's scalar is not clamped in place";
    }
}

namespace {

// k, u = X25519(k, u), k; repeated from k = u = 9.
Bytes iterate(int times) {
    Bytes k = basePoint, u = basePoint;
    for (int i = 0; i < times; i++) {
        // Held in a separate variable because the old k is still needed: it becomes the next u.
        // Assigning k first would lose it.
        Bytes next = x25519(k, u);
        u = k;
        k = next;
    }
    return k;
}

}  // namespace

TEST(X25519, iteratedVectorAfter1And1000Rounds) {
    EXPECT_EQ(rcrypto::hex(iterate(1)), "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
    // Each round feeds on the two values before it, so an arithmetic slip that occurs for rare
    // inputs in one round changes everything after it. A few fixed vectors could miss such a slip.
    EXPECT_EQ(rcrypto::hex(iterate(1000)), "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

// Slow: run with --gtest_also_run_disabled_tests.
TEST(X25519, DISABLED_iteratedVectorAfterAMillionRounds) {
    EXPECT_EQ(rcrypto::hex(iterate(1000000)), "7c3911e0ab2586fd864497297e575e6f3bc601c0883c30df5f4dd2d24f665424");
}

TEST(X25519, section6_1ExchangeGivesBothPublicKeysAndOneSharedSecret) {
    Bytes alice = H("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
    Bytes bob = H("5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6");
    // The scalar is multiplied by the base point to get a public key, and by the other side's
    // public key to get the secret. The order of the two multiplications does not matter, so both
    // ends reach the same value.
    Bytes alicePub = x25519(alice, basePoint), bobPub = x25519(bob, basePoint);
    EXPECT_EQ(rcrypto::hex(alicePub), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(rcrypto::hex(bobPub), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    EXPECT_EQ(rcrypto::hex(x25519(alice, bobPub)), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(rcrypto::hex(x25519(bob, alicePub)), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
}

TEST(X25519, bit255OfTheCoordinateIsIgnored) {
    Bytes scalar = H("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
    for (const char* u : {"e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
                          "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493"}) {
        // Both forms are built on purpose, because the inputs differ in that bit. The first
        // coordinate ends in 4c and becomes cc when set, the second ends in 93 and becomes 13 when
        // cleared.
        Bytes set = H(u), clear = H(u);
        set[31] |= 0x80;
        clear[31] &= 0x7f;
        EXPECT_EQ(x25519(scalar, set), x25519(scalar, clear)) << u;
    }
}

TEST(X25519, pointsOfSmallOrderGiveAnAllZeroSecret) {
    const char* points[] = {
        "0000000000000000000000000000000000000000000000000000000000000000",  // 0
        "0100000000000000000000000000000000000000000000000000000000000000",  // 1
        "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",  // order 8
        "5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157",  // order 8
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p - 1 (order 2)
        "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p, i.e. 0
        "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",  // p + 1, i.e. 1
        "0000000000000000000000000000000000000000000000000000000000000080",  // 0 with bit 255
    };
    // Clamping makes any scalar a multiple of 8. The orders of these points divide 8, so the
    // product is the neutral element, which is written as zeros. The secret then does not depend
    // on the scalar, and allZero is how such a result is recognised.
    Bytes scalar = H("7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb");
    for (const char* p : points) {
        Bytes shared = x25519(scalar, H(p));
        EXPECT_EQ(shared, Bytes(32, 0)) << p;
        EXPECT_TRUE(rcrypto::allZero(shared.data(), 32)) << p;
    }
}

namespace {

// Turns limbs into comparable text. Equal field elements can have different limbs, so results must
// go through pack before they are compared.
std::string packed(const rcrypto::c25519::gf limbs) {
    Bytes out(32);
    rcrypto::c25519::pack(out.data(), limbs);
    return rcrypto::hex(out);
}

}  // namespace

TEST(FieldArithmetic, packWritesTheUniqueValueBelowP) {
    using rcrypto::c25519::gf;
    struct Case {
        const char* name;
        // Sixteen limbs worth 2^0, 2^16, 2^32 and so on, lowest first. Limbs that are not listed
        // are zero. A limb may be negative or larger than 16 bits, and pack has to carry it into
        // its neighbours.
        gf limbs;
        const char* bytes;
    };
    // p is 2^255 - 19, so its lowest limb is 0xffed and its highest 0x7fff. 2^255 - 1 is p + 18
    // and packs to 0x12. 2^256 is twice 2^255, so it is 2 * 19 = 38, or 0x26.
    const Case cases[] = {
        {"p + 5", {0xfff2, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
                   0xffff, 0xffff, 0xffff, 0x7fff},
         "0500000000000000000000000000000000000000000000000000000000000000"},
        {"p", {0xffed, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
               0xffff, 0xffff, 0x7fff},
         "0000000000000000000000000000000000000000000000000000000000000000"},
        {"2^255 - 1", {0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
                       0xffff, 0xffff, 0xffff, 0x7fff},
         "1200000000000000000000000000000000000000000000000000000000000000"},
        {"p - 1 stays", {0xffec, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
                         0xffff, 0xffff, 0xffff, 0xffff, 0x7fff},
         "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
        {"a negative limb: -1 is p - 1", {-1},
         "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"},
        {"oversized limbs: 2^16 in limb 0 is 1 in limb 1", {0x10000},
         "0000010000000000000000000000000000000000000000000000000000000000"},
        {"2^256 folds to 38", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10000},
         "2600000000000000000000000000000000000000000000000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(packed(c.limbs), c.bytes) << c.name;
}

TEST(FieldArithmetic, multiplicationReducesModuloPAndMayWriteOverItsInput) {
    using rcrypto::c25519::gf;
    using rcrypto::c25519::M;
    gf minusOne = {0xffec, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff,
                   0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0xffff, 0x7fff};
    gf o;
    M(o, minusOne, minusOne);
    EXPECT_EQ(packed(o), "0100000000000000000000000000000000000000000000000000000000000000") << "(p-1)^2 = 1";

    // Limb 8 is worth 2^128. In limb 7, worth 2^112, the value 0x8000 adds 15 more bits, which
    // makes 2^127. The product 2^255 is 19 above p, hence 0x13.
    gf two128 = {0, 0, 0, 0, 0, 0, 0, 0, 1}, two127 = {0, 0, 0, 0, 0, 0, 0, 0x8000};
    M(o, two128, two127);
    EXPECT_EQ(packed(o), "1300000000000000000000000000000000000000000000000000000000000000") << "2^255 = 19";

    gf a = {0x1234, 0xabcd, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x4000};
    gf b = {0xdb41, 1};
    gf separate;
    // Has to run before the aliased call, which destroys a. It is the result the aliased call must
    // match.
    M(separate, a, b);
    // A multiplication that wrote limbs of the result while still reading the inputs would go
    // wrong here.
    M(a, a, b);  // output aliases the first input
    EXPECT_EQ(packed(a), packed(separate));
    M(b, separate, b);  // and the second
    // k is a new copy of the value b held, because the call above has overwritten b with the
    // product.
    gf again, k = {0xdb41, 1};
    M(again, separate, k);
    EXPECT_EQ(packed(b), packed(again));
}

// ---- secure random source ----------------------------------------------------

TEST(SecureRandom, fillsTheWholeBufferWithFreshBytes) {
    Bytes a(32, 0), b(32, 0);
    ASSERT_TRUE(secureRandom(a.data(), a.size()));
    ASSERT_TRUE(secureRandom(b.data(), b.size()));
    // Two independent 32-byte values agree with probability 2^-256, so equality here means the
    // source repeats itself or left the buffers untouched.
    EXPECT_NE(a, b);
    EXPECT_FALSE(rcrypto::allZero(a.data(), a.size()));
    // A request larger than one kernel call may deliver is filled to its end.
    Bytes big(1 << 20, 0);
    ASSERT_TRUE(secureRandom(big.data(), big.size()));
    // The buffer starts as zeros, so a request that was filled only in part would leave its last
    // 64 bytes zero.
    EXPECT_FALSE(rcrypto::allZero(big.data() + big.size() - 64, 64));
    // Asking for nothing succeeds even without a buffer, so a caller need not treat an empty
    // request as a special case.
    EXPECT_TRUE(secureRandom(nullptr, 0));
}

// ---- sealed-record session ---------------------------------------------------

namespace {

struct Pair {
    Bytes desktopPub, phonePub, shared;
    // The two ends hold the same four keys with the sending and receiving roles exchanged.
    Session desktop, phone;
};

// Both ends of one connection, keyed from the RFC 7748 example key pairs.
Pair connectedPair(const char* desktopSecret = "7707424a079a42c75475c4f8a03391df5bd0a774af47a81c34a6d18b90bf13eb",
                   const char* phoneSecret = "5dafade0eaed6963904de9d7bc9a6208e7f665b912b9747ce6c2049c571ebee6") {
    Pair p;
    Bytes ds = H(desktopSecret), ps = H(phoneSecret);
    p.desktopPub = x25519(ds, basePoint);
    p.phonePub = x25519(ps, basePoint);
    p.shared = x25519(ds, p.phonePub);
    // EXPECT and not ASSERT, because a fatal assertion can be used only in a function that returns
    // void, and this one returns the pair.
    EXPECT_EQ(p.shared, x25519(ps, p.desktopPub));
    // Both ends pass the public keys in the same order, desktop first, and differ in the last flag
    // alone. Swapping the keys at one end would change its transcript hash and with it all the
    // derived keys.
    p.desktop.derive(p.shared, p.desktopPub, p.phonePub, true);
    p.phone.derive(p.shared, p.desktopPub, p.phonePub, false);
    return p;
}

// Skips the leading 'E' and drops the decoder's success flag. The text must not be empty, since
// substr(1) would then throw, and refused base64 comes back as no bytes.
Bytes recordBytes(const std::string& text) { return rcrypto::unb64(text.substr(1)).second; }

// The first eight bytes hold the number with its highest byte first, so 00 00 00 00 00 00 00 02 is
// 2. The record must have at least those eight bytes.
uint64_t sequenceOf(const std::string& text) {
    Bytes r = recordBytes(text);
    uint64_t s = 0;
    for (int i = 0; i < 8; i++) s = (s << 8) | r[i];
    return s;
}

}  // namespace

TEST(Session, aNewSessionIsEmptyAndNeitherSealsNorOpens) {
    Session s;
    EXPECT_FALSE(s.ready);
    EXPECT_TRUE(s.sendKey.empty() && s.sendMacKey.empty() && s.recvKey.empty() && s.recvMacKey.empty() &&
                s.transcriptHash.empty());
    EXPECT_EQ(s.sendCounter, 0u);
    EXPECT_EQ(s.recvCounter, 0u);
    // Without keys, seal reports failure by an empty string and uses up no sequence number. This
    // cannot be mistaken for a sealed empty line, which is 33 characters long.
    EXPECT_EQ(s.seal("{\"t\":\"p\"}"), "");
    EXPECT_EQ(s.sendCounter, 0u);
    std::string line = "untouched";
    Pair p = connectedPair();
    // The record itself is a good one from a connected desktop, so it is refused because this
    // session has no keys. The output line must keep its old content.
    EXPECT_FALSE(s.open(p.desktop.seal("x"), line));
    EXPECT_EQ(line, "untouched");
}

TEST(Session, deriveCutsTheKeyScheduleIntoFourDirectionalKeys) {
    onEveryPath([&] {
        Pair p = connectedPair();
        // Builds label, desktop key, phone key in that order: the label is inserted in front of
        // the desktop key and the phone key is added at the end. The session must hash the same
        // sequence.
        Bytes transcript = p.desktopPub;
        transcript.insert(transcript.begin(), rcrypto::transcriptLabel.begin(), rcrypto::transcriptLabel.end());
        transcript.insert(transcript.end(), p.phonePub.begin(), p.phonePub.end());
        Bytes th = rcrypto::sha256(transcript);
        // The transcript hash serves as the salt, so the keys depend on both public keys as well
        // as on the shared secret. 128 bytes are enough for four keys of 32.
        Bytes km = rcrypto::hkdf(th, p.shared, std::string(rcrypto::keyLabel), 128);
        // Cuts out key number i: K(2), for example, is bytes 64 to 95.
        auto K = [&km](int i) { return Bytes(km.begin() + 32 * i, km.begin() + 32 * (i + 1)); };

        EXPECT_EQ(p.desktop.transcriptHash, th);
        EXPECT_EQ(p.phone.transcriptHash, th);
        EXPECT_EQ(p.desktop.sendKey, K(0));
        EXPECT_EQ(p.desktop.sendMacKey, K(1));
        EXPECT_EQ(p.desktop.recvKey, K(2));
        EXPECT_EQ(p.desktop.recvMacKey, K(3));
        // The phone sends with the pair the desktop receives with, and the other way round. The
        // two directions thus use different keys, although both count from zero.
        EXPECT_EQ(p.phone.sendKey, K(2));
        EXPECT_EQ(p.phone.sendMacKey, K(3));
        EXPECT_EQ(p.phone.recvKey, K(0));
        EXPECT_EQ(p.phone.recvMacKey, K(1));
        for (Session* s : {&p.desktop, &p.phone}) {
            EXPECT_TRUE(s->ready);
            EXPECT_EQ(s->sendCounter, 0u);
            EXPECT_EQ(s->recvCounter, 0u);
        }

        // Deriving again starts both counters over.
        p.desktop.seal("a");
        // Set by hand so that the reset has something to undo in this direction too. The sending
        // counter has already moved with the seal before it.
        p.desktop.recvCounter = 5;
        p.desktop.derive(p.shared, p.desktopPub, p.phonePub, true);
        EXPECT_EQ(p.desktop.sendCounter, 0u);
        EXPECT_EQ(p.desktop.recvCounter, 0u);
        EXPECT_EQ(p.desktop.sendKey, K(0));
    });
}

TEST(Session, aRecordHasTheSequenceNumberCiphertextAndTruncatedTagItIsMadeOf) {
    onEveryPath([&] {
        Pair p = connectedPair();
        const std::string line = "{\"t\":\"p\",\"k\":\"FADER|Mic 1\",\"v\":0.8}";
        for (uint64_t seq = 0; seq < 3; seq++) {
            std::string text = p.desktop.seal(line);
            ASSERT_EQ(text[0], 'E');
            Bytes rec = recordBytes(text);
            // 8 bytes of sequence number, the ciphertext at the same length as the line, then 16
            // bytes of tag.
            ASSERT_EQ(rec.size(), 8 + line.size() + 16);
            EXPECT_EQ(sequenceOf(text), seq);

            // The 12-byte nonce is four zero bytes followed by the eight sequence bytes just as
            // they stand in the record. Since the counter rises with each record, no nonce repeats
            // under one key.
            Bytes nonce(4, 0);
            nonce.insert(nonce.end(), rec.begin(), rec.begin() + 8);
            Bytes plain(rec.begin() + 8, rec.end() - 16);
            rcrypto::chacha20(p.desktop.sendKey, nonce.data(), plain.data(), plain.size());
            EXPECT_EQ(std::string(plain.begin(), plain.end()), line);

            // The tag covers the sequence number and the ciphertext, not the plaintext, so a
            // receiver can check a record before decrypting it. It is made with its own key, and
            // the first 16 of its 32 bytes are kept.
            Bytes tag = rcrypto::hmac(p.desktop.sendMacKey, Bytes(rec.begin(), rec.end() - 16));
            EXPECT_TRUE(std::equal(rec.end() - 16, rec.end(), tag.begin()));
        }
        EXPECT_EQ(p.desktop.sendCounter, 3u);
    });
}

TEST(Session, recordTextSizesFollowFromThePlaintextLength) {
    Pair p = connectedPair();
    std::string empty = p.desktop.seal("");
    // An empty line gives 8 + 16 = 24 bytes, which are 32 base64 symbols without a pad. The
    // leading 'E' makes 33.
    EXPECT_EQ(empty.size(), 33u);
    EXPECT_EQ(empty.find('='), std::string::npos);
    EXPECT_EQ(recordBytes(empty).size(), 24u);

    std::string forty = p.desktop.seal(std::string(40, 'x'));
    EXPECT_EQ(recordBytes(forty).size(), 64u);
    // 40 + 24 = 64 bytes need 22 groups of four symbols, so 88 characters and the 'E'.
    EXPECT_EQ(forty.size(), 89u);

    for (size_t n = 0; n < 100; n++) {
        std::string text = p.desktop.seal(std::string(n, 'y'));
        // The + 2 rounds up to whole groups of three. With n = 1 there are 25 bytes: 27 / 3 = 9
        // groups, so 37 characters.
        EXPECT_EQ(text.size(), 1 + 4 * ((n + 24 + 2) / 3)) << n;
        EXPECT_EQ(text.size(), rcrypto::recordTextLength(n)) << n;
        EXPECT_EQ(text.find('\n'), std::string::npos);
    }
}

TEST(Session, theTextFormIsTheBase64OfTheByteFormAtEveryLength) {
    // Two desktops with the same keys: one seals text, the other byte form.
    Pair p = connectedPair(), twin = connectedPair();
    // Both desktops seal once per turn, so their sequence numbers stay level. An extra seal on one
    // side would make all later records differ.
    for (size_t n = 0; n < 300; n++) {
        std::string line(n, char('a' + n % 26));
        ASSERT_EQ(p.desktop.seal(line), "E" + rcrypto::b64(twin.desktop.sealRecord(line))) << n;
    }
    const std::string large(256 * 1024 + 1, '{');
    EXPECT_EQ(p.desktop.seal(large), "E" + rcrypto::b64(twin.desktop.sealRecord(large)));
}

TEST(Session, aRecordOpensOnlyInTheMirrorSession) {
    onEveryPath([&] {
        Pair p = connectedPair();
        std::string line;

        std::string toPhone = p.desktop.seal("hello phone");
        // The desktop receives with other keys than it sends with, so a record reflected back to
        // its sender fails the tag check.
        EXPECT_FALSE(p.desktop.open(toPhone, line)) << "never in the session that sealed it";
        EXPECT_EQ(p.desktop.recvCounter, 0u);
        ASSERT_TRUE(p.phone.open(toPhone, line));
        EXPECT_EQ(line, "hello phone");

        std::string toDesktop = p.phone.seal("hello desktop");
        EXPECT_FALSE(p.phone.open(toDesktop, line));
        ASSERT_TRUE(p.desktop.open(toDesktop, line));
        EXPECT_EQ(line, "hello desktop");

        // A session of another connection (another shared secret) opens nothing.
        Pair other = connectedPair("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4");
        line = "kept";
        EXPECT_FALSE(other.phone.open(p.desktop.seal("for the first phone only"), line));
        EXPECT_EQ(line, "kept");
        EXPECT_EQ(other.phone.recvCounter, 0u);
    });
}

TEST(Session, countersStartAtZeroAndRecordsOpenOnlyInOrder) {
    Pair p = connectedPair();
    // Sealing all three first lets the test deliver them in any order. The declarations run from
    // left to right, so r0, r1 and r2 carry 0, 1 and 2.
    std::string r0 = p.desktop.seal("zero"), r1 = p.desktop.seal("one"), r2 = p.desktop.seal("two");
    EXPECT_EQ(sequenceOf(r0), 0u);
    EXPECT_EQ(sequenceOf(r1), 1u);
    EXPECT_EQ(sequenceOf(r2), 2u);

    std::string line = "before";
    // The receiver accepts exactly the number it expects next, which is still 0. A later number is
    // refused even though the record is genuine, and the counter stays where it was.
    EXPECT_FALSE(p.phone.open(r1, line)) << "reordered";
    EXPECT_FALSE(p.phone.open(r2, line)) << "skipped";
    EXPECT_EQ(line, "before");
    EXPECT_EQ(p.phone.recvCounter, 0u);

    ASSERT_TRUE(p.phone.open(r0, line)) << "record 0 still opens after the refusals";
    EXPECT_EQ(line, "zero");
    line = "after zero";
    // The phone now expects 1, so record 0 no longer matches. Its keys and tag are still right:
    // the counter is what stops the repeat.
    EXPECT_FALSE(p.phone.open(r0, line)) << "replayed";
    EXPECT_EQ(line, "after zero");
    EXPECT_FALSE(p.phone.open(r2, line)) << "skipped";
    EXPECT_EQ(p.phone.recvCounter, 1u);
    ASSERT_TRUE(p.phone.open(r1, line));
    ASSERT_TRUE(p.phone.open(r2, line));
    EXPECT_EQ(line, "two");
    EXPECT_EQ(p.phone.recvCounter, 3u);
}

TEST(Session, anEmptyRecordIsAcceptedAndUsesASequenceNumber) {
    Pair p = connectedPair();
    std::string e = p.phone.seal(""), next = p.phone.seal("{\"t\":\"m\"}");
    std::string line = "previous";
    ASSERT_TRUE(p.desktop.open(e, line));
    // Success with an empty line is a normal outcome, so a caller must go by the return value and
    // not by whether the line has content.
    EXPECT_EQ(line, "");
    EXPECT_EQ(p.desktop.recvCounter, 1u);
    ASSERT_TRUE(p.desktop.open(next, line));
    EXPECT_EQ(line, "{\"t\":\"m\"}");
}

TEST(Session, everySingleChangedCharacterIsRefusedAndChangesNothing) {
    onEveryPath([&] {
        // Plaintext lengths whose records end without pad, with "=" and with "==".
        for (const std::string& plain : {std::string(""), std::string("{\"t\":\"p\"}"), std::string("ab"), std::string("a")}) {
            // The four plaintexts are 0, 9, 2 and 1 bytes long. Their records of 24, 33, 26 and 25
            // bytes end with no pad, no pad, one and two, so each kind of ending is tampered with.
            Pair p = connectedPair();
            const std::string text = p.desktop.seal(plain);
            const Bytes original = recordBytes(text);
            for (size_t at = 0; at < text.size(); at++) {
                for (int c = 0; c < 256; c++) {
                    if (char(c) == text[at]) continue;
                    std::string altered = text;
                    altered[at] = char(c);
                    // Each attempt gets a fresh copy of the receiver. Some altered texts do open
                    // and would move the counter, after which the remaining attempts would be
                    // refused for their sequence number instead of their content.
                    Session phone = p.phone;
                    std::string line = "untouched";
                    bool opened = phone.open(altered, line);

                    // Some changes leave the decoded bytes as they were: a character whose
                    // differing bits fall among the dropped leftover bits, or one after the
                    // first "=". Those are the same record; every other change is refused.
                    auto [ok, decoded] = rcrypto::unb64(altered.data() + 1, altered.size() - 1);
                    // Position 0 is the 'E', which is not part of the base64: changing it leaves
                    // the decoded bytes alone but must still be refused. For the one-byte line,
                    // the last symbol before "==" has four leftover bits, so 15 other symbols
                    // there decode to the same record.
                    bool sameRecord = at > 0 && ok && decoded == original;
                    ASSERT_EQ(opened, sameRecord) << "length " << plain.size() << " position " << at << " char " << c;
                    if (opened) {
                        EXPECT_EQ(line, plain);
                    } else {
                        EXPECT_EQ(line, "untouched");
                        EXPECT_EQ(phone.recvCounter, 0u);
                    }
                }
            }
            // The untouched record still opens in the real session.
            std::string line;
            // The real phone took part in none of the attempts, so it still expects sequence
            // number 0.
            ASSERT_TRUE(p.phone.open(text, line));
            EXPECT_EQ(line, plain);
        }
    });
}

TEST(Session, cutOrUnframedRecordsAreRefused) {
    Pair p = connectedPair();
    const std::string text = p.desktop.seal("{\"t\":\"hello\"}");
    const size_t symbols = text.find('=');
    // The 13-byte line makes a record of 37 bytes, one more than a multiple of three, so its text
    // ends in "==". The cases below split the text at that point and would make no sense without a
    // pad.
    ASSERT_NE(symbols, std::string::npos) << "the fixture should end in a pad";
    const std::string data = text.substr(0, symbols), pad = text.substr(symbols);
    // An empty text, a marker with nothing behind it, and a marker that is missing, in lower case
    // or not in first place. The 32 letters A decode to 24 zero bytes: the right size and sequence
    // number for an empty record, but with a tag that does not match.
    std::vector<std::string> bad = {"", "E", text.substr(1), "e" + text.substr(1), " " + text,
                                    data + "\r" + pad, data + "\n" + pad, "E" + std::string(32, 'A')};
    // Every cut that loses a base64 symbol (dropping only the pad is the same record).
    for (size_t n = 1; n < symbols; n++) bad.push_back(text.substr(0, n));
    bad.push_back(data + "AA" + pad);  // one more byte before the pad moves the tag
    for (const auto& b : bad) {
        std::string line = "untouched";
        EXPECT_FALSE(p.phone.open(b, line)) << b;
        EXPECT_EQ(line, "untouched");
        EXPECT_EQ(p.phone.recvCounter, 0u);
    }
    std::string line;
    // The counter was not moved by any of the refusals, so the genuine record is still the one
    // expected.
    EXPECT_TRUE(p.phone.open(text, line));
}

TEST(Session, anyBytesRoundTripInBothFormsIncludingLongLines) {
    onEveryPath([&] {
        Pair p = connectedPair();
        std::string every;
        // Includes the zero byte and the line break, so neither side may treat the line as a C
        // string or split it.
        for (int i = 0; i < 256; i++) every += char(i);
        const std::string big(64 * 1024, 'z');
        for (const std::string& plain : {every, big, std::string("\xc3\xa9 UTF-8 \xe2\x9c\x93")}) {
            std::string line;
            ASSERT_TRUE(p.phone.open(p.desktop.seal(plain), line));
            EXPECT_EQ(line, plain);
            Bytes rec = p.phone.sealRecord(plain);
            ASSERT_TRUE(p.desktop.openRecord(rec, line));
            EXPECT_EQ(line, plain);
            Bytes forged = p.desktop.sealRecord(plain);
            // Flips one bit of the last tag byte and nothing else, so the sequence number and
            // ciphertext are still right and the tag check alone must refuse it.
            forged.back() ^= 1;
            EXPECT_FALSE(p.phone.openRecord(forged, line));
            // The same flip again restores the original record. It opens because the refused
            // attempt did not use up its sequence number.
            forged.back() ^= 1;
            ASSERT_TRUE(p.phone.openRecord(forged, line));
            EXPECT_EQ(line, plain);
        }
    });
}
