#include "Midi.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <rtmidi/RtMidi.h>

#if defined(TOLVA_MIDI_JACK)
#include <jack/jack.h>
#endif

using nlohmann::ordered_json;

namespace midi
{
size_t dataBytesOf(uint8_t status)
{
    switch (status & 0xF0)
    {
        case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 2;
        case 0xC0: case 0xD0: return 1;
        default: return 0;
    }
}

bool Reader::step(uint8_t b)
{
    if (b >= 0xF8)
        return false; // real-time bytes may sit anywhere, even inside another message
    if (b == 0xF0)
    {
        inSysex = true; // skipped byte by byte, so its length costs nothing
        status = 0;
        ++refused;
        return false;
    }
    if (b >= 0xF1)
    {
        // F7 ends a SysEx; the other system common messages are nothing we read. Either way a
        // running status ends here.
        inSysex = false;
        status = 0;
        return false;
    }
    if (inSysex && b < 0x80)
        return false;
    inSysex = false;
    if (b >= 0x80)
    {
        status = b;
        need = dataBytesOf(b);
        msg.assign(1, b);
        return false;
    }
    if (status == 0)
    {
        ++refused; // a data byte with nothing to belong to
        return false;
    }
    if (msg.size() >= need + 1)
        msg.assign(1, status); // running status: the status byte is left out on the wire
    msg.push_back(b);
    return msg.size() == need + 1;
}

bool sendable(const Bytes& m)
{
    if (m.empty() || m.size() > maxOutgoingBytes)
        return false;
    if (m[0] == 0xF0)
    {
        if (m.size() < 2 || m.back() != 0xF7)
            return false;
        return std::all_of(m.begin() + 1, m.end() - 1, [](uint8_t b) { return b < 0x80; });
    }
    const size_t n = dataBytesOf(m[0]);
    if (n == 0 || m.size() != n + 1)
        return false;
    return std::all_of(m.begin() + 1, m.end(), [](uint8_t b) { return b < 0x80; });
}

namespace
{
// Which messages replace each other: status (kind and channel), and for controllers and
// key pressure the number. Zero for notes, which are never replaced.
uint32_t coalesceKey(const Bytes& m)
{
    switch (m[0] & 0xF0)
    {
        case 0xB0: case 0xA0: return (uint32_t(m[0]) << 8) | m[1];
        case 0xC0: case 0xD0: case 0xE0: return uint32_t(m[0]) << 8;
        default: return 0;
    }
}
} // namespace

void Inbox::put(const Bytes& m)
{
    std::lock_guard<std::mutex> hold(lock);
    const uint32_t key = coalesceKey(m);
    if (key != 0)
    {
        latest[key] = {order++, m};
        return;
    }
    if (notes.size() >= maxNotesPerBatch)
    {
        ++dropped;
        return;
    }
    notes.emplace_back(order++, m);
}

Inbox::Batch Inbox::take()
{
    std::vector<std::pair<uint64_t, Bytes>> all;
    Batch batch;
    {
        std::lock_guard<std::mutex> hold(lock);
        all.swap(notes);
        for (auto& [key, entry] : latest)
            all.push_back(std::move(entry));
        latest.clear();
        batch.dropped = dropped;
        dropped = 0;
    }
    // In the order of each message's latest arrival, so a 14-bit pair stays coarse then fine.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    batch.messages.reserve(all.size());
    for (auto& entry : all)
        batch.messages.push_back(std::move(entry.second));
    return batch;
}

bool Inbox::empty() const
{
    std::lock_guard<std::mutex> hold(lock);
    return latest.empty() && notes.empty();
}
} // namespace midi

// ---- the MIDI system in use ----

