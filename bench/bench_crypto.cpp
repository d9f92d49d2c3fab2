// Our channel cryptography timed side by side with libsodium in the same run.
// libsodium is the yardstick only; the program never links it.
//
// Each primitive has an "ours" and a "sodium" benchmark with the same input
// (libsodium's are in bench_crypto_sodium.cpp); after the run a table gives each
// median as a ratio ours / sodium. SHA-256, HMAC and ChaCha20 also run as
// "portable": our code with the processor's SHA instructions and AVX2 left
// unused, as on a processor without them. A build without libsodium (the Windows
// one) has no "sodium" side, and the table gives our medians alone.
//   build-bench/bench_crypto --benchmark_repetitions=10
#include "rcrypto.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench_crypto_inputs.h"

// Every allocation of the process is counted, so the seal-and-open benchmark can
// show how many a record costs.
static std::atomic<uint64_t> allocations{0};

void* operator new(size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// GCC sees free() meet a pointer from operator new where the two are inlined;
// here they are the same malloc pair by construction.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// ---- SHA-256 ----------------------------------------------------------------

void sha256Ours(benchmark::State& st) {
    Bytes m = filled(size_t(st.range(0)), 3);
    for (auto _ : st) benchmark::DoNotOptimize(rcrypto::sha256(m));
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

// ---- HMAC-SHA-256 -------------------------------------------------------------

void hmacOurs(benchmark::State& st) {
    Bytes m = filled(size_t(st.range(0)), 5);
    for (auto _ : st) benchmark::DoNotOptimize(rcrypto::hmac(key32, m));
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

// ---- ChaCha20 -------------------------------------------------------------------

void chachaOurs(benchmark::State& st) {
    Bytes m = filled(size_t(st.range(0)), 7);
    for (auto _ : st) {
        rcrypto::chacha20(key32, nonce12, m.data(), m.size());
        benchmark::DoNotOptimize(m.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
}

// ---- X25519 ---------------------------------------------------------------------

void x25519Ours(benchmark::State& st) {
    Bytes scalar = filled(32, 9), point = filled(32, 11), out(32);
    for (auto _ : st) {
        rcrypto::c25519::scalarmult(out.data(), scalar.data(), point.data());
        benchmark::DoNotOptimize(out.data());
    }
}

// ---- seal + open of one line ------------------------------------------------------

struct Peers {
    rcrypto::Session desktop, phone;
    Peers() {
        Bytes shared = filled(32, 13), a = filled(32, 17), b = filled(32, 19);
        desktop.derive(shared, a, b, true);
        phone.derive(shared, a, b, false);
    }
};

void sealOpenOurs(benchmark::State& st) {
    Peers p;
    const std::string line(size_t(st.range(0)), 'x');
    std::string out;
    const uint64_t before = allocations.load();
    for (auto _ : st) {
        std::string text = p.desktop.seal(line);
        if (!p.phone.open(text, out)) st.SkipWithError("refused");
        benchmark::DoNotOptimize(out.data());
    }
    st.SetBytesProcessed(int64_t(st.iterations()) * st.range(0));
    // One for the sealed text, one for the opened line.
    st.counters["allocs"] = double(allocations.load() - before) / double(st.iterations());
}

// The same benchmark on the portable path.
template <void (*Ours)(benchmark::State&)>
void portable(benchmark::State& st) {
    rcrypto::paths::choose(rcrypto::paths::Choice::portable);
    Ours(st);
    rcrypto::paths::choose(rcrypto::paths::Choice::fastest);
}

}  // namespace

BENCHMARK(portable<sha256Ours>)->Name("sha256/portable")->Arg(64)->Arg(65536);
BENCHMARK(portable<hmacOurs>)->Name("hmac/portable")->Arg(64)->Arg(65536);
BENCHMARK(portable<chachaOurs>)->Name("chacha20/portable")->Arg(64)->Arg(65536);
BENCHMARK(sha256Ours)->Name("sha256/ours")->Arg(64)->Arg(65536);
BENCHMARK(hmacOurs)->Name("hmac/ours")->Arg(64)->Arg(65536);
BENCHMARK(chachaOurs)->Name("chacha20/ours")->Arg(64)->Arg(65536);
BENCHMARK(x25519Ours)->Name("x25519/ours");
BENCHMARK(sealOpenOurs)->Name("sealopen/ours")->Arg(60)->Arg(65536)->Arg(262144);

namespace {

// Console output as usual, and remembers each benchmark's median (or its only
// run when there are no repetitions) and coefficient of variation.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Figures {
        double median = 0, cv = -1;
    };
    std::map<std::string, Figures> figures;  // key: "sha256/ours/64"

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            std::string name = r.run_name.str();
            Figures& f = figures[name];
            if (r.run_type == Run::RT_Iteration) {
                if (f.median == 0) f.median = r.GetAdjustedRealTime();
            } else if (r.aggregate_name == "median") {
                f.median = r.GetAdjustedRealTime();
            } else if (r.aggregate_name == "cv") {
                f.cv = r.real_accumulated_time;  // a fraction, not a time
            }
        }
    }
};

const char* const ourSides[] = {"/ours", "/portable"};

// The side of a benchmark name ("/ours" or "/portable"), or "" for libsodium's.
std::string sideOf(const std::string& name) {
    for (const char* side : ourSides)
        if (name.find(side) != std::string::npos) return side;
    return "";
}

std::string swapSide(const std::string& name, const std::string& side) {
    std::string s = name;
    return s.replace(s.find(side), side.size(), "/sodium");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-22s %14s %14s %8s %9s %9s\n", "median, ns", "ours", "libsodium", "ratio", "cv ours", "cv sod.");
    for (const auto& [name, ours] : reporter.figures) {
        const std::string side = sideOf(name);
        if (side.empty()) continue;
        auto other = reporter.figures.find(swapSide(name, side));
        const bool sodium = other != reporter.figures.end() && other->second.median > 0;
        std::string label = name;
        label.erase(label.find(side), side.size());
        if (side == "/portable") label += " portable";
        auto pct = [](double cv) { return cv < 0 ? std::string("-") : std::to_string(cv * 100).substr(0, 4) + "%"; };
        if (sodium)
            std::printf("%-22s %14.0f %14.0f %7.2fx %9s %9s\n", label.c_str(), ours.median, other->second.median,
                        ours.median / other->second.median, pct(ours.cv).c_str(), pct(other->second.cv).c_str());
        else
            std::printf("%-22s %14.0f %14s %8s %9s %9s\n", label.c_str(), ours.median, "-", "-", pct(ours.cv).c_str(), "-");
    }
    // The clock behind the figures: its declared tick and the smallest step seen.
    using Clock = std::chrono::steady_clock;
    double smallest = 1e18;
    for (int i = 0; i < 1000; i++) {
        auto a = Clock::now(), b = Clock::now();
        while (b == a) b = Clock::now();
        smallest = std::min(smallest, std::chrono::duration<double, std::nano>(b - a).count());
    }
    std::printf("\ntimer: steady_clock, tick %.0f ns, smallest observed step %.0f ns\n",
                1e9 * double(Clock::period::num) / double(Clock::period::den), smallest);
    benchmark::Shutdown();
    return 0;
}
