// The connection and the phone table against a phone, or anything on the LAN, that means harm:
// values nested to crash a recursive copy, refusals in the phone's own words, floods, a reader
// that takes the bytes slowly or not at all, forged records, spoofed beacons. Real loopback
// sockets; the hostile behaviour is each case's fixture.
#include "link_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using linktest::Probe;
using linktest::RawPhone;
using Ending = RemoteLink::Ending;

namespace
{

std::string nested(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A link whose bounds are small, so that a test reaches them in a moment.
RemoteLink::Options tightOptions()
{
    RemoteLink::Options o = Probe::quietOptions();
    o.backlogLines = 64;
    o.backlogBytes = 64 * 1024;
    o.drainBoundMs = 400;
    o.outgoingBytes = 256 * 1024;
    return o;
}

// Writes everything, however long the desktop takes to make room (a flood never gives up).
void writeAll(tolva::TcpSocket& s, const std::string& bytes) { s.write(bytes.data(), bytes.size(), 60000); }

} // namespace

TEST(HostileJson, a_value_nested_beyond_the_limit_is_refused_before_parsing)
{
    EXPECT_TRUE(wire::shallowEnough(nested(RemoteLink::maxNesting)));
    EXPECT_FALSE(wire::shallowEnough(nested(RemoteLink::maxNesting + 1)));
    EXPECT_TRUE(wire::shallowEnough(R"({"t":")" + std::string(100000, '[') + R"("})")); // inside a text
    EXPECT_TRUE(wire::shallowEnough(R"({"t":"\"[[[[["})"));
    EXPECT_TRUE(wire::parseLine(nested(100000)).is_discarded());
    EXPECT_EQ(wire::parseLine(R"({"t":[[1]]})")["t"][0][0], 1);
}

TEST(HostileJson, a_deep_hi_or_a_deep_welcome_ends_the_connection_like_a_damaged_line)
{
    const std::string deep = R"({"t":"welcome","x":)" + nested(100000) + "}";
    const struct
    {
        const char* what;
        bool afterHandshake;
        std::string token;
        std::string reason;
    } cases[] = {
        { "a deep answer to the hi", false, "", RemoteLink::reasonOldPhone },
        { "a deep welcome when a proof was sent", true, std::string(64, 'b'), RemoteLink::reasonUnverified },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPhone raw;
        Probe probe;
        probe.link.connect("127.0.0.1", raw.port(), linktest::hello(""), c.token);
        if (c.afterHandshake)
        {
            ASSERT_TRUE(raw.handshake());
            raw.write(raw.seal(deep));
        }
        else
        {
            ASSERT_TRUE(raw.accept() && raw.readHi());
            raw.write(R"({"t":"hi","v":1,"x":)" + nested(100000) + "}\n");
        }
        ASSERT_TRUE(probe.waitReason());
        EXPECT_TRUE(probe.lines.empty());
        EXPECT_EQ(probe.reasons, std::vector<std::string> { c.reason });
    }
}

TEST(HostileEnding, only_the_desktops_own_failed_proof_check_is_named_a_failed_proof)
{
    const std::string token(64, 'b');
    const std::string phoneWords = "HP tidak terverifikasi (bukan HP yang dipasangkan)";
    const struct
    {
        const char* what;
        bool plainDenial;   // the phone's answer to the hi, in plain text
        std::string sealed; // else this sealed line comes first
        std::string reason;
        Ending ending;
    } cases[] = {
        { "a plain denial in the words of the failed proof", true, "", phoneWords, Ending::other },
        { "a sealed denial in those words", false, R"({"t":"denied","why":")" + phoneWords + R"("})", RemoteLink::reasonLost,
          Ending::other },
        { "a welcome with a wrong sproof", false, R"({"t":"welcome","sproof":"00"})", RemoteLink::reasonUnverified,
          Ending::phoneUnproven },
        { "a state before the welcome", false, R"({"t":"state"})", RemoteLink::reasonUnverified, Ending::phoneUnproven },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPhone raw;
        Probe probe;
        probe.link.connect("127.0.0.1", raw.port(), linktest::hello(""), token);
        if (c.plainDenial)
        {
            ASSERT_TRUE(raw.accept() && raw.readHi());
            raw.write(R"({"t":"denied","why":")" + phoneWords + "\"}\n");
        }
        else
        {
            ASSERT_TRUE(raw.handshake());
            raw.write(raw.seal(c.sealed));
            raw.close();
        }
        ASSERT_TRUE(probe.waitReason());
        EXPECT_EQ(probe.reasons, std::vector<std::string> { c.reason });
        EXPECT_EQ(probe.endings, std::vector<Ending> { c.ending });
    }
}

