// The simulated phone with the desktop link over loopback: a whole pairing handshake up to the
// first state, one change's round trip to its echo, and building one meter report.
#include "RemoteLink.h"
#include "SimPhone.h"
#include "link_support.h"

#include <benchmark/benchmark.h>

#include <functional>

using json = nlohmann::ordered_json;

namespace
{

// A computer whose posted calls the benchmark thread runs.
class Computer
{
public:
    Computer() : link(queue.function(), options())
    {
        link.lineHandler = [this](const std::string& l) { last = l; ++lines; };
        link.closeHandler = [this](const std::string&) { closed = true; };
    }

    void connect(int port)
    {
        link.connect("127.0.0.1", port, R"({"t":"hello","code":"123456","id":"bench","name":"Bench"})", "");
    }

    // Runs posted calls until pred holds or the link closed; false on either bound.
    bool until(const std::function<bool()>& pred)
    {
        // A close ends the wait as well, so a broken link fails the benchmark at once; pred is
        // then asked again because the wait may have ended without it.
        queue.runUntil([&] { return closed || pred(); });
        return pred();
    }

    std::string last;
    size_t lines = 0;
    bool closed = false;

    RemoteLink& remote() { return link; }

private:
    static RemoteLink::Options options()
    {
        RemoteLink::Options o;
        o.beaconPort = -1;
        return o;
    }
    // Must stay declared before link: the constructor hands queue.function() to link, and members
    // are destroyed in reverse order, so the queue outlives the link that posts to it.
    linktest::PostQueue queue;
    RemoteLink link;
};

SimPhone::Options benchPhone()
{
    SimPhone::Options o;
    o.port = 0;
    // Must equal the code in the hello line that Computer::connect sends.
    o.code = "123456";
    o.beaconIntervalMs = 0;
    o.meterIntervalMs = 0;
    return o;
}

void BM_PairByCodeToFirstState(benchmark::State& state)
{
    SimPhone phone(benchPhone());
    if (!phone.start())
        return state.SkipWithError(phone.error().c_str());
    for (auto _ : state)
    {
        // Built anew in each iteration, so making and destroying the link is timed along with the
        // handshake.
        Computer pc;
        pc.connect(phone.port());
        if (!pc.until([&] { return pc.last.find("\"t\":\"state\"") != std::string::npos; }))
            return state.SkipWithError("no state");
    }
}
BENCHMARK(BM_PairByCodeToFirstState)->Unit(benchmark::kMillisecond);

void BM_ChangeToItsEcho(benchmark::State& state)
{
    SimPhone phone(benchPhone());
    if (!phone.start())
        return state.SkipWithError(phone.error().c_str());
    Computer pc;
    pc.connect(phone.port());
    if (!pc.until([&] { return pc.last.find("\"t\":\"ctl\"") != std::string::npos; }))
        return state.SkipWithError("no dock");
    double v = -10;
    for (auto _ : state)
    {
        // Steps -9.5, -9, ... 0 and then back to -10, 21 values in all, so no two sends in a row
        // carry the same value.
        v = v >= 0 ? -10 : v + 0.5;
        const std::string line = json {{"t", "p"}, {"k", "FADER|Mic 1"}, {"v", v}}.dump();
        // Read before the send, so a line handled after it always counts as new.
        const size_t before = pc.lines;
        pc.remote().send(line);
        if (!pc.until([&] { return pc.lines > before; }))
            return state.SkipWithError("no echo");
    }
}
BENCHMARK(BM_ChangeToItsEcho)->Unit(benchmark::kMicrosecond);

void BM_MeterReport(benchmark::State& state)
{
    SimPhone phone(benchPhone());
    if (!phone.start())
        return state.SkipWithError(phone.error().c_str());
    // No computer connects here; DoNotOptimize keeps the compiler from dropping the unused
    // message.
    for (auto _ : state)
        benchmark::DoNotOptimize(phone.meterMessage());
}
BENCHMARK(BM_MeterReport)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
