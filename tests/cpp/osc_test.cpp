// The OSC server against what a control app sends and what a hostile sender may send: the
// packet check's table of cases, the flood limit, and the server over real loopback sockets with
// liblo as the other side's encoder.
#include "Osc.h"

#include <gtest/gtest.h>
#include <lo/lo.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <thread>

using osc::Fault;
using osc::json;
using Bytes = std::vector<uint8_t>;

namespace
{

// One message as liblo writes it: the form a real sender's packets take.
Bytes message(const char* address, const char* types = "", ...)
{
    lo_message m = lo_message_new();
    va_list ap;
    va_start(ap, types);
    for (const char* t = types; *t; ++t)
        switch (*t)
        {
            case 'i': lo_message_add_int32(m, va_arg(ap, int)); break;
            case 'f': lo_message_add_float(m, float(va_arg(ap, double))); break;
            case 'd': lo_message_add_double(m, va_arg(ap, double)); break;
            case 's': lo_message_add_string(m, va_arg(ap, const char*)); break;
            case 'T': lo_message_add_true(m); break;
            case 'F': lo_message_add_false(m); break;
            case 'h': lo_message_add_int64(m, va_arg(ap, long long)); break;
        }
    va_end(ap);
    size_t size = 0;
    void* data = lo_message_serialise(m, address, nullptr, &size);
    Bytes out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    std::free(data);
    lo_message_free(m);
    return out;
}

void put32(Bytes& b, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

Bytes bundle(const std::vector<Bytes>& elements)
{
    Bytes b = { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1 };
    for (const Bytes& e : elements)
    {
        put32(b, uint32_t(e.size()));
        b.insert(b.end(), e.begin(), e.end());
    }
    return b;
}

Bytes nestedBundle(int depth, const Bytes& inner)
{
    Bytes b = inner;
    for (int i = 0; i < depth; ++i)
        b = bundle({ b });
    return b;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Fault check(const Bytes& b, std::vector<osc::Command>* out = nullptr)
{
    std::vector<osc::Command> commands;
    const Fault f = osc::checkPacket(b.data(), b.size(), commands);
    if (f != Fault::none)
    {
        EXPECT_TRUE(commands.empty());
    }
    if (out)
        *out = commands;
    return f;
}

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

} // namespace

TEST(OscPacketCheck, what_a_control_app_sends_is_taken_with_its_value)
{
    const struct
    {
        Bytes packet;
        const char* kind;
        const char* strip;
        const char* item;
        std::optional<double> value;
    } cases[] = {
        { message("/tolva/strip/1/fader", "f", 0.5), "fader", "1", "", 0.5 },
        { message("/tolva/strip/Mic_1/fader/db", "d", -10.0), "faderdb", "Mic_1", "", -10 },
        { message("/tolva/strip/2/mute", "T"), "mute", "2", "", 1 },
        { message("/tolva/strip/2/mute", "f", 0.0), "mute", "2", "", 0 },
        { message("/tolva/strip/Guest_2/pan", "i", -100), "pan", "Guest_2", "", -100 },
        { message("/tolva/strip/1/send/2", "f", 1.0), "send", "1", "2", 1 },
        { message("/tolva/strip/1/send/Reverb/db", "f", 12.0), "senddb", "1", "Reverb", 12 },
        { message("/tolva/strip/1/insert/6/on", "i", 1), "insert", "1", "6", 1 },
        { message("/tolva/dock/button/16", "i", 1), "button", "", "16", 1 },
        { message("/tolva/dock/pad/1", "f", 1.0), "pad", "", "1", 1 },
        { message("/tolva/dock/padstop"), "padstop", "", "", std::nullopt },
        { message("/tolva/strip/3/fader"), "fader", "3", "", std::nullopt }, // a query
        { message("/tolva/strips"), "strips", "", "", std::nullopt },
        { message("/tolva/subscribe", "i", 9001), "subscribe", "", "", 9001 },
        { message("/tolva/subscribe"), "subscribe", "", "", std::nullopt },
    };
    for (const auto& c : cases)
    {
        std::vector<osc::Command> out;
        ASSERT_EQ(check(c.packet, &out), Fault::none) << c.kind;
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].kind, c.kind);
        EXPECT_EQ(out[0].strip, c.strip);
        EXPECT_EQ(out[0].item, c.item);
        EXPECT_EQ(out[0].value, c.value) << c.kind;
    }
}

