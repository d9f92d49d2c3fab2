// libsodium's side of bench_crypto: the same inputs through libsodium, under the same names with
// "/sodium" for "/ours". Linked where libsodium is at hand (not in the Windows cross build).
#include "bench_crypto_inputs.h"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Before any benchmark runs: without a working libsodium there is no yardstick, and no run.
[[maybe_unused]] const bool sodiumReady = [] {
    // sodium_init returns 0 on the first call and 1 when the library is already set up; only a
    // negative result is a failure.
    if (sodium_init() >= 0) return true;
    std::fputs("bench_crypto: libsodium did not start\n", stderr);
    std::exit(1);
}();

void sha256Sodium(benchmark::State& st) {
    Bytes m = filled(size_t(st.range(0)), 3);
    uint8_t out[32];
    for (auto _ : st) {
        crypto_hash_sha256(out, m.data(), m.size());
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void hmacSodium(benchmark::State& st) {
    Bytes m = filled(size_t(st.range(0)), 5);
    uint8_t out[32];
    for (auto _ : st) {
        // This call takes no key length and always reads 32 bytes, which is exactly what key32
        // holds.
        crypto_auth_hmacsha256(out, m.data(), m.size(), key32.data());
        benchmark::DoNotOptimize(out);
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void chachaSodium(benchmark::State& st) {
    Bytes m = filled(size_t(st.range(0)), 7);
    for (auto _ : st) {
        // Works in place, so each pass encrypts the previous pass's output; ChaCha20's cost
        // depends on the length, not on the content.
        crypto_stream_chacha20_ietf_xor_ic(m.data(), m.data(), m.size(), nonce12, 0, key32.data());
        benchmark::DoNotOptimize(m.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

void x25519Sodium(benchmark::State& st) {
    Bytes scalar = filled(32, 9), point = filled(32, 11), out(32);
    // X25519 ignores the top bit of the u-coordinate, so clearing it leaves the same point: the
    // last byte goes from 0xe8 to 0x68.
    point[31] &= 0x7f;
    for (auto _ : st) {
        benchmark::DoNotOptimize(crypto_scalarmult(out.data(), scalar.data(), point.data()));
        benchmark::DoNotOptimize(out.data());
    }
}

// The same record format built from libsodium's pieces: ChaCha20 (IETF nonce,
// counter 0), HMAC-SHA-256 truncated to 16 bytes, padded base64.
void sealOpenSodium(benchmark::State& st) {
    const size_t n = size_t(st.range(0));
    const std::string line(n, 'x');
    const Bytes encKey = filled(32, 23), macKey = filled(32, 29);
    // Sequence number, ciphertext, truncated tag: a 60-byte line makes an 84-byte record, which is
    // 112 base64 characters, and textMax is 113 because it counts the closing NUL.
    const size_t recLen = 8 + n + 16;
    const size_t textMax = sodium_base64_encoded_len(recLen, sodium_base64_VARIANT_ORIGINAL);
    Bytes rec(recLen), back(recLen);
    std::string text(textMax + 1, '\0');
    std::string out;
    uint64_t seq = 0;
    for (auto _ : st) {
        // seal
        for (int i = 0; i < 8; i++) rec[i] = uint8_t(seq >> (56 - 8 * i));
        // The first four bytes stay zero and the last eight repeat the record's big-endian
        // sequence number, so the opening half can rebuild the nonce from the record alone.
        uint8_t nonce[12] = {};
        std::memcpy(nonce + 4, rec.data(), 8);
        crypto_stream_chacha20_ietf_xor_ic(rec.data() + 8, reinterpret_cast<const uint8_t*>(line.data()), n, nonce,
                                           0, encKey.data());
        uint8_t tag[32];
        // The tag covers the sequence number and the ciphertext, so it has to come after the
        // encryption.
        crypto_auth_hmacsha256(tag, rec.data(), 8 + n, macKey.data());
        std::memcpy(rec.data() + 8 + n, tag, 16);
        text[0] = 'E';
        sodium_bin2base64(&text[1], textMax, rec.data(), recLen, sodium_base64_VARIANT_ORIGINAL);
        // open
        size_t got = 0;
        // Decoding starts past the 'E' and leaves out the NUL, hence textMax - 1.
        if (sodium_base642bin(back.data(), back.size(), &text[1], textMax - 1, nullptr, &got, nullptr,
                              sodium_base64_VARIANT_ORIGINAL) != 0 ||
            got != recLen)
            st.SkipWithError("decode");
        uint8_t check[32];
        crypto_auth_hmacsha256(check, back.data(), 8 + n, macKey.data());
        if (sodium_memcmp(check, back.data() + 8 + n, 16) != 0) st.SkipWithError("tag");
        std::memcpy(nonce + 4, back.data(), 8);
        out.resize(n);
        // XOR with the same keystream undoes the encryption, so opening uses the same call as
        // sealing.
        crypto_stream_chacha20_ietf_xor_ic(reinterpret_cast<uint8_t*>(&out[0]), back.data() + 8, n, nonce, 0,
                                           encKey.data());
        benchmark::DoNotOptimize(out.data());
        // A new sequence number gives the next record a new nonce, and so a new keystream.
        seq++;
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

}  // namespace

// Sizes must match those of the "/ours" benchmarks: the table looks up "sha256/ours/64" as
// "sha256/sodium/64" and prints "-" when that name is absent.
BENCHMARK(sha256Sodium)->Name("sha256/sodium")->Arg(64)->Arg(65536);
BENCHMARK(hmacSodium)->Name("hmac/sodium")->Arg(64)->Arg(65536);
BENCHMARK(chachaSodium)->Name("chacha20/sodium")->Arg(64)->Arg(65536);
BENCHMARK(x25519Sodium)->Name("x25519/sodium");
BENCHMARK(sealOpenSodium)->Name("sealopen/sodium")->Arg(60)->Arg(65536)->Arg(262144);
