// The phone link over loopback, each beside the same bytes over a plain TCP connection without
// sealing (the floor):
//   - the round trip of a 60-byte "p" line: the desktop seals and sends, the phone opens,
//     applies and echoes it, the desktop opens the echo and hands it to the message thread;
//     its floor twice: the plain echo read by the waiting thread itself, and the plain echo read
//     on a thread of its own that hands it over, the one hand-off the link makes by design;
//   - carrying one 256 KiB "state" line from the phone to the message thread;
//   - destroying an idle link (its discovery thread must notice within one wait);
//   - against a hostile peer, beside one 16.7 ms frame of the page: "phones" with the table
//     filled by 100,000 spoofed beacons, and each send while the phone reads nothing at all
//     (the message thread's wait), until the connection is given up as lost.
// Every iteration is timed on its own; the summary gives median and 99th percentile and the
// ratios link / floor.
#include "RemoteLink.h"
#include "SimPhone.h"
#include "Socket.h"
#include "link_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;

namespace
{

std::map<std::string, std::vector<double>> samples; // microseconds per iteration, by name

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void record(benchmark::State& state, const std::string& name, double us)
{
    samples[name].push_back(us);
    state.SetIterationTime(us / 1e6);
}

void summarise(benchmark::State& state, const std::string& name)
{
    state.counters["median_us"] = percentile(samples[name], 0.5);
    state.counters["p99_us"] = percentile(samples[name], 0.99);
}

// Lines reach this "message thread" stand-in at once, from the connection thread. A wait names
// the line it expects before the action that causes it, and every line is tried against it as it
// arrives: the phone sends "ctl" right after "state", so looking only at the newest line can miss
// the one that was awaited.
struct Desktop
{
    // As long as the link tests wait for their phone, so a loaded machine slows a run down
    // instead of ending it.
    static constexpr int waitMs = 10000;

    Desktop()
    {
        RemoteLink::Options o;
        o.beaconPort = -1;
        link = std::make_unique<RemoteLink>([](std::function<void()> call) { call(); }, o);
        link->lineHandler = [this](const std::string& line) {
            std::lock_guard<std::mutex> g(lock);
            ++count;
            if (watch && watch(line))
                matched = true;
            arrived.notify_all();
        };
        link->closeHandler = [this](const std::string&) {
            std::lock_guard<std::mutex> g(lock);
            closed = true;
            arrived.notify_all();
        };
    }

    // Runs act, then waits for a line for which pred holds; false when act failed, the
    // connection ended or waitMs passed.
    bool expect(const std::function<bool(const std::string&)>& pred, const std::function<bool()>& act)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            watch = pred;
            matched = false;
        }
        const bool acted = act();
        std::unique_lock<std::mutex> g(lock);
        const bool got = acted && arrived.wait_for(g, std::chrono::milliseconds(waitMs), [&] { return closed || matched; })
                         && !closed;
        watch = nullptr;
        return got;
    }

    std::unique_ptr<RemoteLink> link;
    std::mutex lock;
    std::condition_variable arrived;
    std::function<bool(const std::string&)> watch;
    bool matched = false;
    long count = 0;
    bool closed = false;
};

std::unique_ptr<SimPhone> quietPhone()
{
    SimPhone::Options o;
    o.port = 0;
    o.beaconIntervalMs = 0;
    o.meterIntervalMs = 0;
    o.code = "123456";
    auto phone = std::make_unique<SimPhone>(o);
    if (!phone->start())
        return nullptr;
    return phone;
}

bool pair(Desktop& d, SimPhone& phone)
{
    return d.expect([](const std::string& l) { return l.find("\"t\":\"state\"") != std::string::npos; }, [&] {
        d.link->connect("127.0.0.1", phone.port(),
                        R"({"t":"hello","code":"123456","id":"0123456789abcdef0123456789abcdef","name":"Bench"})", "");
        return true;
    });
}

// Two 60-byte "p" lines that differ only in their value, so every send is a change.
std::string pLine(int i)
{
    return std::string(R"({"t":"p","k":"SEND|Channel 5|Flanger","v":0.12345678901234)") + (i % 2 ? "5" : "6") + "}";
}

// ---- the floor: a plain TCP connection on loopback ----

struct PlainPair
{
    PlainPair()
    {
        listener.listen("127.0.0.1", 0);
        std::thread acceptor([this] { listener.accept(server, 5000); });
        client.connect("127.0.0.1", listener.localPort(), 5000);
        acceptor.join();
    }

    // Reads one line from `s` into `line` (bounded); the same cutting work the link does.
    static bool readLine(tolva::TcpSocket& s, std::string& pending, std::string& line)
    {
        char chunk[4096];
        for (;;)
        {
            const auto nl = pending.find('\n');
            if (nl != std::string::npos)
            {
                line.assign(pending, 0, nl);
                pending.erase(0, nl + 1);
                return true;
            }
            if (s.waitReadable(5000) != tolva::Wait::ready)
                return false;
            const long n = s.read(chunk, sizeof chunk);
            if (n == tolva::TcpSocket::wouldBlock)
                continue;
            if (n <= 0)
                return false;
            pending.append(chunk, size_t(n));
        }
    }