namespace
{
// RtMidi reports through this instead of printing: the program writes no log.
void quietRtMidi(RtMidiError::Type, const std::string&, void*) {}

#if defined(TOLVA_MIDI_JACK)
void quietJack(const char*) {}

// Whether a JACK server runs, asked without starting one and without a word on the terminal.
bool jackRunning()
{
    jack_set_error_function(quietJack);
    jack_set_info_function(quietJack);
    jack_status_t status;
    jack_client_t* client = jack_client_open("tolva-probe", JackNoStartServer, &status);
    if (!client)
        return false;
    jack_client_close(client);
    return true;
}
#endif

template <class Port>
std::vector<std::string> portNames(Port& port, const std::string& own)
{
    std::vector<std::string> names;
    const unsigned n = port.getPortCount();
    for (unsigned i = 0; i < n; ++i)
    {
        std::string name = port.getPortName(i);
        // Our own ports are no controller.
        if (!name.empty() && name.rfind(own, 0) != 0)
            names.push_back(std::move(name));
    }
    return names;
}

template <class Port>
int indexOf(Port& port, const std::string& name)
{
    const unsigned n = port.getPortCount();
    for (unsigned i = 0; i < n; ++i)
        if (port.getPortName(i) == name)
            return static_cast<int>(i);
    return -1;
}

void onInput(double, std::vector<unsigned char>* message, void* user)
{
    if (message && !message->empty())
        static_cast<Midi*>(user)->received(message->data(), message->size());
}
} // namespace

struct Midi::System
{
    RtMidi::Api api;
    std::unique_ptr<RtMidiIn> listIn;   // lists the ports; opens nothing
    std::unique_ptr<RtMidiOut> listOut;
    std::unique_ptr<RtMidiIn> in;       // the open input, with its callback
    std::unique_ptr<RtMidiOut> out;
    std::string inName, outName;        // the ports they are open on
};

Midi::Midi(Post post_, Emit toPage_) : Midi(std::move(post_), std::move(toPage_), Options{}) {}

Midi::Midi(Post post_, Emit toPage_, Options options_)
    : post(std::move(post_)), toPage(std::move(toPage_)), options(std::move(options_))
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api api : apis)
        if (api != RtMidi::RTMIDI_DUMMY)
            systemNames.push_back(RtMidi::getApiName(api));
    choose();
    lastState = state();
    thread = std::thread([this] { worker(); });
}