TEST(HostileEnding, a_plain_denial_gives_its_own_reason_made_safe_whatever_its_bytes)
{
    const std::string replaced = "\xEF\xBF\xBD"; // U+FFFD
    const struct
    {
        const char* what;
        std::string why;
        std::string reason;
    } cases[] = {
        { "valid UTF-8", "HP sedang sibuk \xC3\xA9", "HP sedang sibuk \xC3\xA9" },
        { "Latin-1", "p\xE9nuh", "p" + replaced + "nuh" },
        { "stray and cut sequences", "a\xFF\xFE b\xE2\x82", "a" + replaced + replaced + " b" + replaced + replaced },
        { "an encoded surrogate", "x\xED\xA0\x80y", "x" + replaced + replaced + replaced + "y" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPhone raw;
        Probe probe;
        probe.link.connect("127.0.0.1", raw.port(), linktest::hello(""), "");
        ASSERT_TRUE(raw.accept() && raw.readHi());
        raw.write("{\"t\":\"denied\",\"why\":\"" + c.why + "\"}\n");
        ASSERT_TRUE(probe.waitReason());
        EXPECT_EQ(probe.reasons, std::vector<std::string> { c.reason });
    }
}

TEST(HostileSilence, bytes_that_never_make_a_whole_record_do_not_keep_a_session_alive)
{
    RemoteLink::Options o = Probe::quietOptions();
    o.silenceMs = 300;
    const struct
    {
        const char* what;
        std::string trickle; // written every 50 ms after the welcome
    } cases[] = {
        { "an empty line", "\n" },
        { "one byte of a record never finished", "E" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPhone raw;
        Probe probe(o);
        probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
        ASSERT_TRUE(raw.handshake());
        raw.write(raw.seal(R"({"t":"welcome"})"));
        std::atomic<bool> stop { false };
        std::thread trickler([&] {
            for (int i = 0; i < 100 && !stop; ++i)
            {
                raw.write(c.trickle);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const bool ended = probe.queue.runUntil([&] { return !probe.reasons.empty(); }, 4000);
        stop = true;
        trickler.join();
        ASSERT_TRUE(ended) << "the trickle kept the session open";
        EXPECT_EQ(probe.reasons, std::vector<std::string> { RemoteLink::reasonLost });
        EXPECT_EQ(probe.lines, std::vector<std::string> { R"({"t":"welcome"})" });
    }
}

TEST(HostileTransport, after_a_forged_record_the_connection_sends_nothing_more)
{
    RawPhone raw;
    Probe probe;
    probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
    ASSERT_TRUE(raw.handshake());
    std::string forged = raw.seal(R"({"t":"welcome"})");
    forged[10] = forged[10] == 'A' ? 'B' : 'A';
    raw.write(forged);
    ASSERT_TRUE(probe.waitReason());
    EXPECT_EQ(probe.reasons, std::vector<std::string> { RemoteLink::reasonBadRecord });
    EXPECT_FALSE(probe.link.send(R"({"t":"p","k":"FADER|Mic 1","v":0.5})"));
    EXPECT_TRUE(raw.seesEndOfStream()); // and the peer is told so
}

TEST(HostileTransport, the_hello_is_always_record_zero_however_soon_the_page_sends)
{
    // The page sends flat out from before the key exchange; the phone must open the hello first.
    for (int round = 0; round < 40; ++round)
    {
        SCOPED_TRACE(round);
        RawPhone raw;
        Probe probe;
        probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
        std::atomic<bool> stop { false };
        std::atomic<int> accepted { 0 };
        std::thread page([&] {
            while (!stop)
                accepted += probe.link.send(R"({"t":"p","k":"FADER|Mic 1","v":0.5})") ? 1 : 0;
        });
        std::string hello;
        const bool opened = raw.handshake(&hello);
        std::string next;
        const bool more = raw.readSealed(next); // the record after the hello opens too
        stop = true;
        page.join();
        ASSERT_TRUE(opened);
        EXPECT_NE(hello.find("\"hello\""), std::string::npos);
        EXPECT_TRUE(more && next.find("FADER") != std::string::npos) << accepted.load();
    }
}

TEST(HostileTransport, a_flooding_phone_is_slowed_by_tcp_and_no_line_is_lost)
{
    RawPhone raw;
    Probe probe(tightOptions());
    probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
    ASSERT_TRUE(raw.handshake());
    // More than loopback TCP can buffer, so a phone that is never slowed would finish at once.
    constexpr int total = 12000;
    const std::string pad(1000, 'z');
    std::atomic<bool> sent { false };
    std::thread phone([&] {
        std::string burst;
        for (int i = 0; i < total; ++i)
        {
            burst += raw.seal(R"({"t":"m","n":)" + std::to_string(i) + R"(,"pad":")" + pad + "\"}");
            if (burst.size() > 65536)
            {
                writeAll(raw.conn, burst);
                burst.clear();
            }
        }
        writeAll(raw.conn, burst);
        sent = true;
    });

    // The message thread is busy elsewhere: what is queued for it stays bounded.
    size_t deepest = 0;
    for (int i = 0; i < 20; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        deepest = std::max(deepest, probe.queue.queued());
    }
    EXPECT_FALSE(sent.load()); // the phone is held up by TCP
    // One read's worth of short lines may be cut after the bound is reached.
    EXPECT_LE(deepest, 64u + 4096u / 40u);
    ::testing::Test::RecordProperty("deepest_queue_while_busy", int(deepest));

    // Once the message thread runs again, every line arrives once, in order (a generous guard:
    // sanitizer builds open records slowly).
    const bool all = probe.queue.runUntil([&] { return probe.lines.size() >= size_t(total) || !probe.reasons.empty(); }, 120000);
    if (!all)
        raw.conn.shutdown();
    phone.join();
    ASSERT_TRUE(all);
    ASSERT_EQ(probe.lines.size(), size_t(total));
    for (int i = 0; i < total; i += 997)
        EXPECT_EQ(probe.lines[size_t(i)], R"({"t":"m","n":)" + std::to_string(i) + R"(,"pad":")" + pad + "\"}");
    EXPECT_EQ(probe.lines.back(), R"({"t":"m","n":)" + std::to_string(total - 1) + R"(,"pad":")" + pad + "\"}");
    EXPECT_TRUE(probe.reasons.empty());
}

TEST(HostileTransport, a_phone_that_stops_reading_ends_the_connection_without_holding_the_sender)
{
    RawPhone raw;
    Probe probe(tightOptions());
    probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
    ASSERT_TRUE(raw.handshake());
    // The phone reads nothing more. The page keeps sending; each send only queues.
    const std::string line = R"({"t":"set","k":"Comp@Mic 1|Ratio","v":")" + std::string(4000, 'x') + "\"}";
    long longestMs = 0;
    int sends = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(linktest::hangGuardMs);
    while (probe.reasons.empty() && std::chrono::steady_clock::now() < deadline)
    {
        const auto t0 = std::chrono::steady_clock::now();
        probe.link.send(line);
        longestMs = std::max<long>(longestMs, long(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - t0).count()));
        ++sends;
        probe.queue.runUntil([] { return false; }, 2);
    }
    ::testing::Test::RecordProperty("longest_send_ms", int(longestMs));
    ::testing::Test::RecordProperty("sends", sends);
    EXPECT_EQ(probe.reasons, std::vector<std::string> { RemoteLink::reasonLost });
    EXPECT_FALSE(probe.link.send(line));
}