    tolva::TcpSocket listener, server, client;
};

// Reads lines from a socket on a thread of its own and hands each to the waiting thread, as the
// link's connection thread hands its lines to the message thread. Shut the socket down before
// it is destroyed.
struct HandOver
{
    explicit HandOver(tolva::TcpSocket& s)
        : thread([this, &s] {
              std::string pending, got;
              while (!stop && PlainPair::readLine(s, pending, got))
              {
                  std::lock_guard<std::mutex> g(lock);
                  ++count;
                  arrived.notify_all();
              }
          })
    {
    }

    ~HandOver()
    {
        stop = true;
        thread.join();
    }

    long lines()
    {
        std::lock_guard<std::mutex> g(lock);
        return count;
    }

    // False when no line beyond the first `before` arrived within 10 s.
    bool waitBeyond(long before)
    {
        std::unique_lock<std::mutex> g(lock);
        return arrived.wait_for(g, std::chrono::seconds(10), [&] { return count > before; });
    }

    std::mutex lock;
    std::condition_variable arrived;
    long count = 0;
    std::atomic<bool> stop { false };
    std::thread thread;
};

// ---- round trip of a 60-byte line ----

// The echoing side of the floor: reads a line and writes it back, like the phone minus sealing.
std::thread echoLines(PlainPair& p, const std::atomic<bool>& stop)
{
    return std::thread([&p, &stop] {
        std::string pending, line;
        while (!stop && PlainPair::readLine(p.server, pending, line))
        {
            line += '\n';
            p.server.write(line.data(), line.size());
        }
    });
}