Midi::~Midi()
{
    {
        std::lock_guard<std::mutex> hold(wakeLock);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
    // The input's callback stops before the inbox it writes to goes.
    closeIn();
    closeOut();
    system.reset();
}

// Picks the first system that works: JACK when a server runs (it is what people who run one
// route everything through), then the system's own MIDI, then anything else built in.
void Midi::choose()
{
    if (system)
        return;
    unavailable.clear();
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    std::stable_partition(apis.begin(), apis.end(), [](RtMidi::Api a) { return a == RtMidi::UNIX_JACK; });
    for (RtMidi::Api api : apis)
    {
        const std::string name = RtMidi::getApiName(api);
        if (api == RtMidi::RTMIDI_DUMMY)
            continue;
#if defined(TOLVA_MIDI_JACK)
        if (api == RtMidi::UNIX_JACK && !jackRunning())
        {
            unavailable[name] = "server JACK tidak berjalan";
            continue;
        }
#endif
#if defined(__linux__)
        // Without the sequencer device the library can only fail, loudly; ask the system instead.
        if (api == RtMidi::LINUX_ALSA && !std::filesystem::exists("/dev/snd/seq"))
        {
            unavailable[name] = "tidak ada perangkat sequencer ALSA";
            continue;
        }
#endif
        try
        {
            auto s = std::make_unique<System>();
            s->api = api;
            s->listIn = std::make_unique<RtMidiIn>(api, options.clientName + " list");
            s->listIn->setErrorCallback(quietRtMidi);
            s->listOut = std::make_unique<RtMidiOut>(api, options.clientName + " list");
            s->listOut->setErrorCallback(quietRtMidi);
            system = std::move(s);
            return;
        }
        catch (const RtMidiError& e)
        {
            unavailable[name] = e.getMessage();
        }
    }
}

ordered_json Midi::state() const
{
    ordered_json s;
    s["ready"] = system != nullptr;
    s["api"] = system ? RtMidi::getApiName(system->api) : std::string();
    ordered_json systems = ordered_json::array();
    for (const std::string& name : systemNames)
    {
        const auto why = unavailable.find(name);
        const bool inUse = system && RtMidi::getApiName(system->api) == name;
        systems.push_back({{"api", name}, {"ok", inUse}, {"why", why == unavailable.end() ? "" : why->second}});
    }
    s["systems"] = systems;
    s["ins"] = ins;
    s["outs"] = outs;
    s["in"] = {{"name", wantIn}, {"open", system && system->in && system->inName == wantIn}};
    s["out"] = {{"name", wantOut}, {"open", system && system->out && system->outName == wantOut}};
    return s;
}

void Midi::poll()
{
    choose();
    if (system)
    {
        try
        {
            ins = portNames(*system->listIn, options.clientName);
            outs = portNames(*system->listOut, options.clientName);
        }
        catch (const RtMidiError&)
        {
            ins.clear();
            outs.clear();
        }
        reopen();
    }
    ordered_json now = state();
    if (now != lastState)
    {
        lastState = now;
        toPage("midi", {{"t", "state"}, {"s", std::move(now)}});
    }
}

bool Midi::open(const std::string& inName, const std::string& outName)
{
    wantIn = inName;
    wantOut = outName;
    poll();
    const bool inOk = inName.empty() || std::find(ins.begin(), ins.end(), inName) != ins.end();
    const bool outOk = outName.empty() || std::find(outs.begin(), outs.end(), outName) != outs.end();
    return inOk && outOk;
}

// Brings the open ports in line with the wanted ones: a vanished port is closed, a port that
// is back (or newly wanted) is opened.
void Midi::reopen()
{
    const bool inThere = std::find(ins.begin(), ins.end(), wantIn) != ins.end();
    if (!inThere || (system->in && system->inName != wantIn))
        closeIn();
    if (inThere && !system->in)
    {
        try
        {
            auto in = std::make_unique<RtMidiIn>(system->api, options.clientName);
            in->setErrorCallback(quietRtMidi);
            in->ignoreTypes(true, true, true); // SysEx, clock and sensing: nothing we read
            in->setCallback(onInput, this);
            const int index = indexOf(*in, wantIn);
            if (index >= 0)
            {
                in->openPort(static_cast<unsigned>(index), "in");
                system->in = std::move(in);
                system->inName = wantIn;
            }
        }
        catch (const RtMidiError&)
        {
        }
    }
    const bool outThere = std::find(outs.begin(), outs.end(), wantOut) != outs.end();
    if (!outThere || (system->out && system->outName != wantOut))
        closeOut();
    if (outThere && !system->out)
    {
        try
        {
            auto out = std::make_unique<RtMidiOut>(system->api, options.clientName);
            out->setErrorCallback(quietRtMidi);
            const int index = indexOf(*out, wantOut);
            if (index >= 0)
            {
                out->openPort(static_cast<unsigned>(index), "out");
                system->out = std::move(out);
                system->outName = wantOut;
            }
        }
        catch (const RtMidiError&)
        {
        }
    }
}

void Midi::closeIn()
{
    if (!system || !system->in)
        return;
    try
    {
        system->in->cancelCallback();
        system->in->closePort();
    }
    catch (const RtMidiError&)
    {
    }
    system->in.reset(); // closing the client waits for its thread: no callback runs after this
    system->inName.clear();
}

void Midi::closeOut()
{
    if (!system || !system->out)
        return;
    try
    {
        system->out->closePort();
    }
    catch (const RtMidiError&)
    {
    }
    system->out.reset();
    system->outName.clear();
}

bool Midi::send(const midi::Bytes& message)
{
    if (!midi::sendable(message) || !system || !system->out)
        return false;
    try
    {
        std::vector<unsigned char> bytes(message.begin(), message.end());
        system->out->sendMessage(&bytes);
        return true;
    }
    catch (const RtMidiError&)
    {
        return false;
    }
}

void Midi::received(const uint8_t* bytes, size_t n)
{
    {
        std::lock_guard<std::mutex> hold(readerLock);
        reader.feed(bytes, n, [this](const midi::Bytes& m) { inbox.put(m); });
    }
    arrived = true;
    wake.notify_one();
}

void Midi::flush()
{
    {
        std::lock_guard<std::mutex> hold(wakeLock);
        batchPosted = false;
    }
    midi::Inbox::Batch batch = inbox.take();
    if (batch.messages.empty() && batch.dropped == 0)
        return;
    ordered_json m = ordered_json::array();
    for (const midi::Bytes& message : batch.messages)
        m.push_back(message);
    toPage("midi", {{"t", "in"}, {"m", std::move(m)}, {"dropped", batch.dropped}});
}

// "tolva-midi": wakes the message thread for a batch (at most one waiting at a time, at most one
// per batch gap) and for the port poll. Waits at most 500 ms, so it stops promptly.
void Midi::worker()
{
    using clock = std::chrono::steady_clock;
    const auto gap = std::chrono::milliseconds(options.batchGapMs);
    auto nextPoll = clock::now() + std::chrono::milliseconds(options.pollMs);
    auto lastBatch = clock::now() - gap;
    std::weak_ptr<int> alive = anchor;
    std::unique_lock<std::mutex> hold(wakeLock);
    while (!stopping)
    {
        const auto until = std::min(nextPoll, clock::now() + std::chrono::milliseconds(500));
        wake.wait_until(hold, until, [&] { return stopping || (arrived && !batchPosted); });
        if (stopping)
            break;
        if (arrived && !batchPosted)
        {
            // A flood is gathered for the rest of the gap, then goes as one batch.
            if (clock::now() < lastBatch + gap)
                wake.wait_until(hold, lastBatch + gap, [&] { return stopping; });
            arrived = false;
            batchPosted = true;
            lastBatch = clock::now();
            post([this, alive] {
                if (alive.lock())
                    flush();
            });
        }
        if (clock::now() >= nextPoll)
        {
            nextPoll = clock::now() + std::chrono::milliseconds(options.pollMs);
            post([this, alive] {
                if (alive.lock())
                    poll();
            });
        }
    }
}

namespace
{
// A port name from the page: text of a sane length, else nothing.
std::optional<std::string> nameArg(const ordered_json& params, size_t i)
{
    if (!params.is_array() || i >= params.size())
        return std::string();
    const ordered_json& v = params[i];
    if (v.is_null())
        return std::string();
    if (!v.is_string() || v.get_ref<const std::string&>().size() > 512)
        return std::nullopt;
    return v.get<std::string>();
}

// Messages from the page: an array of at most 64 arrays of whole numbers 0 … 255.
std::optional<std::vector<midi::Bytes>> messagesArg(const ordered_json& params)
{
    if (!params.is_array() || params.empty() || !params[0].is_array() || params[0].size() > 64)
        return std::nullopt;
    std::vector<midi::Bytes> all;
    for (const ordered_json& m : params[0])
    {
        if (!m.is_array() || m.empty() || m.size() > midi::maxOutgoingBytes)
            return std::nullopt;
        midi::Bytes bytes;
        for (const ordered_json& b : m)
        {
            if (!b.is_number_integer() || b.get<long long>() < 0 || b.get<long long>() > 255)
                return std::nullopt;
            bytes.push_back(static_cast<uint8_t>(b.get<int>()));
        }
        if (!midi::sendable(bytes))
            return std::nullopt;
        all.push_back(std::move(bytes));
    }
    return all;
}
} // namespace

std::optional<ordered_json> Midi::invoke(const std::string& name, const ordered_json& params)
{
    if (name == "midiState")
    {
        ordered_json s = state();
        std::lock_guard<std::mutex> hold(readerLock);
        s["refused"] = reader.refused;
        return s;
    }
    if (name == "midiOpen")
    {
        const auto in = nameArg(params, 0);
        const auto out = nameArg(params, 1);
        if (!in || !out)
            return false;
        return open(*in, *out);
    }
    if (name == "midiSend")
    {
        // All or nothing: one bad message refuses the call before anything goes out.
        const auto messages = messagesArg(params);
        if (!messages)
            return false;
        bool all = true;
        for (const midi::Bytes& m : *messages)
            all = send(m) && all;
        return all;
    }
    return std::nullopt;
}