TEST(OscPacketCheck, a_bundle_gives_its_messages_in_order_and_nested_bundles_count)
{
    std::vector<osc::Command> out;
    ASSERT_EQ(check(bundle({ message("/tolva/strip/1/mute", "i", 1), bundle({ message("/tolva/strip/2/fader", "f", 0.25) }),
                             message("/tolva/strips") }),
                    &out),
              Fault::none);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].address, "/tolva/strip/1/mute");
    EXPECT_EQ(out[1].value, 0.25);
    EXPECT_EQ(out[2].kind, "strips");
    EXPECT_EQ(check(bundle({})), Fault::none); // an empty bundle is allowed and does nothing
    EXPECT_EQ(check(nestedBundle(osc::maxBundleDepth, message("/tolva/strips"))), Fault::none);
}

TEST(OscPacketCheck, a_hostile_packet_is_dropped_whole_for_its_reason)
{
    Bytes fader = message("/tolva/strip/1/fader", "f", 0.5);
    Bytes truncated(fader.begin(), fader.end() - 4);
    Bytes cutString = text("/tolva/strip"); // no terminating zero
    Bytes badPadding = fader;
    badPadding[22] = 'x'; // "/tolva/strip/1/fader" is 20 bytes, padded with zeros to 24
    Bytes noTags = text(std::string("/tolva/strips\0\0\0", 16));
    Bytes huge = message("/tolva/strips");
    huge.resize(65536, 0);
    Bytes overrun = bundle({ message("/tolva/strips") });
    overrun[19] = 200; // the element's size points past the packet's end
    Bytes odd = fader;
    odd.push_back(0);
    Bytes extra = fader;
    extra.insert(extra.end(), { 0, 0, 0, 0 });
    Bytes control = message("/tolva/strip/1/fader", "f", 0.5);
    control[1] = 0x01;
    std::vector<Bytes> many;
    for (size_t i = 0; i <= osc::maxMessagesPerPacket; ++i)
        many.push_back(message("/tolva/strip/1/mute", "i", 1));

    const struct
    {
        const char* what;
        Bytes packet;
        Fault fault;
    } cases[] = {
        { "nothing at all", {}, Fault::empty },
        { "a size that is no multiple of four", odd, Fault::empty },
        { "a message cut inside its argument", truncated, Fault::truncated },
        { "an address without its end", cutString, Fault::truncated },
        { "padding that is not zero", badPadding, Fault::badPadding },
        { "64 KiB", huge, Fault::tooLarge },
        { "a bundle element longer than the packet", overrun, Fault::truncated },
        { "bytes the type tags do not describe", extra, Fault::badTypes },
        { "no type tag string", noTags, Fault::badTypes },
        { "a text where a number belongs", message("/tolva/strip/1/fader", "s", "loud"), Fault::badTypes },
        { "a 64-bit integer", message("/tolva/strip/1/fader", "h", 1LL), Fault::badTypes },
        { "NaN", message("/tolva/strip/1/fader", "f", notANumber), Fault::badArgument },
        { "infinity in dB", message("/tolva/strip/1/fader/db", "d", -inf), Fault::badArgument },
        { "a fader above the top", message("/tolva/strip/1/fader", "f", 1.5), Fault::badArgument },
        { "a level below -60 dB", message("/tolva/strip/1/fader/db", "f", -61.0), Fault::badArgument },
        { "a pan beyond 100", message("/tolva/strip/1/pan", "i", 101), Fault::badArgument },
        { "two values for one fader", message("/tolva/strip/1/fader", "ff", 0.1, 0.2), Fault::badArgument },
        { "three arguments", message("/tolva/strip/1/fader", "fff", 0.1, 0.2, 0.3), Fault::badArgument },
        { "a subscription to port 0", message("/tolva/subscribe", "i", 0), Fault::badArgument },
        { "a value for the strip list", message("/tolva/strips", "i", 1), Fault::badArgument },
        { "an unknown address", message("/tolva/strip/1/volume", "f", 0.5), Fault::unknownAddress },
        { "another program's address", message("/ch/01/mix/fader", "f", 0.5), Fault::unknownAddress },
        { "a wildcard pattern", message("/tolva/strip/*/mute", "i", 1), Fault::unknownAddress },
        { "a strip position 0", message("/tolva/strip/0/mute", "i", 1), Fault::unknownAddress },
        { "a seventh insert slot", message("/tolva/strip/1/insert/7/on", "i", 1), Fault::unknownAddress },
        { "a 17th dock pad", message("/tolva/dock/pad/17", "i", 1), Fault::unknownAddress },
        { "a control character in the address", control, Fault::badAddress },
        { "no leading slash", message("tolva/strips"), Fault::badAddress },
        { "bundles nested too deep", nestedBundle(osc::maxBundleDepth + 1, message("/tolva/strips")), Fault::tooDeep },
        { "too many messages in one packet", bundle(many), Fault::tooMany },
        { "a good message beside a bad one", bundle(std::vector<Bytes> { fader, message("/tolva/strip/1/fader", "f", notANumber) }), Fault::badArgument },
    };
    for (const auto& c : cases)
        EXPECT_EQ(check(c.packet), c.fault) << c.what << ": got " << osc::faultName(check(c.packet));
}