void BM_PLineRoundTrip_Link(benchmark::State& state)
{
    auto phone = quietPhone();
    Desktop d;
    if (!phone || !pair(d, *phone))
    {
        state.SkipWithError("the simulated phone did not pair within 10 s");
        return;
    }
    int i = 0;
    for (auto _ : state)
    {
        const std::string line = pLine(i++);
        const std::string value = "\"v\":" + line.substr(line.find("\"v\":") + 4, 17);
        const auto start = Clock::now();
        const auto echo = [&](const std::string& l) {
            return l.find("\"o\"") != std::string::npos && l.find(value) != std::string::npos;
        };
        if (!d.expect(echo, [&] { return d.link->send(line); }))
        {
            state.SkipWithError("no echo");
            return;
        }
        record(state, "p_link", std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    summarise(state, "p_link");
}

void BM_PLineRoundTrip_PlainTcp(benchmark::State& state)
{
    PlainPair p;
    std::atomic<bool> stop { false };
    std::thread echo = echoLines(p, stop);
    std::string pending, back;
    int i = 0;
    for (auto _ : state)
    {
        const std::string line = pLine(i++) + "\n";
        const auto start = Clock::now();
        p.client.write(line.data(), line.size());
        if (!PlainPair::readLine(p.client, pending, back))
        {
            state.SkipWithError("no echo");
            break;
        }
        record(state, "p_plain", std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    stop = true;
    p.client.shutdown();
    p.server.shutdown();
    echo.join();
    summarise(state, "p_plain");
}

// The same echo, but read on a thread of its own that hands it over: the one hand-off the link
// makes by design (connection thread to message thread), without sealing.
void BM_PLineRoundTrip_PlainTcpHandedOver(benchmark::State& state)
{
    PlainPair p;
    std::atomic<bool> stop { false };
    std::thread echo = echoLines(p, stop);
    {
        HandOver reader(p.client);
        int i = 0;
        for (auto _ : state)
        {
            const std::string line = pLine(i++) + "\n";
            const long before = reader.lines();
            const auto start = Clock::now();
            p.client.write(line.data(), line.size());
            if (!reader.waitBeyond(before))
            {
                state.SkipWithError("no echo");
                break;
            }
            record(state, "p_plain_handed", std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        stop = true;
        p.client.shutdown();
        p.server.shutdown();
    }
    echo.join();
    summarise(state, "p_plain_handed");
}

// ---- one 256 KiB state line, phone to desktop ----

std::string bigState()
{
    std::string s = R"({"t":"state","st":{"BLOB":")";
    s += std::string(256 * 1024 - s.size() - 4, 'x');
    s += "\"}}";
    return s;
}

void BM_StateLine_Link(benchmark::State& state)
{
    auto phone = quietPhone();
    Desktop d;
    if (!phone || !pair(d, *phone))
    {
        state.SkipWithError("the simulated phone did not pair within 10 s");
        return;
    }
    const std::string line = bigState();
    for (auto _ : state)
    {
        const auto start = Clock::now();
        if (!d.expect([&](const std::string& l) { return l.size() == line.size(); },
                      [&] { phone->sendToAll(line); return true; }))
        {
            state.SkipWithError("the state did not arrive");
            return;
        }
        record(state, "state_link", std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
    summarise(state, "state_link");
}

void BM_StateLine_PlainTcp(benchmark::State& state)
{
    PlainPair p;
    const std::string line = bigState() + "\n";
    {
        HandOver reader(p.client);
        for (auto _ : state)
        {
            const long before = reader.lines();
            const auto start = Clock::now();
            p.server.write(line.data(), line.size());
            if (!reader.waitBeyond(before))
            {
                state.SkipWithError("the line did not arrive");
                break;
            }
            record(state, "state_plain", std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        p.client.shutdown();
        p.server.shutdown();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
    summarise(state, "state_plain");
}

// ---- destroying an idle link ----

void BM_DestroyIdleLink(benchmark::State& state)
{
    for (auto _ : state)
    {
        RemoteLink::Options o;
        o.beaconPort = 0;
        auto link = std::make_unique<RemoteLink>([](std::function<void()>) {}, o);
        std::this_thread::sleep_for(std::chrono::milliseconds(2)); // let the thread reach its wait
        const auto start = Clock::now();
        link.reset();
        record(state, "destroy", std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    summarise(state, "destroy");
}

// ---- a hostile peer ----

void BM_PhonesWithSpoofedTable(benchmark::State& state)
{
    RemoteLink::Options o;
    o.beaconPort = -1;
    RemoteLink link([](std::function<void()>) {}, o);
    const int64_t now = RemoteLink::wallClockMs();
    for (int i = 0; i < 100000; ++i)
        link.beaconHeardAt("10.9." + std::to_string(i / 250) + "." + std::to_string(i % 250),
                           R"({"tolva":1,"name":"HP palsu","ver":"1.0.0","uid":"0123456789abcdef"})", now);
    size_t listed = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        listed = link.phonesAt(now + 1).size();
        record(state, "phones", std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    state.counters["listed"] = double(listed);
    summarise(state, "phones");
}

void BM_SendToAPhoneThatReadsNothing(benchmark::State& state)
{
    linktest::RawPhone raw;
    linktest::PostQueue queue;
    RemoteLink::Options o;
    o.beaconPort = -1;
    RemoteLink link(queue.function(), o);
    bool lost = false;
    link.closeHandler = [&](const std::string&) { lost = true; };
    link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
    if (!raw.handshake())
    {
        state.SkipWithError("no handshake");
        return;
    }
    const std::string line = R"({"t":"set","pl":"Comp@Mic 1","n":"Ratio","v":")" + std::string(4000, 'x') + "\"}";
    long sends = 0;
    const auto began = Clock::now();
    double givenUpMs = 0;
    for (auto _ : state)
    {
        if (lost)
        {
            state.SetIterationTime(0); // the rest of the run has nothing left to time
            continue;
        }
        const auto start = Clock::now();
        link.send(line);
        record(state, "send_stalled", std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        ++sends;
        queue.runPending();
        if (lost)
            givenUpMs = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    state.counters["sends"] = double(sends);
    state.counters["given_up_after_ms"] = givenUpMs;
    summarise(state, "send_stalled");
}

} // namespace

BENCHMARK(BM_PhonesWithSpoofedTable)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendToAPhoneThatReadsNothing)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PLineRoundTrip_Link)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PLineRoundTrip_PlainTcp)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PLineRoundTrip_PlainTcpHandedOver)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateLine_Link)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StateLine_PlainTcp)->UseManualTime()->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DestroyIdleLink)->UseManualTime()->Iterations(50)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    auto line = [](const char* what, const char* link, const char* floor) {
        const double lm = percentile(samples[link], 0.5), lp = percentile(samples[link], 0.99);
        const double fm = percentile(samples[floor], 0.5), fp = percentile(samples[floor], 0.99);
        if (samples[link].empty() || samples[floor].empty())
            return;
        std::printf("%-26s link median %9.1f us  p99 %9.1f us | plain TCP median %9.1f us  p99 %9.1f us"
                    " | ratio median %5.2f  p99 %5.2f\n", what, lm, lp, fm, fp, lm / fm, lp / fp);
    };
    std::printf("\n");
    line("60-byte p line round trip", "p_link", "p_plain");
    line("  the same, floor handed on", "p_link", "p_plain_handed");
    line("256 KiB state line", "state_link", "state_plain");
    auto against = [](const char* what, const char* name) {
        if (samples[name].empty())
            return;
        const auto& v = samples[name];
        std::printf("%-26s median %9.1f us  p99 %9.1f us  max %9.1f us | one 16.7 ms frame: max / frame %6.3f\n", what,
                    percentile(v, 0.5), percentile(v, 0.99), *std::max_element(v.begin(), v.end()),
                    *std::max_element(v.begin(), v.end()) / 16667.0);
    };
    against("phones, table full", "phones");
    against("send, phone reads nothing", "send_stalled");
    if (!samples["destroy"].empty())
        std::printf("%-26s median %9.1f us  p99 %9.1f us\n", "destroying an idle link",
                    percentile(samples["destroy"], 0.5), percentile(samples["destroy"], 0.99));
    return 0;
}
