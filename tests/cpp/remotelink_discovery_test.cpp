// Discovery: what a beacon files in the phone table, and what the phone list shows.
#include "link_support.h"

#include <gtest/gtest.h>

#include <thread>

using linktest::Probe;
using json = nlohmann::ordered_json;

namespace
{

// The cases using this base time pass the clock in by hand, through beaconHeardAt and phonesAt, so
// an entry's age is exact to the millisecond and they need no sleeping.
constexpr int64_t t0 = 1700000000000;

json listedAt(RemoteLink& link, int64_t now) { return link.phonesAt(now); }

// One row of the table below. The fields after `listed` are compared only when `listed` is true,
// so refused rows fill them with empty text and 0.
struct BeaconCase
{
    const char* what;
    std::string payload;
    bool listed;
    std::string name, ver, uid;
    int port;
};

} // namespace

TEST(Discovery, a_beacon_is_filed_with_defaults_cuts_and_clamps)
{
    const std::string hundred(100, 'n');
    const std::string longVer(30, 'v');
    // Characters, not bytes, are counted: 61 two-byte letters keep 60.
    std::string wide;
    // The result is 122 bytes long and the expected name is its first 120. A cut at 60 bytes would
    // leave only 30 letters.
    for (int i = 0; i < 61; ++i)
        wide += "\xC3\xA9";
    // Rows that splice in a long value close the raw string just after the opening quote of that
    // value and add the closing quote and brace by hand. The 1e300 row matters because converting
    // a double that large to int before clamping it is undefined in C++.
    const BeaconCase cases[] = {
        { "the tag alone takes every default", R"({"tolva":1})", true, "HP", "", "", 47830 },
        { "every member read", R"({"tolva":1,"name":"Studio","ver":"1.2.3","uid":"00ff","port":5000})", true, "Studio", "1.2.3", "00ff", 5000 },
        { "tag written as the text 1", R"({"tolva":"1"})", true, "HP", "", "", 47830 },
        { "tag 2", R"({"tolva":2})", false, "", "", "", 0 },
        { "tag 0", R"({"tolva":0})", false, "", "", "", 0 },
        { "tag absent", R"({"name":"x"})", false, "", "", "", 0 },
        { "not an object", R"([1,2])", false, "", "", "", 0 },
        { "not JSON", "tolva 1", false, "", "", "", 0 },
        { "cut short", R"({"tolva":1,"name":"ab)", false, "", "", "", 0 },
        { "port 0 becomes 1", R"({"tolva":1,"port":0})", true, "HP", "", "", 1 },
        { "port -5 becomes 1", R"({"tolva":1,"port":-5})", true, "HP", "", "", 1 },
        { "port 70000 becomes 65535", R"({"tolva":1,"port":70000})", true, "HP", "", "", 65535 },
        { "huge port becomes 65535", R"({"tolva":1,"port":1e300})", true, "HP", "", "", 65535 },
        { "port as text", R"({"tolva":1,"port":"4000"})", true, "HP", "", "", 4000 },
        { "upper-case hex dropped from the phone id", R"({"tolva":1,"uid":"AB12cd"})", true, "HP", "", "12cd", 47830 },
        { "phone id cut to 32", R"({"tolva":1,"uid":"0123456789abcdef0123456789abcdef99"})", true, "HP", "", "0123456789abcdef0123456789abcdef", 47830 },
        { "name cut to 60", R"({"tolva":1,"name":")" + hundred + "\"}", true, std::string(60, 'n'), "", "", 47830 },
        { "name cut to 60 characters", R"({"tolva":1,"name":")" + wide + "\"}", true, wide.substr(0, 120), "", "", 47830 },
        { "version cut to 20", R"({"tolva":1,"ver":")" + longVer + "\"}", true, "HP", std::string(20, 'v'), "", 47830 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Every row uses the same address, so each needs its own link: an entry left by an
        // accepted row would make a later refused row look listed.
        Probe probe;
        probe.link.beaconHeardAt("10.0.0.7", c.payload, t0);
        const json list = listedAt(probe.link, t0);
        ASSERT_EQ(list.size(), c.listed ? 1u : 0u);
        if (!c.listed)
            continue;
        // The address comes from the first argument of beaconHeardAt, as no payload here carries
        // one. Whole objects are compared, so an extra member fails too.
        const json expected = { { "ip", "10.0.0.7" }, { "name", c.name }, { "port", c.port }, { "ver", c.ver }, { "uid", c.uid } };
        EXPECT_EQ(list[0], expected);
        EXPECT_EQ(list[0].dump().substr(0, 6), "{\"ip\":"); // members in the listed order
    }
}