TEST(OscPacketCheck, a_deep_bundle_of_the_largest_size_is_refused_without_recursing_past_the_limit)
{
    // Each level of a bundle costs 20 bytes: a packet of the largest size can hold hundreds.
    Bytes deep = nestedBundle(400, message("/tolva/strips"));
    deep.resize(std::min(deep.size(), osc::maxPacketBytes));
    EXPECT_NE(check(deep), Fault::none);
}

TEST(OscFlood, a_sender_gets_its_burst_then_the_rate_and_others_keep_theirs)
{
    osc::FloodGate gate;
    const auto t0 = osc::FloodGate::Clock::now();
    size_t admitted = 0;
    for (int i = 0; i < 10000; ++i)
        admitted += gate.admit("127.0.0.1", t0) ? 1 : 0;
    EXPECT_EQ(admitted, size_t(osc::FloodGate::burst));
    EXPECT_TRUE(gate.admit("127.0.0.2", t0)); // another sender is not held back by the first
    EXPECT_FALSE(gate.admit("127.0.0.1", t0 + std::chrono::milliseconds(1)));
    admitted = 0;
    for (int i = 0; i < 10000; ++i)
        admitted += gate.admit("127.0.0.1", t0 + std::chrono::seconds(1)) ? 1 : 0;
    EXPECT_NEAR(double(admitted), osc::FloodGate::rate, 1);
}

TEST(OscAddresses, only_plain_dotted_addresses_and_ports_name_a_sender)
{
    EXPECT_TRUE(osc::peerOf("127.0.0.1:9000"));
    EXPECT_EQ(osc::peerOf("10.1.2.3:65535")->port, 65535);
    for (const char* bad : { "", "127.0.0.1", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:65536", "localhost:9000",
                             "127.0.0.01:9000", "127.0.0:9000", "127.0.0.1.1:9000", "256.0.0.1:9000", " 127.0.0.1:9000",
                             "127.0.0.1:09000", "127.0.0.1:9000x" })
        EXPECT_FALSE(osc::peerOf(bad)) << bad;
    EXPECT_TRUE(osc::isLoopback("127.4.5.6"));
    EXPECT_FALSE(osc::isLoopback("128.0.0.1"));
}

namespace
{

// The server with a queue for a message thread, and a liblo client on loopback.
struct Rig
{
    std::mutex lock;
    std::deque<std::function<void()>> posted;
    std::vector<std::pair<std::string, std::string>> events;
    std::map<std::string, std::string> settings;
    osc::Server server {
        [this](std::function<void()> call) {
            std::lock_guard<std::mutex> g(lock);
            posted.push_back(std::move(call));
        },
        [this](const std::string& e, const std::string& p) { events.emplace_back(e, p); },
        [this](const std::string& k) { return settings.count(k) ? settings[k] : std::string(); },
        [this](const std::string& k, const std::string& v) { settings[k] = v; },
    };

