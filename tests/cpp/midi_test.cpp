// The MIDI edge: the reading of raw bytes, the coalescing of floods, the page's arguments, and
// the real thing on a JACK server of the test's own (dummy back end, private server name) with
// a controller stand-in (tolva-midipeer) on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Midi.h"

// Tests MIDI handling in three layers. The byte tests call the reader, the outgoing check and the
// inbox directly; the page tests call Midi by function name with JSON arguments, under a JACK
// server name meant to lead nowhere; the last group starts jackd and a peer program as child
// processes and passes messages through real ports. Midi gets two functions: one queues calls in
// MessageQueue, the other records events in Events. Queued calls run only inside runUntil(), on
// the test's own thread, so a test that waits for Midi must wait there.
extern char** environ;

namespace
{
using nlohmann::ordered_json;
using Bytes = midi::Bytes;
using namespace std::chrono_literals;

// A fresh reader per call, fed in one piece, so no running status or open SysEx carries over from
// one case to the next. The refused count is handed out only if asked for.
std::vector<Bytes> readAll(const Bytes& raw, uint64_t* refused = nullptr)
{
    midi::Reader reader;
    std::vector<Bytes> out;
    reader.feed(raw.data(), raw.size(), [&](const Bytes& m) { out.push_back(m); });
    if (refused)
        *refused = reader.refused;
    return out;
}

TEST(MidiBytes, RawBytesBecomeWholeMessages)
{
    struct Case
    {
        const char* what;
        Bytes raw;
        std::vector<Bytes> messages;
    };
    // In the first case the status B0 is sent once and serves three pairs of data bytes. F8 inside
    // a note is dropped without breaking the note. A SysEx ends running status, so the 3, 4 after
    // F7 belong to nothing and vanish. C0 and D0 are whole with a single data byte.
    const std::vector<Case> cases = {
        {"running status", {0xB0, 7, 100, 8, 50, 7, 101}, {{0xB0, 7, 100}, {0xB0, 8, 50}, {0xB0, 7, 101}}},
        {"a clock byte inside a message", {0x90, 60, 0xF8, 100}, {{0x90, 60, 100}}},
        {"data with no status", {7, 100, 0xB0, 1, 2}, {{0xB0, 1, 2}}},
        {"a SysEx between two messages", {0xB0, 1, 2, 0xF0, 1, 2, 3, 0xF7, 3, 4, 0xE0, 0, 64}, {{0xB0, 1, 2}, {0xE0, 0, 64}}},
        {"a SysEx cut short by a status", {0xF0, 1, 2, 0xC0, 5}, {{0xC0, 5}}},
        {"a half message then a new one", {0x90, 60, 0xB0, 7, 1}, {{0xB0, 7, 1}}},
        {"song position is no control", {0xF2, 1, 2, 0xD0, 9}, {{0xD0, 9}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readAll(c.raw), c.messages) << c.what;
}

TEST(MidiBytes, AMebibyteOfSysExIsSkippedWithoutKeepingIt)
{
    Bytes raw{0xF0};
    // resize counts the F0 already there: 1,048,576 bytes up to here, one more with the F7. 0x55
    // is below 0x80, so it is data and does not end the SysEx.
    raw.resize(1 << 20, 0x55);
    raw.push_back(0xF7);
    raw.insert(raw.end(), {0xB0, 7, 99});
    uint64_t refused = 0;
    EXPECT_EQ(readAll(raw, &refused), (std::vector<Bytes>{{0xB0, 7, 99}}));
    // The whole SysEx counts as one refusal, not one per byte.
    EXPECT_EQ(refused, 1u);
}

TEST(MidiBytes, OnlyWholeMessagesGoOut)
{
    // A pitch bend needs two data bytes and a program change one; a SysEx must run from F0 to F7
    // with data below 0x80 between. The refusals that follow each break one such rule: nothing at
    // all, a missing byte, data of 200, no status, a status inside a SysEx.
    EXPECT_TRUE(midi::sendable({0xE0, 0, 127}));
    EXPECT_TRUE(midi::sendable({0xC3, 4}));
    EXPECT_TRUE(midi::sendable({0xF0, 0, 0, 0x66, 0x14, 0x12, 0, 'M', 0xF7}));
    EXPECT_FALSE(midi::sendable({}));
    EXPECT_FALSE(midi::sendable({0xE0, 0}));
    EXPECT_FALSE(midi::sendable({0xB0, 7, 200}));
    EXPECT_FALSE(midi::sendable({7, 100}));
    EXPECT_FALSE(midi::sendable({0xF0, 0x90, 0xF7}));
    EXPECT_FALSE(midi::sendable({0xF8}));
    Bytes big{0xF0};
    // Fills up to the limit with F0 included; the F7 then makes the message one byte too long,
    // though otherwise well formed.
    big.resize(midi::maxOutgoingBytes, 1);
    big.push_back(0xF7);
    EXPECT_FALSE(midi::sendable(big));
}

TEST(MidiBytes, AFloodKeepsTheLatestValuePerControlAndEveryNote)
{
    midi::Inbox inbox;
    // 10,000 moves of one control leave a single message with the last value, 9999 % 128 = 15.
    for (int i = 0; i < 10000; ++i)
        inbox.put({0xB0, 7, static_cast<uint8_t>(i % 128)});
    // Note on and note off are both kept, though they concern the same key: losing the off would
    // leave the note sounding.
    inbox.put({0x90, 60, 100});
    inbox.put({0x80, 60, 0});
    inbox.put({0xB0, 0, 1});  // a 14-bit pair: coarse,
    inbox.put({0xB0, 32, 5}); // then fine
    const auto batch = inbox.take();
    // The control comes first, then the rest in order of arrival. Controllers 0 and 32 keep
    // separate entries, so the coarse half still precedes the fine one.
    EXPECT_EQ(batch.messages, (std::vector<Bytes>{{0xB0, 7, 9999 % 128}, {0x90, 60, 100}, {0x80, 60, 0}, {0xB0, 0, 1}, {0xB0, 32, 5}}));
    EXPECT_TRUE(inbox.empty());

    // Identical notes are not merged, so ten past the limit means ten counted as dropped.
    for (size_t i = 0; i < midi::maxNotesPerBatch + 10; ++i)
        inbox.put({0x90, 60, 1});
    const auto notes = inbox.take();
    EXPECT_EQ(notes.messages.size(), midi::maxNotesPerBatch);
    EXPECT_EQ(notes.dropped, 10u);
}

// Stands in for the message thread: posted calls wait here until the test runs them.
struct MessageQueue
{
    // Guards calls, since a call may be posted from a thread other than the one in runUntil().
    std::mutex lock;
    std::condition_variable ready;
    std::deque<std::function<void()>> calls;

    // The returned function points at this queue, so the queue must outlive the Midi that holds
    // it; the tests declare the queue first for that reason.
    Midi::Post post()
    {
        return [this](std::function<void()> call) {
            std::lock_guard<std::mutex> hold(lock);
            calls.push_back(std::move(call));
            ready.notify_one();
        };
    }
    // Runs posted calls until `done` holds or the time is up.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 15000ms)
    {
        // Fixed once, so the waits of all rounds share one limit instead of starting it anew after
        // each call.
        const auto end = std::chrono::steady_clock::now() + limit;
        // The condition is looked at again only after a posted call has run or at the deadline.
        // One fed from elsewhere, such as the peer's output, is noticed no sooner than that.
        while (!done())
        {
            std::unique_lock<std::mutex> hold(lock);
            // On timeout the condition gets a last look while the lock is still held, so it must
            // not post to this queue itself.
            if (!ready.wait_until(hold, end, [&] { return !calls.empty(); }))
                return done();
            auto call = std::move(calls.front());
            calls.pop_front();
            // The lock is released before the call runs: the call may post again, and the mutex is
            // not recursive.
            hold.unlock();
            call();
        }
        return true;
    }
};

struct Events
{
    // Has no lock, unlike the queue, so events must be emitted on the thread that runs the test.
    std::vector<ordered_json> all;
    Midi::Emit emit()
    {
        return [this](const std::string& name, const ordered_json& payload) {
            EXPECT_EQ(name, "midi");
            all.push_back(payload);
        };
    }
    // Flattens the batches: an event with t "in" carries a list of messages in m, each a list of
    // bytes. Where one batch ended is lost here; batches() counts them. Each event needs a t, as
    // looking up an absent key in a const JSON object is undefined.
    std::vector<Bytes> received() const
    {
        std::vector<Bytes> out;
        for (const auto& e : all)
            if (e["t"] == "in")
                for (const auto& m : e["m"])
                    out.push_back(m.get<Bytes>());
        return out;
    }
    size_t batches() const
    {
        size_t n = 0;
        for (const auto& e : all)
            n += e["t"] == "in";
        return n;
    }
};

TEST(MidiPage, TheNativeFunctionsRefuseWrongArguments)
{
    // Must be set before Midi is built. It names a server that should not exist, so that a JACK
    // running on the machine is not used.
    setenv("JACK_DEFAULT_SERVER", "tolva-test-nothing-here", 1);
    MessageQueue queue;
    Events events;
    Midi m(queue.post(), events.emit());
    // An unknown function gives no value at all, which is different from false, the answer of a
    // known function that refuses.
    EXPECT_EQ(m.invoke("rmSend", ordered_json::array()), std::nullopt);
    // The outer list holds the arguments, and the first argument is a list of messages. So
    // [[[176,7]]] is one control change lacking its value; the others have a byte of 300, a text,
    // no status, or a fraction.
    const std::vector<ordered_json> refused = {
        ordered_json::array(),
        ordered_json::parse("[5]"),
        ordered_json::parse("[[[176,7]]]"),
        ordered_json::parse("[[[176,7,300]]]"),
        ordered_json::parse("[[[176,7,\"1\"]]]"),
        ordered_json::parse("[[[7,100]]]"),
        ordered_json::parse("[[[176,7,1.5]]]"),
    };
    for (const auto& params : refused)
        EXPECT_EQ(m.invoke("midiSend", params), ordered_json(false)) << params.dump();
    // Well formed, but there is no output to send on.
    EXPECT_EQ(m.invoke("midiSend", ordered_json::parse("[[[176,7,1]]]")), ordered_json(false));
    EXPECT_EQ(m.invoke("midiOpen", ordered_json::parse("[5, \"x\"]")), ordered_json(false));
    EXPECT_EQ(m.invoke("midiOpen", ordered_json::parse("[\"x\"]")), ordered_json(false));
}

TEST(MidiPage, WithNoMidiSystemTheStateSaysWhy)
{
    setenv("JACK_DEFAULT_SERVER", "tolva-test-nothing-here", 1);
    MessageQueue queue;
    Events events;
    Midi m(queue.post(), events.emit());
    const ordered_json s = *m.invoke("midiState", ordered_json::array());
    // Another MIDI system may be present whatever the JACK name says; the test then has nothing to
    // show and is skipped.
    if (s["ready"] == true)
        GTEST_SKIP() << "this machine has a MIDI system of its own: " << s["api"];
    EXPECT_EQ(s["api"], "");
    // Must stop here if the list is empty, or the loop below would pass without checking anything.
    ASSERT_FALSE(s["systems"].empty());
    for (const auto& system : s["systems"])
    {
        EXPECT_EQ(system["ok"], false);
        EXPECT_NE(system["why"], "") << system["api"];
    }
    EXPECT_EQ(m.invoke("midiOpen", ordered_json::parse("[\"a:out\", \"a:in\"]")), ordered_json(false));
}

// A child process with its standard input and output as pipes.
struct Child
{
    // Above zero while a child is running; stop() puts it back to -1, so a second stop, as from
    // the destructor, does nothing.
    pid_t pid = -1;
    int in = -1, out = -1;
    std::string buffered;

    // Takes the arguments by value because spawning needs writable char pointers, which stay valid
    // as long as args does. The list must end in a null pointer.
    Child(std::vector<std::string> args)
    {
        int toChild[2], fromChild[2];
        EXPECT_EQ(pipe(toChild), 0);
        EXPECT_EQ(pipe(fromChild), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // Searches PATH, so jackd can be given by bare name. Passing environ hands on the
        // variables set by setenv, which is how the children find the test's own JACK server.
        EXPECT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops the child's ends. If it kept the writing end of the output pipe,
        // reading would never reach an end after the child exits.
        close(toChild[0]);
        close(fromChild[1]);
        in = toChild[1];
        out = fromChild[0];
        // Makes lines() return with what is there instead of waiting for more.
        fcntl(out, F_SETFL, O_NONBLOCK);
    }
    ~Child() { stop(); }
    void stop()
    {
        if (pid <= 0)
            return;
        close(in);
        kill(pid, SIGTERM);
        // Waits until the child is gone, so what it held, such as its JACK ports, is released
        // before the test goes on.
        waitpid(pid, nullptr, 0);
        close(out);
        pid = -1;
    }
    // A failed ASSERT leaves only this function; the calling test carries on.
    void say(const std::string& text) { ASSERT_EQ(write(in, (text + "\n").data(), text.size() + 1), ssize_t(text.size() + 1)); }
    // Lines printed so far.
    std::vector<std::string> lines()
    {
        char chunk[4096];
        ssize_t n;
        // Ends at 0 when the child has closed its output and at -1 when nothing is waiting. The
        // text piles up in buffered, so each call returns the lines since the start, an unfinished
        // last one included.
        while ((n = read(out, chunk, sizeof chunk)) > 0)
            buffered.append(chunk, static_cast<size_t>(n));
        std::vector<std::string> all;
        std::istringstream s(buffered);
        for (std::string l; std::getline(s, l);)
            all.push_back(l);
        return all;
    }
    bool printed(const std::string& prefix)
    {
        for (const auto& l : lines())
            if (l.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

// A JACK server of the test's own, and the peer "surface" on it.
class MidiOnJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string server = "tolva-test-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        // The two -r differ: before -d it tells the server to run without realtime scheduling,
        // after it the back end's sample rate. 64 frames at 48000 Hz make a cycle of about 1.3 ms.
        jackd = std::make_unique<Child>(std::vector<std::string>{"jackd", "-n", server, "-r", "-d", "dummy", "-r", "48000", "-p", "64"});
        midi = std::make_unique<Midi>(queue.post(), events.emit(), Midi::Options{midi::batchGapMs, 100, "Tolva Test"});
        // jackd may still be starting when Midi is built, so readiness is waited for. A failure
        // here skips the test body, but TearDown still runs and copes with a peer never made.
        ASSERT_TRUE(queue.runUntil([&] { return midi->state()["ready"] == true; })) << "no JACK server came up";
        startPeer();
    }
    void TearDown() override
    {
        // The clients go before the server they are connected to.
        peer.reset();
        midi.reset();
        jackd.reset();
    }
    void startPeer()
    {
        peer = std::make_unique<Child>(std::vector<std::string>{TOLVA_MIDIPEER_PROGRAM, "surface"});
        // Both are needed: the peer may be ready before Midi has seen its ports, and a test that
        // opened them too early would fail.
        ASSERT_TRUE(queue.runUntil([&] { return peer->printed("ready") && portsListed(); }));
    }
    bool portsListed()
    {
        const auto s = midi->state();
        return s["ins"].dump().find("surface:out") != std::string::npos &&
               s["outs"].dump().find("surface-in:in") != std::string::npos;
    }
    // A new JACK connection takes effect a cycle or more after it is made: the peer says it
    // again until the program has heard it.
    bool sayUntilHeard(const std::string& command, const Bytes& heard)
    {
        // Up to ten tries of a second each. The search covers all events recorded so far, so the
        // message must be one not heard before, or the events cleared first. A repeat may still
        // arrive after this returns.
        for (int i = 0; i < 10; ++i)
        {
            peer->say(command);
            if (queue.runUntil([&] {
                    const auto r = events.received();
                    return std::find(r.begin(), r.end(), heard) != r.end();
                }, 1000ms))
                return true;
        }
        return false;
    }
    // Matches the end of a line that starts with "in ". The length check keeps the subtraction
    // from wrapping below zero. Callers begin the hex with a space, so that a match starts at a
    // whole byte.
    bool peerGot(const std::string& hex)
    {
        for (const auto& l : peer->lines())
            if (l.rfind("in ", 0) == 0 && l.size() >= hex.size() && l.compare(l.size() - hex.size(), hex.size(), hex) == 0)
                return true;
        return false;
    }

    MessageQueue queue;
    Events events;
    std::unique_ptr<Child> jackd;
    std::unique_ptr<Midi> midi;
    std::unique_ptr<Child> peer;
};

TEST_F(MidiOnJack, AControllerTalksBothWaysThroughTheOpenPorts)
{
    ASSERT_EQ(midi->invoke("midiOpen", ordered_json::parse(R"(["surface:out","surface-in:in"])")), ordered_json(true));
    EXPECT_EQ(midi->state()["in"]["open"], true);
    ASSERT_TRUE(sayUntilHeard("send B0 07 64", {0xB0, 7, 0x64}));
    EXPECT_EQ(events.received().front(), (Bytes{0xB0, 7, 100}));

    bool heard = false;
    // The outgoing connection may also take effect late, so the pair is sent again until the peer
    // prints both: 224,0,100 shows as E0 00 64 and 144,16,127 as 90 10 7F.
    for (int i = 0; i < 10 && !heard; ++i)
    {
        EXPECT_EQ(midi->invoke("midiSend", ordered_json::parse("[[[224,0,100],[144,16,127]]]")), ordered_json(true));
        heard = queue.runUntil([&] { return peerGot(" E0 00 64") && peerGot(" 90 10 7F"); }, 500ms);
    }
    EXPECT_TRUE(heard);
}

TEST_F(MidiOnJack, APortThatVanishesAndReturnsIsNoticedAndOpenedAgain)
{
    ASSERT_EQ(midi->invoke("midiOpen", ordered_json::parse(R"(["surface:out","surface-in:in"])")), ordered_json(true));
    // Stops the peer's process, which takes its ports off the server.
    peer.reset();
    ASSERT_TRUE(queue.runUntil([&] {
        const auto st = midi->state();
        return st["ins"].empty() && st["outs"].empty();
    }));
    EXPECT_EQ(midi->state()["in"]["open"], false);
    EXPECT_EQ(midi->state()["in"]["name"], "surface:out"); // still wanted
    bool told = false;
    for (const auto& e : events.all)
        told = told || (e["t"] == "state" && e["s"]["in"]["open"] == false);
    EXPECT_TRUE(told) << "the page hears that the port went";

    startPeer();
    // No second midiOpen is made: Midi has to reopen both ports by itself from the names it kept.
    ASSERT_TRUE(queue.runUntil([&] { return midi->state()["in"]["open"] == true && midi->state()["out"]["open"] == true; }));
    EXPECT_TRUE(sayUntilHeard("send 90 3C 7F", {0x90, 0x3C, 0x7F}));
}

TEST_F(MidiOnJack, AFloodArrivesInFewBatchesEndingOnTheLastValue)
{
    // An empty name means no port in that direction; the call still succeeds with the input alone.
    ASSERT_EQ(midi->invoke("midiOpen", ordered_json::parse(R"(["surface:out",""])")), ordered_json(true));
    // Shows that the connection carries messages before the flood starts, so its beginning is not
    // lost to a late connection.
    ASSERT_TRUE(sayUntilHeard("send B0 09 01", {0xB0, 9, 1}));
    events.all.clear();
    const auto start = std::chrono::steady_clock::now();
    peer->say("flood 5000 10000 B0 07");
    // The flood ends before the marker goes; a sender that fell behind may have dropped some of
    // it, which is JACK's affair: what matters here is how it reaches the page.
    ASSERT_TRUE(sayUntilHeard("send B0 08 2A", {0xB0, 8, 0x2A}));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto r = events.received();
    const auto moves = std::count_if(r.begin(), r.end(), [](const Bytes& m) { return m[0] == 0xB0 && m[1] == 7; });
    EXPECT_GT(moves, 0);
    // Coalesced: the 5000 moves of one fader reach the page as at most one per batch, and the
    // batches come at most once per batch gap.
    EXPECT_LE(static_cast<size_t>(moves), events.batches());
    // The 3 allows for the fraction cut off by the cast and for batches at the edges of the
    // measured time. Were the gap 20 ms, a run of 2 seconds could have at most 103 batches.
    EXPECT_LE(events.batches(), static_cast<size_t>(seconds * 1000 / midi::batchGapMs) + 3);
}

TEST_F(MidiOnJack, HostileBytesAreRefusedAndTheControllerStillWorks)
{
    ASSERT_EQ(midi->invoke("midiOpen", ordered_json::parse(R"(["surface:out",""])")), ordered_json(true));
    ASSERT_TRUE(sayUntilHeard("send B0 09 01", {0xB0, 9, 1}));
    // Repeats of B0 09 01 may still arrive after this, which is why the last check accepts that
    // message as well.
    events.all.clear();
    peer->say("send F0 01 02 03"); // a SysEx left open
    peer->say("send 07 64 FF 33"); // data bytes with no status, a reset byte among them
    peer->say("sysex 1048576");    // a mebibyte of SysEx
    ASSERT_TRUE(sayUntilHeard("send B0 08 2A", {0xB0, 8, 0x2A}));
    // Nothing of the junk reached the page as a message (RtMidi drops most of it on JACK, the
    // reader the rest); the real message after it did.
    for (const Bytes& m : events.received())
        EXPECT_TRUE(m == (Bytes{0xB0, 8, 42}) || m == (Bytes{0xB0, 9, 1})) << int(m[0]) << " " << m.size();
}
} // namespace
