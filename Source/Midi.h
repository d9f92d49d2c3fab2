// MIDI control surfaces: the ports of every MIDI system RtMidi was built with, one input and one
// output port opened by name, and the messages between them and the page. A thin edge beside the
// phone link: it reads and checks bytes, coalesces floods and hands batches to the message
// thread; what a message means (which fader it moves) is the page's business.
//
// Threads: RtMidi calls its input callback on the MIDI system's own thread; that callback only
// parses into the inbox. The thread "tolva-midi" wakes the message thread: at most once per frame
// with a batch, and once a second to look for ports that appeared or vanished. Everything else
// (listing, opening, sending) runs on the message thread.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace midi
{
using Bytes = std::vector<uint8_t>;

// The longest message we send: a scribble-strip line of 112 characters and its frame fits.
inline constexpr size_t maxOutgoingBytes = 256;
// Notes are not coalesced (a press and its release both matter); beyond this many in one batch
// the rest of the batch's notes are dropped and counted.
inline constexpr size_t maxNotesPerBatch = 256;
// The batch rate: about one per frame of a 60 Hz display.
inline constexpr int batchGapMs = 16;
inline constexpr int pollMs = 1000;

// Cuts raw bytes into complete channel messages. Running status is followed; system real-time
// bytes, SysEx (of any length, never buffered) and the other system messages are skipped;
// data bytes with no status to belong to are refused. Everything skipped or refused is counted.
class Reader
{
public:
    template <class Take>
    void feed(const uint8_t* p, size_t n, Take&& take)
    {
        for (size_t i = 0; i < n; ++i)
            if (step(p[i]))
                take(msg);
    }
    uint64_t refused = 0;

private:
    bool step(uint8_t b);
    Bytes msg;
    uint8_t status = 0; // running status; 0 = none
    size_t need = 0;    // data bytes the current status takes
    bool inSysex = false;
};

// Data bytes a channel status takes (2 or 1); 0 for a byte that is no channel status.
size_t dataBytesOf(uint8_t status);
// One complete MIDI message of ours to send: a channel message, or SysEx F0 … F7 with 7-bit data
// and at most maxOutgoingBytes in all.
bool sendable(const Bytes& m);

// Holds what arrived since the last batch. Controller, pitch bend, pressure and program messages
// keep only their latest value per channel and number (a fader moved 1000 times between two
// frames is one move); notes keep their order, up to maxNotesPerBatch.
class Inbox
{
public:
    void put(const Bytes& m);
    struct Batch
    {
        std::vector<Bytes> messages;
        uint64_t dropped = 0;
    };
    Batch take();
    bool empty() const;

private:
    mutable std::mutex lock;
    std::map<uint32_t, std::pair<uint64_t, Bytes>> latest; // key -> (order, message)
    std::vector<std::pair<uint64_t, Bytes>> notes;
    uint64_t order = 0;
    uint64_t dropped = 0;
};
} // namespace midi

class Midi
{
public:
    using Post = std::function<void(std::function<void()> call)>;
    // event name ("midi"), payload
    using Emit = std::function<void(const std::string& event, const nlohmann::ordered_json& payload)>;

    struct Options
    {
        int batchGapMs = midi::batchGapMs;
        int pollMs = midi::pollMs;
        std::string clientName = "Tolva Remote";
    };

    Midi(Post post, Emit toPage);
    Midi(Post post, Emit toPage, Options options);
    ~Midi();
    Midi(const Midi&) = delete;
    Midi& operator=(const Midi&) = delete;

    // Native functions: "midiState", "midiOpen", "midiSend". Nothing for another name.
    std::optional<nlohmann::ordered_json> invoke(const std::string& name, const nlohmann::ordered_json& params);

    // The systems, their ports and what is open: {"ready", "api", "systems", "ins", "outs", "in", "out"}.
    nlohmann::ordered_json state() const;
    // Opens the named ports ("" = none) and keeps them: a port that vanishes is opened again
    // when it returns. False when a name is not among the ports now.
    bool open(const std::string& inName, const std::string& outName);
    // Sends one checked message on the open output; false when it is not sendable or no port is open.
    bool send(const midi::Bytes& message);

    // Message thread: looks at the systems and ports again; tells the page when anything changed.
    void poll();
    // Message thread: hands what arrived to the page as one "midi" event.
    void flush();

    // Raw bytes as a MIDI system delivers them (any thread): parsed into the inbox.
    void received(const uint8_t* bytes, size_t n);

private:
    struct System;
    void worker();
    void choose();
    void reopen();
    void closeIn();
    void closeOut();

    Post post;
    Emit toPage;
    Options options;

    std::unique_ptr<System> system; // the MIDI system in use, with its listing clients
    std::vector<std::string> systemNames; // every system the library was built with
    std::map<std::string, std::string> unavailable; // system -> why it cannot be used
    std::vector<std::string> ins, outs;
    std::string wantIn, wantOut;
    nlohmann::ordered_json lastState;

    // The input side, shared with the MIDI system's thread.
    std::mutex readerLock;
    midi::Reader reader;
    midi::Inbox inbox;

    std::shared_ptr<int> anchor = std::make_shared<int>(0); // posted calls check it still exists
    std::mutex wakeLock;
    std::condition_variable wake;
    bool stopping = false;
    bool batchPosted = false;
    std::atomic<bool> arrived{false};
    std::thread thread;
};