    static int freeUdpPort()
    {
        tolva::UdpSocket s;
        s.bind("127.0.0.1", 0, false);
        return s.localPort();
    }

    bool nothingPosted()
    {
        std::lock_guard<std::mutex> g(lock);
        return posted.empty();
    }

    // Runs what the server posted until `done` holds or two seconds pass.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done())
        {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> g(lock);
                if (!posted.empty())
                {
                    call = std::move(posted.front());
                    posted.pop_front();
                }
            }
            if (call)
                call();
            else if (std::chrono::steady_clock::now() > end)
                return false;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

// A client socket that sends raw packets and reads what comes back.
struct Client
{
    tolva::UdpSocket socket;
    Client() { socket.bind("127.0.0.1", 0, false); }
    int port() const { return socket.localPort(); }
    void send(int to, const Bytes& b) { socket.sendTo("127.0.0.1", to, b.data(), b.size()); }
    // The next datagram within ms, decoded by liblo: address and first value as text.
    std::optional<std::string> receive(int ms = 1000)
    {
        if (socket.waitReadable(ms) != tolva::Wait::ready)
            return std::nullopt;
        Bytes b(2048);
        std::string ip;
        const long n = socket.receive(b.data(), b.size(), ip);
        if (n <= 0)
            return std::nullopt;
        int result = 0;
        lo_message m = lo_message_deserialise(b.data(), size_t(n), &result);
        if (!m)
            return "undecodable";
        std::string out = lo_get_path(b.data(), ssize_t(n));
        const char* types = lo_message_get_types(m);
        lo_arg** argv = lo_message_get_argv(m);
        for (int i = 0; types[i]; ++i)
        {
            // liblo's arguments are four-byte aligned only: copied out by their bytes.
            int32_t n = 0;
            float f = 0;
            std::memcpy(&n, argv[i], 4);
            std::memcpy(&f, argv[i], 4);
            out += types[i] == 'i'   ? " " + std::to_string(n)
                   : types[i] == 'f' ? " " + std::to_string(f)
                   : types[i] == 's' ? std::string(" ") + reinterpret_cast<const char*>(argv[i])
                                     : " ?";
        }
        lo_message_free(m);
        return out;
    }
};

} // namespace

TEST(OscServer, is_off_until_switched_on_and_then_listens_on_loopback_only)
{
    Rig rig;
    rig.server.start();
    EXPECT_FALSE(rig.server.status()["listening"].get<bool>());
    const int port = Rig::freeUdpPort();
    json on = rig.server.oscConfig(json::array({ json { { "on", true }, { "port", port } } }));
    EXPECT_TRUE(on["ok"].get<bool>()) << on.dump();
    EXPECT_TRUE(on["listening"].get<bool>());
    EXPECT_EQ(rig.settings["oscOn"], "1");
    EXPECT_EQ(rig.settings["oscPort"], std::to_string(port));

    // The port is taken on 127.0.0.1 alone: every other local address is still free.
    tolva::UdpSocket other;
    EXPECT_TRUE(other.bind("127.0.0.2", port, false));
    other.close();

    // A second server on the same port says so.
    Rig second;
    json taken = second.server.oscConfig(json::array({ json { { "on", true }, { "port", port } } }));
    EXPECT_FALSE(taken["ok"].get<bool>());
    EXPECT_EQ(taken["why"], "Port " + std::to_string(port) + " sedang dipakai program lain");

    // Stored settings bring it back the way it was.
    Rig again;
    again.settings = rig.settings;
    rig.server.configure(osc::Config {});
    again.server.start();
    EXPECT_TRUE(again.server.status()["listening"].get<bool>());
}

TEST(OscServer, a_message_reaches_the_page_and_a_bad_packet_is_counted_not_delivered)
{
    Rig rig;
    const int port = Rig::freeUdpPort();
    rig.server.configure(osc::Config { true, port, false, {} });
    Client client;
    client.send(port, message("/tolva/strip/1/fader", "f", 1.0));
    client.send(port, message("/tolva/strip/1/fader", "f", notANumber));
    client.send(port, message("/nowhere"));
    client.send(port, message("/tolva/strip/Mic_2/mute"));
    std::string all;
    ASSERT_TRUE(rig.runUntil([&] {
        all.clear();
        for (const auto& [event, payload] : rig.events)
            all += event + payload;
        return all.find("Mic_2") != std::string::npos && rig.server.status()["dropped"] == 2;
    }));
    EXPECT_EQ(all.find("osc"), 0u);
    const json first = json::parse(rig.events[0].second);
    ASSERT_TRUE(first.is_array());
    EXPECT_EQ(first[0]["from"], "127.0.0.1:" + std::to_string(client.port()));
    EXPECT_EQ(first[0]["k"], "fader");
    EXPECT_EQ(first[0]["v"], 1.0);
    EXPECT_NE(all.find(R"("s":"Mic_2")"), std::string::npos);
    EXPECT_EQ(all.find("nowhere"), std::string::npos);
    EXPECT_EQ(rig.server.status()["dropped"], 2);
}

TEST(OscServer, a_burst_on_one_fader_reaches_the_page_as_its_newest_value)
{
    Rig rig;
    const int port = Rig::freeUdpPort();
    rig.server.configure(osc::Config { true, port, false, {} });
    Client client;
    for (int i = 0; i <= 100; ++i)
        client.send(port, message("/tolva/strip/1/fader", "f", i / 100.0));
    client.send(port, message("/tolva/dock/button/1", "i", 1));
    client.send(port, message("/tolva/dock/button/1", "i", 1));
    ASSERT_TRUE(rig.runUntil([&] { return rig.server.status()["received"] == 103; }));
    size_t faders = 0, presses = 0;
    double last = -1;
    const auto tally = [&] {
        faders = presses = 0;
        for (const auto& [event, payload] : rig.events)
            for (const json& item : json::parse(payload))
            {
                faders += item["k"] == "fader" ? 1 : 0;
                presses += item["k"] == "button" ? 1 : 0;
                if (item["k"] == "fader")
                    last = item["v"].get<double>();
            }
    };
    // A datagram is counted as it arrives, before its command is queued for the page: the last
    // ones may reach the page a moment after the count. So the batches are taken until the last
    // press has come (or two seconds pass), then until nothing more is posted.
    rig.runUntil([&] { tally(); return presses >= 2; });
    rig.runUntil([&] { return rig.nothingPosted(); });
    tally();
    EXPECT_LE(faders, 101u);
    EXPECT_EQ(last, 1.0);
    EXPECT_EQ(presses, 2u); // presses are never merged
}

TEST(OscServer, a_subscriber_hears_changes_until_its_subscription_ends_and_queries_are_answered)
{
    Rig rig;
    const int port = Rig::freeUdpPort();
    rig.server.configure(osc::Config { true, port, false, {} });
    Client listener; // where the answers go: a tool that listens on a port of its own
    Client sender;   // a tool that sends each message from a port of its own
    sender.send(port, message("/tolva/subscribe", "i", listener.port()));
    ASSERT_TRUE(rig.runUntil([&] { return rig.server.status()["subscribers"] == 1; }));
    EXPECT_EQ(listener.receive(), "/tolva/subscribe 10");
    // The page hears of a new subscriber (to send it every current value), not of a renewal.
    sender.send(port, message("/tolva/subscribe", "i", listener.port()));
    ASSERT_TRUE(rig.runUntil([&] { return listener.socket.waitReadable(0) == tolva::Wait::ready && rig.nothingPosted(); }));
    EXPECT_EQ(listener.receive(), "/tolva/subscribe 10");
    size_t told = 0;
    for (const auto& [event, payload] : rig.events)
        for (const json& item : json::parse(payload))
            told += item["k"] == "subscribe" ? 1 : 0;
    EXPECT_EQ(told, 1u);

    // The page answers a query to the sender it came from: it reaches the subscription's port.
    const std::string from = "127.0.0.1:" + std::to_string(sender.port());
    EXPECT_EQ(rig.server.send(from, "/tolva/strip/1/fader", "f", json::array({ 0.8 })), 1u);
    EXPECT_EQ(listener.receive(), "/tolva/strip/1/fader 0.800000");
    // A change goes to every subscriber, but not back to the one that made it.
    EXPECT_EQ(rig.server.send("*", "/tolva/strip/1/mute", "i", json::array({ 1 })), 1u);
    EXPECT_EQ(listener.receive(), "/tolva/strip/1/mute 1");
    EXPECT_EQ(rig.server.send("*", "/tolva/strip/1/mute", "i", json::array({ 0 }), from), 0u);

    // The bridge's form of the same, with what it refuses.
    json sent = rig.server.oscSend(json::array({ json::array({
        json { { "to", "*" }, { "a", "/tolva/strips" }, { "t", "ss" }, { "v", { "Mic_1", "Mic_2" } } },
        json { { "to", "*" }, { "a", "/elsewhere" }, { "t", "i" }, { "v", { 1 } } },
        json { { "to", "*" }, { "a", "/tolva/strips" }, { "t", "x" }, { "v", { 1 } } },
        json { { "to", "8.8.8.8:53" }, { "a", "/tolva/strips" }, { "t", "" }, { "v", json::array() } },
        json { { "a", "/tolva/strips" } },
    }) }));
    EXPECT_EQ(sent["sent"], 1);
    EXPECT_EQ(sent["refused"], 3);
    EXPECT_EQ(listener.receive(), "/tolva/strips Mic_1 Mic_2");
    EXPECT_FALSE(listener.receive(100)); // the outsider was never sent to

    sender.send(port, message("/tolva/unsubscribe"));
    ASSERT_TRUE(rig.runUntil([&] { return rig.server.status()["subscribers"] == 0; }));
    EXPECT_EQ(rig.server.send("*", "/tolva/strip/1/mute", "i", json::array({ 1 })), 0u);

    // Switched off, nothing is answered at all.
    rig.server.configure(osc::Config {});
    sender.send(port, message("/tolva/subscribe", "i", listener.port()));
    EXPECT_FALSE(listener.receive(300));
}

TEST(OscBridge, a_wrong_setting_is_refused_with_its_reason_and_nothing_changes)
{
    Rig rig;
    const struct
    {
        json params;
        const char* why;
    } cases[] = {
        { json::array(), "Pengaturan OSC tidak sah" },
        { json::array({ "on" }), "Pengaturan OSC tidak sah" },
        { json::array({ json { { "on", 1 } } }), "Pengaturan OSC tidak sah" },
        { json::array({ json { { "port", "9000" } } }), "Port harus angka 1 sampai 65535" },
        { json::array({ json { { "port", 70000 } } }), "Port harus angka 1 sampai 65535" },
        { json::array({ json { { "allow", { "phone.local" } } } }), "Alamat pengirim tidak sah (contoh: 192.168.1.20)" },
        { json::array({ json { { "allow", { "0.0.0.0" } } } }), "Alamat pengirim tidak sah (contoh: 192.168.1.20)" },
        { json::array({ json { { "allow", json::array({ 1 }) } } }), "Alamat pengirim tidak sah (contoh: 192.168.1.20)" },
        { json::array({ json { { "allow", std::vector<std::string>(33, "10.0.0.1") } } }),
          "Terlalu banyak alamat pengirim (paling banyak 32)" },
        { json::array({ json { { "colour", "red" } } }), "Pengaturan OSC tidak sah" },
    };
    for (const auto& c : cases)
    {
        const json r = rig.server.oscConfig(c.params);
        EXPECT_FALSE(r["ok"].get<bool>()) << c.params.dump();
        EXPECT_EQ(r["why"], c.why) << c.params.dump();
    }
    EXPECT_EQ(rig.server.config(), osc::Config {});
    EXPECT_TRUE(rig.settings.empty());
    EXPECT_EQ(rig.server.invoke("oscNothing", json::array()), std::nullopt);
}