TEST(Discovery, a_phone_is_fresh_for_less_than_four_seconds_and_returns_with_its_next_beacon)
{
    Probe probe;
    probe.link.beaconHeardAt("10.0.0.7", R"({"tolva":1})", t0);
    // The limit is exclusive: an age of 3999 ms is still listed, 4000 ms is not.
    EXPECT_EQ(listedAt(probe.link, t0 + 3999).size(), 1u);
    EXPECT_EQ(listedAt(probe.link, t0 + 4000).size(), 0u);
    probe.link.beaconHeardAt("10.0.0.7", R"({"tolva":1,"name":"again"})", t0 + 9000);
    const json list = listedAt(probe.link, t0 + 9001);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "again");
}

TEST(Discovery, phones_are_listed_by_address_text_and_the_latest_beacon_per_address_wins)
{
    Probe probe;
    probe.link.beaconHeardAt("10.0.0.2", R"({"tolva":1,"uid":"aa"})", t0);
    probe.link.beaconHeardAt("10.0.0.10", R"({"tolva":1,"uid":"bb"})", t0);
    probe.link.beaconHeardAt("10.0.0.2", R"({"tolva":1,"uid":"cc"})", t0 + 10);
    const json list = listedAt(probe.link, t0 + 20);
    ASSERT_EQ(list.size(), 2u);
    // Order is by text, not by number: after the shared "10.0.0." the character '1' sorts before
    // '2', so .10 precedes .2.
    EXPECT_EQ(list[0]["ip"], "10.0.0.10");
    EXPECT_EQ(list[1]["ip"], "10.0.0.2");
    EXPECT_EQ(list[1]["uid"], "cc");
    // A malformed beacon from a known address leaves its entry alone.
    probe.link.beaconHeardAt("10.0.0.2", "garbage", t0 + 30);
    // Both entries are still under four seconds old here, so index 1 remains 10.0.0.2.
    EXPECT_EQ(listedAt(probe.link, t0 + 40)[1]["uid"], "cc");
}

namespace
{

// Sends one datagram from `from` (any 127.x address) to the link's beacon port.
void beaconFrom(const std::string& from, int port, const std::string& payload)
{
    // Binding to `from` sets the datagram's source address, which the link files the phone under;
    // port 0 lets the system choose the source port. A failed ASSERT returns from this helper
    // only, and the calling test runs on.
    tolva::UdpSocket s;
    ASSERT_TRUE(s.bind(from, 0, false)) << from;
    ASSERT_EQ(s.sendTo("127.0.0.1", port, payload.data(), payload.size()), long(payload.size()));
}

// Polls every 5 ms until at least n phones are listed or the guard time runs out. More than n also
// counts as success, so a caller needing an exact number must check it afterwards.
bool waitListed(RemoteLink& link, size_t n)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(linktest::hangGuardMs);
    while (link.phones().size() < n && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return link.phones().size() >= n;
}

} // namespace