TEST(HostileTransport, a_slow_reader_within_the_bound_gets_every_line_in_order)
{
    RawPhone raw;
    RemoteLink::Options o = tightOptions();
    o.drainBoundMs = 3000;
    Probe probe(o);
    probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
    ASSERT_TRUE(raw.handshake());
    constexpr int total = 300;
    for (int i = 0; i < total; ++i)
        ASSERT_TRUE(probe.link.send(R"({"t":"p","n":)" + std::to_string(i) + R"(,"pad":")" + std::string(600, 'y') + "\"}"));
    for (int i = 0; i < total; ++i)
    {
        if (i % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        std::string plain;
        ASSERT_TRUE(raw.readSealed(plain));
        ASSERT_EQ(plain.rfind(R"({"t":"p","n":)" + std::to_string(i) + ",", 0), 0u);
    }
    probe.queue.runPending();
    EXPECT_TRUE(probe.reasons.empty());
}

TEST(HostileDiscovery, spoofed_beacons_neither_grow_the_table_past_its_bound_nor_push_out_a_beaconing_phone)
{
    Probe probe;
    RemoteLink& link = probe.link;
    const int64_t t0 = 1000000;
    link.beaconHeardAt("127.0.0.2", R"({"tolva":1,"name":"HP asli","uid":"aa"})", t0);
    // Stale spoofs from long ago, then a flood of fresh ones from 100,000 made-up senders.
    for (int i = 0; i < 1000; ++i)
        link.beaconHeardAt("10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250), R"({"tolva":1})", t0 - 60000);
    for (int i = 0; i < 100000; ++i)
    {
        link.beaconHeardAt("10.2." + std::to_string(i / 250) + "." + std::to_string(i % 250), R"({"tolva":1})", t0 + 1 + i / 1000);
        if (i % 500 == 0) // the real phone keeps beaconing
            link.beaconHeardAt("127.0.0.2", R"({"tolva":1,"name":"HP asli","uid":"aa"})", t0 + 1 + i / 1000);
    }
    const auto phones = link.phonesAt(t0 + 101);
    EXPECT_LE(phones.size(), RemoteLink::maxPhones);
    EXPECT_GT(phones.size(), RemoteLink::maxPhones / 2);
    const bool realPhoneListed = std::any_of(phones.begin(), phones.end(), [](const auto& p) { return p["ip"] == "127.0.0.2"; });
    EXPECT_TRUE(realPhoneListed);

    // A full table of stale entries gives way to a new phone.
    Probe fresh;
    for (size_t i = 0; i < RemoteLink::maxPhones; ++i)
        fresh.link.beaconHeardAt("10.3.0." + std::to_string(i), R"({"tolva":1})", t0);
    fresh.link.beaconHeardAt("127.0.0.3", R"({"tolva":1,"name":"baru"})", t0 + 10000);
    const auto after = fresh.link.phonesAt(t0 + 10001);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0]["name"], "baru");
}