TEST(Discovery, beacons_from_several_senders_are_listed_under_their_sender_addresses)
{
    RemoteLink::Options o;
    // With port 0 the system picks a free port, and beaconPort() then tells which one.
    o.beaconPort = 0;
    Probe probe(o);
    const int port = probe.link.beaconPort();
    ASSERT_GT(port, 0);

    // Malformed and oversize datagrams first: they must leave no trace.
    beaconFrom("127.0.0.4", port, "{\"tolva\":1,");
    // Spaces between members are valid JSON, so only the size of this datagram can be the reason
    // it is not listed.
    const std::string pad(3000, ' ');
    beaconFrom("127.0.0.5", port, "{\"tolva\":1," + pad + "\"name\":\"too long\"}");
    // Exactly 2047 bytes still arrive whole.
    std::string fits = "{\"tolva\":1,\"name\":\"fits\"";
    // The opening is 24 bytes, so 2022 spaces and the closing brace make 2047.
    fits += std::string(2047 - fits.size() - 1, ' ') + "}";
    ASSERT_EQ(fits.size(), 2047u);
    beaconFrom("127.0.0.6", port, fits);
    // The payload never decides the address.
    beaconFrom("127.0.0.10", port, R"({"tolva":1,"name":"B","ip":"192.0.2.1","port":47900})");
    beaconFrom("127.0.0.2", port, R"({"tolva":1,"name":"A"})");

    ASSERT_TRUE(waitListed(probe.link, 3));
    const json list = probe.link.phones();
    // The two bad datagrams were sent first, so an entry wrongly made for either would show up in
    // this exact count.
    ASSERT_EQ(list.size(), 3u) << list.dump();
    EXPECT_EQ(list[0]["ip"], "127.0.0.10");
    EXPECT_EQ(list[0]["name"], "B");
    EXPECT_EQ(list[0]["port"], 47900);
    EXPECT_EQ(list[1]["ip"], "127.0.0.2");
    EXPECT_EQ(list[2]["ip"], "127.0.0.6");
    EXPECT_EQ(list[2]["name"], "fits");
}

TEST(Discovery, a_port_already_taken_leaves_the_list_empty_and_the_link_working)
{
    // The holder must outlive the link, so that the port stays taken for the whole test.
    tolva::UdpSocket holder;
    ASSERT_TRUE(holder.bind("", 0));
    RemoteLink::Options o;
    o.beaconPort = holder.localPort();
    Probe probe(o);
    EXPECT_EQ(probe.link.beaconPort(), -1);
    EXPECT_TRUE(probe.link.phones().empty());
    // Beacons can still be filed by hand; only the socket is missing.
    probe.link.beaconHeard("10.0.0.1", R"({"tolva":1})");
    EXPECT_EQ(probe.link.phones().size(), 1u);
}

TEST(Discovery, destroying_an_idle_link_stops_listening_and_frees_the_port)
{
    // How long this takes is measured in bench/; here the thread must end and let go of the port.
    RemoteLink::Options o;
    o.beaconPort = 0;
    // Held by pointer so that reset() destroys the link at a chosen moment. The port has to be
    // read before that.
    auto link = std::make_unique<RemoteLink>([](std::function<void()>) {}, o);
    const int port = link->beaconPort();
    ASSERT_GT(port, 0);
    link.reset();
    tolva::UdpSocket again;
    EXPECT_TRUE(again.bind("", port));
}

TEST(DiscoveryFixedPort, the_program_listens_on_udp_47831_by_default)
{
    {
        // Another program on this machine (a running desktop, say) may hold the port.
        tolva::UdpSocket probeBind;
        // The inner block ends this socket's lifetime before the link below binds the same port.
        if (!probeBind.bind("", RemoteLink::defaultBeaconPort))
            GTEST_SKIP() << "UDP " << RemoteLink::defaultBeaconPort << " is taken by another process";
    }
    Probe probe(RemoteLink::Options {});
    ASSERT_EQ(probe.link.beaconPort(), RemoteLink::defaultBeaconPort);
    beaconFrom("127.0.0.3", RemoteLink::defaultBeaconPort, R"({"tolva":1,"name":"default"})");
    ASSERT_TRUE(waitListed(probe.link, 1));
    EXPECT_EQ(probe.link.phones()[0]["name"], "default");
}
