// The connection to a phone: pairing, the handshake answers, the sealed line transport and
// every way a connection ends. The peer is the simulated phone, or a hand-driven phone for
// answers a well-behaved phone never gives; everything runs over real loopback sockets.
#include "fault_cases.h"
#include "link_support.h"

#include "SimPhone.h"
#include "Socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using linktest::Probe;
using linktest::RawPhone;
using json = nlohmann::ordered_json;

namespace
{

const std::string clientId = "0123456789abcdef0123456789abcdef";

// No beacons and, unless asked for, no meters.
std::unique_ptr<SimPhone> startPhone(SimPhone::Options o = {}, const std::string& address = "127.0.0.1", int meterIntervalMs = 0)
{
    o.listenAddress = address;
    // Port 0 lets the system pick a free port, so a test must read the real one from phone->port()
    // and two phones never compete for the same number.
    o.port = 0;
    o.beaconIntervalMs = 0;
    o.meterIntervalMs = meterIntervalMs;
    // The one code these phones are started with. Tests that pair by code pass
    // linktest::hello("123456") to match it.
    o.code = "123456";
    auto phone = std::make_unique<SimPhone>(o);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be used
    // in a function that returns the phone. A failed start is reported with the phone's own error
    // text and the test goes on.
    EXPECT_TRUE(phone->start()) << phone->error();
    return phone;
}

// Builds options for one misbehaving phone. The drop and hush tests pass 3 as the record and
// receive exactly three lines before the fault; the default 0 is for faults that need no record.
SimPhone::Options withFault(SimPhone::Fault f, const std::string& text = "", int record = 0)
{
    SimPhone::Options o;
    o.fault = f;
    o.faultText = text;
    o.faultRecord = record;
    return o;
}

// A missing token gives an empty string, but text that is not JSON throws, so callers first wait
// until the line has arrived.
std::string tokenOf(const std::string& welcome) { return json::parse(welcome).value("token", ""); }

// Checks length and alphabet together: capitals fail as well as a missing or extra character.
bool isLowerHex(const std::string& s, size_t n)
{
    return s.size() == n && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// ordered_json keeps members in the order of the text, so comparing this list checks their order
// as well as their presence. The default nlohmann::json would sort them by name and hide a
// reordering.
std::vector<std::string> keysOf(const json& object)
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items())
        keys.push_back(k);
    return keys;
}

std::string upper(std::string s)
{
    // The cast to uint8_t is needed because std::toupper is undefined for negative values other
    // than EOF, and char may be signed.
    for (auto& c : s)
        c = char(std::toupper(uint8_t(c)));
    return s;
}

std::string b64Of(std::vector<uint8_t> bytes) { return rcrypto::b64(bytes); }

// Held as std::string so that expressions such as "close " + lost join text and comparisons with
// the reported reasons work on contents.
const std::string lost = RemoteLink::reasonLost;
const std::string unverified = RemoteLink::reasonUnverified;

} // namespace

// ---- pairing ----

TEST(Pairing, by_code_the_welcome_and_state_arrive_and_changes_travel_both_ways)
{
    auto phone = startPhone();
    Probe probe;
    probe.link.connect("127.0.0.1", phone->port(), linktest::hello("123456"), "");
    // The state follows the welcome, so waiting for it guarantees both lines. If it never comes,
    // the first close reason, if there is one, is printed with the failure.
    ASSERT_TRUE(probe.waitLineWith("\"t\":\"state\"")) << (probe.reasons.empty() ? "" : probe.reasons[0]);

    // Fatal, because the next lines index into probe.lines and would read past its end.
    ASSERT_GE(probe.lines.size(), 2u);
    const json welcome = json::parse(probe.lines[0]);
    EXPECT_EQ(welcome["t"], "welcome");
    // 64 characters is also the length at which a stored token makes the hello carry a proof, so
    // this token can be used as it is for the next connection.
    EXPECT_TRUE(isLowerHex(tokenOf(probe.lines[0]), 64));
    // The empty token above means no proof was sent, and the phone then offers none of its own.
    EXPECT_FALSE(welcome.contains("sproof"));
    EXPECT_EQ(json::parse(probe.lines[1])["t"], "state");
    // The hello carries exactly the host's four members, unchanged.
    EXPECT_EQ(phone->lastHello(), linktest::hello("123456"));

    // A change from this computer is applied and echoed with this computer's tag.
    ASSERT_TRUE(probe.link.send(R"({"t":"p","k":"FADER|Mic 1","v":0.25})"));
    EXPECT_TRUE(phone->waitFor([&] { return phone->stateValue("FADER|Mic 1") == "0.25"; }, linktest::hangGuardMs));
    ASSERT_TRUE(probe.waitLineWith(R"("k":"FADER|Mic 1")"));
    // back() is the awaited echo only because startPhone turned the meters off; with meters
    // running, another line could land behind it.
    const json echo = json::parse(probe.lines.back());
    EXPECT_EQ(echo["t"], "p");
    // The tag is handed out in the welcome, and "o" on a change is how this computer tells its own
    // echo from a change made elsewhere.
    EXPECT_EQ(echo["o"], welcome["tag"]);
    // A change made on the phone arrives without "o".
    phone->changeOnPhone("FADER|Mic 2", "0.5");
    ASSERT_TRUE(probe.waitLineWith(R"("k":"FADER|Mic 2")"));
    EXPECT_FALSE(json::parse(probe.lines.back()).contains("o"));
    EXPECT_TRUE(probe.reasons.empty());
}

TEST(Pairing, a_stored_pairing_is_proven_both_ways_without_the_code)
{
    auto phone = startPhone();
    std::string token;
    {
        // Scoped so that the first link is destroyed before the stored pairing is tried; only the
        // token outlives it.
        Probe first;
        first.link.connect("127.0.0.1", phone->port(), linktest::hello("123456"), "");
        ASSERT_TRUE(first.waitLines(1));
        token = tokenOf(first.lines[0]);
        // Fatal, because a token of any other length would send the next hello without a proof and
        // the rest would test something else.
        ASSERT_EQ(token.size(), 64u);
    }
    Probe probe;
    // The code is left empty on purpose, so the token is the only thing that can get this
    // connection accepted.
    probe.link.connect("127.0.0.1", phone->port(), linktest::hello(""), token);
    ASSERT_TRUE(probe.waitLineWith("\"t\":\"state\"")) << (probe.reasons.empty() ? "" : probe.reasons[0]);
    const json welcome = json::parse(probe.lines[0]);
    EXPECT_EQ(welcome["t"], "welcome");
    // The phone proves itself in return: sproof appears here although it was absent when pairing
    // by code.
    EXPECT_TRUE(isLowerHex(welcome.value("sproof", ""), 64));
    const json hello = json::parse(phone->lastHello());
    // The proof is appended behind the four members of the host's hello, whose order stays as it
    // was.
    EXPECT_EQ(keysOf(hello), (std::vector<std::string> { "t", "code", "id", "name", "proof" }));
    EXPECT_TRUE(isLowerHex(hello["proof"], 64));
    EXPECT_EQ(hello["code"], "");
    EXPECT_TRUE(probe.reasons.empty());
}

TEST(Pairing, the_hello_carries_a_proof_exactly_when_the_token_has_64_characters)
{
    // The cases sit on both sides of the border: 0, 63 and 65 characters give no proof, 64 gives
    // one.
    const std::string t64(64, 'a');
    const struct
    {
        std::string token;
        bool proof;
    } cases[] = { { "", false }, { t64.substr(0, 63), false }, { t64 + "a", false }, { t64, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("token of " + std::to_string(c.token.size()) + " characters");
        RawPhone raw;
        Probe probe;
        probe.link.connect("127.0.0.1", raw.port(), linktest::hello("123456"), c.token);
        std::string helloText;
        ASSERT_TRUE(raw.handshake(&helloText));
        const json hello = json::parse(helloText);
        if (!c.proof)
        {
            // Compared as text and not as parsed JSON, so even a change of spacing or member order
            // would show.
            EXPECT_EQ(helloText, linktest::hello("123456"));
            continue;
        }
        EXPECT_EQ(keysOf(hello), (std::vector<std::string> { "t", "code", "id", "name", "proof" }));
        // The expected value is worked out from the token and this connection's transcriptHash,
        // which the raw phone knows once its handshake is done. The proof therefore depends on the
        // connection and not on the token alone.
        EXPECT_EQ(hello["proof"], wire::desktopProof(c.token, raw.session.transcriptHash));
        // Both sides use the same two inputs but get different results, so a phone cannot pass the
        // check by sending the desktop's own proof back.
        EXPECT_NE(hello["proof"], wire::phoneProof(c.token, raw.session.transcriptHash));
    }
}

TEST(Pairing, the_welcome_check_lets_through_only_a_phone_that_proves_the_pairing)
{
    // 64 characters, so the hello carries a proof and the welcome check is switched on. The two
    // cases with an empty token leave it off.
    const std::string token(64, 'b');
    // "@" is a placeholder, as is "#" further down, because the right proof depends on the
    // connection and is not known while the table is built. fill() puts it in later.
    const std::string okWelcome = R"({"t":"welcome","uid":"ab","sproof":"@"})";
    const std::string state = R"({"t":"state","st":{}})";
    const std::string denied = R"({"t":"denied","why":"kode salah"})";
    // Each case lists what the phone sends, which of those lines must come out and the one reason
    // at the end. With a proof sent, the first record decides: a right welcome or a refusal is
    // delivered and ends the checking, anything else ends the connection with nothing delivered.
    const struct
    {
        const char* what;
        std::string token;
        std::vector<std::string> phoneSends; // "@" stands for the right phone proof
        std::vector<std::string> delivered;
        std::string reason;
    } cases[] = {
        { "the right proof is delivered and later welcomes are not examined again", token,
          { okWelcome, state, R"({"t":"welcome","sproof":"nonsense"})" },
          { okWelcome, state, R"({"t":"welcome","sproof":"nonsense"})" }, lost },
        { "a welcome without sproof", token, { R"({"t":"welcome","uid":"ab"})", state }, {}, unverified },
        { "the right value in capitals", token, { R"({"t":"welcome","sproof":"#"})" }, {}, unverified },
        { "a welcome that is not JSON", token, { R"(x "welcome" x)" }, {}, unverified },
        { "state before the welcome", token, { state, okWelcome }, {}, unverified },
        { "an empty record before the welcome", token, { "", okWelcome }, {}, unverified },
        { "a refusal before the welcome is delivered", token, { denied, okWelcome }, { denied, okWelcome }, lost },
        { "without a proof sent any sproof passes", "", { R"({"t":"welcome","sproof":"nonsense"})", state },
          { R"({"t":"welcome","sproof":"nonsense"})", state }, lost },
        { "without a proof sent a state may come first", "", { state }, { state }, lost },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPhone raw;
        Probe probe;
        probe.link.connect("127.0.0.1", raw.port(), linktest::hello(""), c.token);
        ASSERT_TRUE(raw.handshake());
        // Possible only after the handshake, since transcriptHash belongs to the finished session.
        const std::string sproof = wire::phoneProof(c.token, raw.session.transcriptHash);
        // Swaps "@" for the right proof and "#" for the same proof in capitals. It is applied to
        // the sent and the expected lines alike, so both carry the same value when they are
        // compared. Lines without a placeholder pass unchanged.
        auto fill = [&](std::string line) {
            if (auto at = line.find('@'); at != std::string::npos)
                line.replace(at, 1, sproof);
            if (auto hash = line.find('#'); hash != std::string::npos)
                line.replace(hash, 1, upper(sproof));
            return line;
        };
        // The records are sealed in table order, because each seal takes the next record number,
        // and then go out in one write. A rejected first record therefore has later ones right
        // behind it that must stay undelivered.
        std::string out;
        for (const auto& l : c.phoneSends)
            out += raw.seal(fill(l));
        raw.write(out);
        // Closing gives the accepted cases an end too: they finish with lost, so each case can
        // wait for a reason and then compare the complete list of lines.
        raw.close();
        ASSERT_TRUE(probe.waitReason());
        std::vector<std::string> expected;
        for (const auto& l : c.delivered)
            expected.push_back(fill(l));
        EXPECT_EQ(probe.lines, expected);
        EXPECT_EQ(probe.reasons, std::vector<std::string> { c.reason });
    }
}

TEST(Pairing, the_simulated_phone_with_a_wrong_sproof_is_not_trusted)
{
    std::string token;
    // The same phone serves both connections, so the token from the first is one it really issued
    // and only the sproof is wrong in the second.
    auto bad = startPhone(withFault(SimPhone::Fault::wrongSproof));
    {
        Probe first;
        first.link.connect("127.0.0.1", bad->port(), linktest::hello("123456"), "");
        ASSERT_TRUE(first.waitLines(1)); // by code no proof is awaited, whatever "sproof" says
        token = tokenOf(first.lines[0]);
    }
    Probe probe;
    probe.link.connect("127.0.0.1", bad->port(), linktest::hello(""), token);
    ASSERT_TRUE(probe.waitReason());
    EXPECT_EQ(probe.reasons[0], unverified);
    // rfind with position 0 is a starts-with test. It pins the opening words of the message and
    // leaves the rest free.
    EXPECT_EQ(probe.reasons[0].rfind("HP tidak terverifikasi", 0), 0u);
    // The failed welcome itself is withheld, not delivered first and complained about afterwards.
    EXPECT_TRUE(probe.lines.empty());
}

// ---- the phone's answer to the hi ----

TEST(Handshake, each_wrong_answer_to_the_hi_ends_with_its_one_reason)
{
    const std::string old = RemoteLink::reasonOldPhone;
    const std::string badKey = RemoteLink::reasonBadKey;
    // Round brackets give a count and a fill value, so k32 is 32 bytes of 7. Braces would make a
    // vector of just two bytes.
    std::vector<uint8_t> k32(32, 7), k31(31, 7), k33(33, 7), zero(32, 0), one(32, 0);
    // X25519 reads a coordinate lowest byte first, so setting the first byte makes this key the
    // number 1. Like zero it is a small-order point and leads to an all-zero shared secret.
    one[0] = 1;
    // A point of order 8 (RFC 7748 lists the small-order points; every clamped scalar maps it to 0).
    std::vector<uint8_t> order8 = { 0xe0, 0xeb, 0x7a, 0x7c, 0x3b, 0x41, 0xb8, 0xae, 0x16, 0x56, 0xe3,
        0xfa, 0xf1, 0x9f, 0xc4, 0x6a, 0xda, 0x09, 0x8d, 0xeb, 0x9c, 0x32, 0xb1, 0xfd, 0x86, 0x62,
        0x05, 0x16, 0x5f, 0x49, 0xb8, 0x00 };
    // A well-formed key that the base64 case spoils by swapping the character at index 10 for "-".
    // The length stays at 44, so only the alphabet can be the cause of the rejection.
    const std::string good = b64Of(k32);
    // The reasons fall into three groups. A refusal passes its why on as the reason, or
    // reasonDenied when why is missing or empty. An answer that is no hi with a readable 32-byte
    // key gives reasonOldPhone. A key of the right shape that is a useless point gives
    // reasonBadKey.
    const struct
    {
        const char* what;
        std::string answer;
        std::string reason;
    } cases[] = {
        { "a refusal without why", R"({"t":"denied"})", RemoteLink::reasonDenied },
        { "a refusal with why", R"({"t":"denied","why":"Remote dimatikan di HP"})", "Remote dimatikan di HP" },
        { "a refusal with an empty why", R"({"t":"denied","why":""})", RemoteLink::reasonDenied },
        { "a sealed line", "E" + good, old },
        { "not JSON", "hello phone", old },
        { "a plain welcome", R"({"t":"welcome","tag":"x"})", old },
        { "a hi without epk", R"({"t":"hi","v":1})", old },
        { "a key of 31 bytes", R"({"t":"hi","epk":")" + b64Of(k31) + "\"}", old },
        { "a key of 33 bytes", R"({"t":"hi","epk":")" + b64Of(k33) + "\"}", old },
        { "a character outside base64", R"({"t":"hi","epk":")" + good.substr(0, 10) + "-" + good.substr(11) + "\"}", old },
        { "the zero key", R"({"t":"hi","epk":")" + b64Of(zero) + "\"}", badKey },
        { "the key 1", R"({"t":"hi","epk":")" + b64Of(one) + "\"}", badKey },
        { "a point of order 8", R"({"t":"hi","epk":")" + b64Of(order8) + "\"}", badKey },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPhone raw;
        Probe probe;
        probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
        ASSERT_TRUE(raw.accept());
        ASSERT_TRUE(raw.readHi());
        raw.write(c.answer + "\n" + raw.seal("{\"t\":\"never\"}")); // nothing after a reason is read
        ASSERT_TRUE(probe.waitReason());
        // The whole list is compared, so a second reason caused by the bytes that follow would
        // fail the case.
        EXPECT_EQ(probe.reasons, std::vector<std::string> { c.reason });
        EXPECT_TRUE(probe.lines.empty());
    }
}

TEST(Handshake, the_hi_is_the_exact_fixed_text_with_a_fresh_key_per_connection)
{
    std::string first, second;
    // Each pass builds its own phone and link and stores the hi through the pointer, so the two
    // texts come from two separate connections.
    for (auto* hi : { &first, &second })
    {
        RawPhone raw;
        Probe probe;
        probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
        ASSERT_TRUE(raw.accept());
        ASSERT_TRUE(raw.readHi(hi));
    }
    const std::string prefix = "{\"t\":\"hi\",\"v\":1,\"epk\":\"";
    // 32 key bytes are ten groups of three and two bytes over: 10 * 4 + 4 = 44 base64 characters,
    // the last one "=". The 2 counts the closing quote and brace.
    ASSERT_EQ(first.size(), prefix.size() + 44 + 2);
    EXPECT_EQ(first.substr(0, prefix.size()), prefix);
    EXPECT_EQ(first.substr(first.size() - 3), "=\"}");
    // The checks above fix everything around the key, so a difference can only lie in the key
    // itself.
    EXPECT_NE(first, second);
}

TEST(Handshake, the_simulated_phone_faults_end_with_their_reasons)
{
    for (const auto& c : linktest::faultCases())
    {
        if (c.withToken)
            continue; // a proof the phone gets wrong: see the pairing tests above
        SCOPED_TRACE(c.what);
        auto phone = startPhone(withFault(c.fault, c.text, c.record));
        Probe probe;
        probe.link.connect("127.0.0.1", phone->port(), linktest::hello("123456"), "");
        ASSERT_TRUE(probe.waitReason());
        EXPECT_EQ(probe.reasons, std::vector<std::string> { c.reason });
        // Only lines that opened before the fault may have been delivered; never after the reason.
        EXPECT_EQ(probe.events.back(), "close " + c.reason);
    }
}

TEST(Handshake, a_sealed_refusal_of_the_hello_reaches_the_page)
{
    auto phone = startPhone(withFault(SimPhone::Fault::refuseHello));
    Probe probe;
    probe.link.connect("127.0.0.1", phone->port(), linktest::hello("000000"), "");
    // The handshake is complete here, so the refusal arrives as an ordinary line. The same refusal
    // sent in place of the hi would become the close reason instead.
    ASSERT_TRUE(probe.waitLines(1));
    EXPECT_EQ(json::parse(probe.lines[0])["t"], "denied");
}

// ---- the line transport ----

TEST(Transport, split_lines_many_lines_per_read_and_empty_lines_are_cut_correctly)
{
    RawPhone raw;
    Probe probe;
    probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
    ASSERT_TRUE(raw.accept());
    ASSERT_TRUE(raw.readHi());
    raw.write("\n\n"); // empty lines before the hi are skipped
    raw.write(raw.hiLine() + "\n");
    // The keys need the desktop's hi, which is why readHi() comes first. Nothing can be sealed
    // before this call.
    raw.derive();
    std::string helloText;
    ASSERT_TRUE(raw.readSealed(helloText));

    // One record a byte at a time.
    for (char c : raw.seal(R"({"t":"welcome","n":0})"))
        raw.write(std::string(1, c));
    // Three records and stray empty lines in one write; an empty record takes a number but
    // delivers nothing, so the next must carry the following number.
    std::string burst = raw.seal(R"({"t":"a","n":1})") + "\n\n";
    burst += raw.seal(R"({"t":"b","n":2})");
    // The welcome took the phone's first number, a the second, b the third and this empty record
    // the fourth, so c opens only as the fifth. Five records give four delivered lines.
    burst += raw.seal("") + "\n";
    burst += raw.seal(R"({"t":"c","n":3})");
    raw.write(burst);
    // The close follows straight after the burst, so this also checks that lines already received
    // are handed over before the loss is reported.
    raw.close();
    ASSERT_TRUE(probe.waitReason());
    EXPECT_EQ(probe.lines, (std::vector<std::string> { R"({"t":"welcome","n":0})", R"({"t":"a","n":1})",
                                                       R"({"t":"b","n":2})", R"({"t":"c","n":3})" }));
    EXPECT_EQ(probe.events.back(), "close " + lost); // the reason comes last
    EXPECT_EQ(probe.reasons.size(), 1u);
}

TEST(Transport, the_phone_hi_and_its_first_sealed_lines_in_one_read_are_all_handled)
{
    RawPhone raw;
    Probe probe;
    probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
    ASSERT_TRUE(raw.accept());
    ASSERT_TRUE(raw.readHi());
    raw.derive(); // the phone knows its keys before it writes its hi
    std::string burst = raw.hiLine() + "\n";
    burst += raw.seal(R"({"t":"welcome"})");
    burst += raw.seal(R"({"t":"state"})");
    raw.write(burst);
    ASSERT_TRUE(probe.waitLines(2));
    EXPECT_EQ(probe.lines, (std::vector<std::string> { R"({"t":"welcome"})", R"({"t":"state"})" }));
    std::string helloText;
    // The desktop still owes its hello although the phone has already spoken, and it must arrive
    // unchanged.
    ASSERT_TRUE(raw.readSealed(helloText));
    EXPECT_EQ(helloText, linktest::hello());

    // The simulated phone's eager mode does the same unasked.
    auto phone = startPhone(withFault(SimPhone::Fault::eager));
    Probe eager;
    eager.link.connect("127.0.0.1", phone->port(), linktest::hello("123456"), "");
    ASSERT_TRUE(eager.waitLineWith("\"t\":\"state\""));
    EXPECT_TRUE(eager.reasons.empty());
}

TEST(Transport, send_writes_nothing_before_the_session_and_one_sealed_record_after)
{
    Probe idle;
    // With no connection, send answers false at once and does not queue the line for later.
    EXPECT_FALSE(idle.link.send(R"({"t":"p"})")); // no connection at all

    RawPhone raw;
    Probe probe;
    probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
    ASSERT_TRUE(raw.accept());
    ASSERT_TRUE(raw.readHi());
    // The desktop's hi is out but the phone's has not come, so there are no keys yet. The line
    // must be refused, not written in the clear or kept back.
    EXPECT_FALSE(probe.link.send(R"({"t":"early"})"));
    raw.write(raw.hiLine() + "\n");
    raw.derive();
    std::string helloText;
    ASSERT_TRUE(raw.readSealed(helloText)); // record 0: nothing was written before it
    ASSERT_TRUE(probe.link.send(R"({"t":"p","k":"MUTE|Mic 1","v":1})"));
    std::string record, plain;
    // The raw line is read and opened by hand, because readSealed would hand back only the text
    // and the record's form and length could not be checked.
    ASSERT_TRUE(raw.readLine(record));
    EXPECT_EQ(record[0], 'E');
    // The expected length follows from the plain text's length alone, so one send yields one
    // record and nothing extra.
    EXPECT_EQ(record.size(), rcrypto::recordTextLength(std::string(R"({"t":"p","k":"MUTE|Mic 1","v":1})").size()));
    ASSERT_TRUE(raw.session.open(record, plain));
    EXPECT_EQ(plain, R"({"t":"p","k":"MUTE|Mic 1","v":1})");
}

TEST(Transport, lines_sent_while_the_phone_is_talking_all_arrive_in_order)
{
    SimPhone::Options chatty;
    auto phone = startPhone(chatty);
    Probe probe;
    probe.link.connect("127.0.0.1", phone->port(), linktest::hello("123456"), "");
    ASSERT_TRUE(probe.waitLineWith("\"t\":\"state\""));
    constexpr int count = 200;
    // The phone changes things of its own from another thread meanwhile.
    std::thread phoneSide([&] {
        // The lambda works on this test's phone by reference, which holds because the thread is
        // joined before the phone goes away.
        for (int i = 0; i < count; ++i)
            phone->changeOnPhone("FADER|Mic 2", std::to_string(i % 10) + ".5");
    });
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(probe.link.send(R"({"t":"p","k":"PAN|Mic 1","v":)" + std::to_string(i) + "}"));
    phoneSide.join();
    ASSERT_TRUE(phone->waitFor([&] { return phone->received().size() >= size_t(count); }, linktest::hangGuardMs));
    const auto got = phone->received();
    // Waiting for at least 200 and then asking for exactly 200 catches duplicates as well as
    // losses.
    ASSERT_EQ(got.size(), size_t(count));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(json::parse(got[size_t(i)])["v"], i);
    // Every echo and every change of the phone's own reaches the desktop, the echoes in order.
    int echoes = 0, own = 0;
    // The condition is tried again as lines come in, so the two counters live outside it and each
    // line is examined once. echoes + own is the number already examined and 3 skips the welcome,
    // state and dock: after 5 echoes and 2 own changes the next index is 10.
    ASSERT_TRUE(probe.queue.runUntil([&] {
        for (; size_t(echoes + own) + 3 < probe.lines.size();)
        {
            const json l = json::parse(probe.lines[size_t(echoes + own) + 3]);
            // Only echoes carry "o". The n-th one must hold n, counting from 0, however many
            // changes of the phone's own lie between them.
            if (l.contains("o"))
                EXPECT_EQ(l["v"], echoes++);
            else
                ++own;
        }
        // Done at 200 of each, that is 403 lines with the first three.
        return echoes == count && own == count;
    }));
    EXPECT_TRUE(probe.reasons.empty());
}

TEST(Transport, a_record_that_does_not_open_ends_the_connection_and_nothing_after_it_is_delivered)
{
    const struct
    {
        const char* what;
        // A function and not ready-made text, because the records must be sealed with the keys and
        // the numbering of the connection that receives them.
        std::function<std::string(RawPhone&)> bytes;
    } cases[] = {
        { "one character changed", [](RawPhone& r) {
              std::string rec = r.seal(R"({"t":"welcome"})");
              // Choosing between A and B makes sure the character really changes, whatever it was,
              // and stays a letter. The intact record sent after it must not be delivered either.
              rec[10] = rec[10] == 'A' ? 'B' : 'A';
              return rec + r.seal(R"({"t":"state"})");
          } },
        { "a record replayed", [](RawPhone& r) {
              // Sealed once and sent twice. The first copy opens and is delivered; by the second
              // the receiver expects the next number, so the same bytes no longer open.
              const std::string rec = r.seal(R"({"t":"welcome"})");
              return rec + rec;
          } },
        { "a record skipped", [](RawPhone& r) {
              // The result is thrown away but the number is used up, so the welcome is numbered
              // one ahead of what the desktop expects.
              r.seal(R"({"t":"lost"})");
              return r.seal(R"({"t":"welcome"})");
          } },
        { "the E missing", [](RawPhone& r) { return r.seal(R"({"t":"welcome"})").substr(1); } },
        { "a carriage return before the newline", [](RawPhone& r) {
              std::string rec = r.seal(R"({"t":"welcome"})");
              // The record ends in a newline, so size() - 1 is the place just before it. The
              // carriage return becomes part of the line and is not stripped as a line ending.
              rec.insert(rec.size() - 1, "\r");
              return rec;
          } },
        { "a plain line after the handshake", [](RawPhone&) { return std::string(R"({"t":"welcome"})") + "\n"; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RawPhone raw;
        Probe probe;
        probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
        ASSERT_TRUE(raw.handshake());
        const std::string bytes = c.bytes(raw);
        raw.write(bytes);
        ASSERT_TRUE(probe.waitReason());
        // Turned into std::string because comparing two const char pointers would compare
        // addresses. This is the one case whose first record is good.
        const bool firstOpens = std::string(c.what) == "a record replayed";
        EXPECT_EQ(probe.lines.size(), firstOpens ? 1u : 0u);
        EXPECT_EQ(probe.reasons, std::vector<std::string> { RemoteLink::reasonBadRecord });
    }
}

TEST(Transport, a_line_within_a_mebibyte_arrives_whole_and_an_endless_one_is_cut_off)
{
    RawPhone raw;
    Probe probe;
    probe.link.connect("127.0.0.1", raw.port(), linktest::hello(), "");
    ASSERT_TRUE(raw.handshake());
    // A large state: its record is just under the limit.
    const std::string big = R"({"t":"state","blob":")" + std::string(700 * 1024, 'x') + "\"}";
    // The limit counts the sealed text, which is longer than the plain text, so the plain size
    // alone says too little. Above the limit the record would be cut off and this part would test
    // the wrong thing.
    ASSERT_LT(rcrypto::recordTextLength(big.size()), RemoteLink::maxPendingBytes);
    raw.write(raw.seal(big));
    ASSERT_TRUE(probe.waitLines(1));
    EXPECT_EQ(probe.lines[0], big);
    // Then three mebibytes without a newline: dropped as they come; the tail ends the connection.
    raw.write(std::string(3 * 1024 * 1024, 'A') + "\n");
    ASSERT_TRUE(probe.waitReason());
    EXPECT_EQ(probe.reasons[0], RemoteLink::reasonBadRecord);
    EXPECT_EQ(probe.lines.size(), 1u);
}

TEST(Transport, the_buffer_keeps_exactly_one_mebibyte_without_a_newline_and_drops_one_byte_more)
{
    for (bool oneMore : { false, true })
    {
        SCOPED_TRACE(oneMore ? "one byte more" : "exactly the limit");
        std::vector<std::string> lines, reasons;
        std::vector<uint8_t> secret(32, 3);
        // The Feeder is driven directly, without a socket, so the test decides exactly how many
        // bytes arrive in each piece. On a real connection the system may join or split them.
        RemoteLink::Feeder feeder(secret, linktest::hello(), "",
            [&](const std::string& l) { lines.push_back(l); }, [&](const std::string& r) { reasons.push_back(r); });
        const std::string chunk(4096, 'x');
        // 4096 divides a mebibyte evenly, so 256 pieces end exactly on the limit. feed answers
        // true as long as the connection goes on.
        for (size_t sent = 0; sent < RemoteLink::maxPendingBytes; sent += chunk.size())
            ASSERT_TRUE(feeder.feed(chunk.data(), chunk.size()));
        EXPECT_EQ(feeder.pendingBytes(), RemoteLink::maxPendingBytes);
        if (oneMore)
        {
            ASSERT_TRUE(feeder.feed("x", 1));
            // The byte that crosses the limit is dropped together with all that was held, so
            // nothing is left, not even that byte.
            EXPECT_EQ(feeder.pendingBytes(), 0u);
            // The rest of that line is then a line of its own, which is no hi.
            EXPECT_FALSE(feeder.feed("xx\n", 3));
        }
        else
        {
            EXPECT_FALSE(feeder.feed("\n", 1)); // the whole megabyte is one (wrong) line
        }
        // Both runs end with the same single reason, so pendingBytes above is what tells a kept
        // line from a dropped one.
        EXPECT_EQ(reasons, std::vector<std::string> { RemoteLink::reasonOldPhone });
        EXPECT_TRUE(lines.empty());
    }
}

// ---- how a connection ends ----

TEST(Ending, the_phone_closing_an_idle_session_reports_the_lost_connection)
{
    auto phone = startPhone(withFault(SimPhone::Fault::drop, "", 3));
    Probe probe;
    probe.link.connect("127.0.0.1", phone->port(), linktest::hello("123456"), "");
    ASSERT_TRUE(probe.waitReason());
    EXPECT_EQ(probe.reasons, std::vector<std::string> { lost });
    // The three records sent before the drop are delivered although the connection is already
    // ending.
    EXPECT_EQ(probe.lines.size(), 3u); // welcome, state, dock
    EXPECT_EQ(probe.events.back(), "close " + lost);
}

TEST(Ending, nothing_listening_is_reported_with_the_address_after_four_attempts)
{
    // Atomic, so that the observer may run on a thread other than the one that reads the count.
    std::atomic<int> attempts { 0 };
    RemoteLink::Options o = Probe::quietOptions();
    o.attemptObserver = [&](int n) { attempts = n; };
    Probe probe(o);
    const int port = linktest::closedPort();
    probe.link.connect("127.0.0.1", port, linktest::hello(), "");
    ASSERT_TRUE(probe.waitReason());
    // Read after the reason has come, when no attempt follows any more. The observer stores the
    // latest number, so 4 means the fourth was the last.
    EXPECT_EQ(attempts.load(), 4);
    // The closing hint names the system the program runs on.
#if defined(_WIN32)
    const std::string hint = "Windows: Windows Defender Firewall harus mengizinkan Tolva Remote di jaringan Private.";
#elif defined(__APPLE__)
    const std::string hint = "Mac: System Settings > Privacy & Security > Local Network > Tolva Remote harus ON.";
#else
    const std::string hint = "Linux: firewall komputer harus mengizinkan UDP 47831 masuk dan TCP 47830 keluar.";
#endif
    // The port differs from run to run, so the expected text is put together here and then
    // compared as a whole.
    EXPECT_EQ(probe.reasons, std::vector<std::string> {
        "HP tidak menjawab di 127.0.0.1:" + std::to_string(port)
        + ". Nyalakan layar HP, buka Tolva, cek \"Izinkan remote\" dan Wi-Fi yang sama. " + hint });
}

TEST(Ending, an_empty_address_reaches_nothing_not_even_this_computer)
{
    RawPhone local; // listening on 127.0.0.1, where a wildcard connect would land
    RemoteLink::Options o = Probe::quietOptions();
    // Keeps the pauses between attempts short, as this test is about where they go and not about
    // their timing.
    o.attemptPauseMs = 1;
    Probe probe(o);
    probe.link.connect("", local.port(), linktest::hello(), "");
    ASSERT_TRUE(probe.waitReason());
    // With an empty address the colon follows "di " directly. Only the start is compared, since
    // the closing hint differs between systems.
    EXPECT_EQ(probe.reasons[0].rfind("HP tidak menjawab di :" + std::to_string(local.port()) + ". Nyalakan", 0), 0u);
}

TEST(Ending, disconnect_or_a_new_connect_during_the_attempts_ends_them_without_a_reason)
{
    for (bool reconnect : { false, true })
    {
        SCOPED_TRACE(reconnect ? "a new connect" : "disconnect");
        // These are declared before the Probe because locals are destroyed in reverse order: what
        // the observer refers to must outlive the link that calls it.
        std::mutex m;
        std::condition_variable cv;
        int attempts = 0;
        RemoteLink::Options o = Probe::quietOptions();
        o.attemptObserver = [&](int n) {
            std::lock_guard<std::mutex> g(m);
            // The highest number seen is kept, so a later connect that counts from 1 again cannot
            // lower it.
            attempts = std::max(attempts, n);
            cv.notify_all();
        };
        Probe probe(o);
        probe.link.connect("127.0.0.1", linktest::closedPort(), linktest::hello(), "");
        {
            std::unique_lock<std::mutex> g(m);
            // By the second attempt the first has failed, so the link is certainly in the middle
            // of its attempts when it is interrupted.
            ASSERT_TRUE(cv.wait_for(g, std::chrono::milliseconds(linktest::hangGuardMs), [&] { return attempts >= 2; }));
        }
        std::unique_ptr<SimPhone> phone;
        if (reconnect)
        {
            phone = startPhone();
            probe.link.connect("127.0.0.1", phone->port(), linktest::hello("123456"), "");
            ASSERT_TRUE(probe.waitLines(1));
            EXPECT_EQ(json::parse(probe.lines[0])["t"], "welcome");
        }
        probe.link.disconnect();
        // Runs whatever is still queued. Without this a wrongly posted reason would stay in the
        // queue and the check below would pass unnoticed.
        probe.queue.runPending();
        EXPECT_TRUE(probe.reasons.empty()) << probe.reasons[0];
    }
}

TEST(Ending, disconnect_and_a_new_connect_during_a_session_end_it_without_a_reason)
{
    // Two loopback addresses, so the second connect changes the address as well as the port.
    auto phoneA = startPhone({}, "127.0.0.2");
    auto phoneB = startPhone({}, "127.0.0.10");
    Probe probe;
    probe.link.connect("127.0.0.2", phoneA->port(), linktest::hello("123456"), "");
    ASSERT_TRUE(probe.waitLineWith("\"t\":\"state\""));
    probe.link.connect("127.0.0.10", phoneB->port(), linktest::hello("123456"), "");
    // Nobody called disconnect for the first phone; the second connect alone has to close that
    // session.
    EXPECT_TRUE(phoneA->waitFor([&] { return phoneA->connectedCount() == 0; }, linktest::hangGuardMs));
    ASSERT_TRUE(probe.waitLineWith("HP Simulasi"));
    // Waiting for 1 first gives the later wait for 0 its meaning: the session really existed and
    // was ended.
    ASSERT_TRUE(phoneB->waitFor([&] { return phoneB->connectedCount() == 1; }, linktest::hangGuardMs));
    probe.link.disconnect();
    EXPECT_TRUE(phoneB->waitFor([&] { return phoneB->connectedCount() == 0; }, linktest::hangGuardMs));
    EXPECT_FALSE(probe.link.send(R"({"t":"p"})"));
    probe.queue.runPending();
    EXPECT_TRUE(probe.reasons.empty());
    probe.link.disconnect(); // a second time does nothing
}

TEST(Ending, a_phone_that_never_answers_waits_until_the_user_disconnects)
{
    auto phone = startPhone(withFault(SimPhone::Fault::silent));
    Probe probe;
    probe.link.connect("127.0.0.1", phone->port(), linktest::hello(), "");
    // From here on the connection is open but unanswered, which is the state this test is about.
    // Disconnecting earlier could hit the connect itself.
    ASSERT_TRUE(phone->waitFor([&] { return phone->acceptedCount() == 1; }, linktest::hangGuardMs));
    EXPECT_FALSE(probe.link.send(R"({"t":"p"})"));
    probe.link.disconnect();
    probe.queue.runPending();
    EXPECT_TRUE(probe.reasons.empty());
    EXPECT_TRUE(probe.lines.empty());
}

TEST(Ending, calls_posted_before_the_link_was_destroyed_do_nothing_afterwards)
{
    SimPhone::Options busy;
    auto phone = startPhone(busy);
    linktest::PostQueue queue;
    int calls = 0;
    // Built by hand and not inside a Probe, because the link has to be destroyed while the calls
    // it posted are still queued. The queue is declared first and so outlives it.
    auto link = std::make_unique<RemoteLink>(queue.function(), Probe::quietOptions());
    link->lineHandler = [&](const std::string&) { ++calls; };
    link->closeHandler = [&](const std::string&) { ++calls; };
    link->connect("127.0.0.1", phone->port(), linktest::hello("123456"), "");
    // Wait (without running them) until the welcome, state and dock are queued.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(linktest::hangGuardMs);
    // queued() looks at the queue without running it. The deadline turns a phone that never
    // answers into a failure instead of a hang.
    while (queue.queued() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(queue.queued(), 3u);
    link.reset();
    // The calls run only now, with the link already gone. They must notice that and leave the
    // handlers alone, so the count stays 0.
    queue.runPending();
    EXPECT_EQ(calls, 0);
}

// ---- a link gone quiet ----

TEST(Silence, a_session_in_which_nothing_arrives_for_the_bound_ends_as_a_lost_connection)
{
    // Welcome, state and dock, then not a byte more, with the connection left open.
    auto phone = startPhone(withFault(SimPhone::Fault::hush, "", 3));
    Probe probe;
    // Pins the default bound, the same 5000 ms that the elapsed time is measured against below.
    ASSERT_EQ(RemoteLink::Options {}.silenceMs, 5000);
    // Started before the connect, so the measured time also contains the handshake. Only a lower
    // limit is checked, since a busy machine may take longer.
    const auto start = std::chrono::steady_clock::now();
    probe.link.connect("127.0.0.1", phone->port(), linktest::hello("123456"), "");
    ASSERT_TRUE(probe.waitReason());
    const auto quietFor = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(probe.reasons, std::vector<std::string> { lost });
    EXPECT_EQ(probe.lines.size(), 3u);
    EXPECT_GE(quietFor, std::chrono::milliseconds(5000)) << "not cut before the bound";
    EXPECT_FALSE(probe.link.send(R"({"t":"p","k":"FADER|Mic 1","v":0})"));
}

TEST(Silence, meters_keep_a_session_alive_and_the_handshake_keeps_its_own_rules)
{
    RemoteLink::Options shortBound = Probe::quietOptions();
    shortBound.silenceMs = 800; // eight meter periods: room for a busy machine

    // Meters every 100 ms: well inside the bound, so the session goes on.
    auto talking = startPhone({}, "127.0.0.1", 100);
    Probe alive(shortBound);
    alive.link.connect("127.0.0.1", talking->port(), linktest::hello("123456"), "");
    // Makes sure meters are really flowing before the waiting begins.
    ASSERT_TRUE(alive.waitLineWith("\"t\":\"m\""));
    // The condition is never true, so the queue simply runs for 1500 ms. That is nearly twice the
    // 800 ms bound, and about 15 meters fall into it, each restarting the silence.
    alive.queue.runUntil([] { return false; }, 1500);
    EXPECT_TRUE(alive.reasons.empty());

    // A phone that accepted but never sent its hi is no session yet: no bound applies.
    auto mute = startPhone(withFault(SimPhone::Fault::silent));
    Probe waiting(shortBound);
    waiting.link.connect("127.0.0.1", mute->port(), linktest::hello(), "");
    ASSERT_TRUE(mute->waitFor([&] { return mute->acceptedCount() == 1; }, linktest::hangGuardMs));
    // The same 1500 ms with not one byte arriving. A bound counted from the connect would have
    // struck at 800 ms.
    waiting.queue.runUntil([] { return false; }, 1500);
    EXPECT_TRUE(waiting.reasons.empty());
}

TEST(Silence, both_ends_of_a_connection_use_the_system_keep_alive)
{
    tolva::TcpSocket server, client, accepted;
    ASSERT_TRUE(server.listen("127.0.0.1", 0));
    // Connecting before accept is called works because the system completes connections to a
    // listening socket by itself and holds them until they are accepted.
    ASSERT_TRUE(client.connect("127.0.0.1", server.localPort(), 3000));
    ASSERT_EQ(server.accept(accepted, 3000), tolva::Wait::ready);
    // The two ends are separate sockets, one made by connect and one by accept, so each has to be
    // asked for itself.
    EXPECT_EQ(client.keepAliveIdle(), tolva::keepAliveIdleS);
    EXPECT_EQ(accepted.keepAliveIdle(), tolva::keepAliveIdleS);
    EXPECT_EQ(server.keepAliveIdle(), -1) << "a listening socket carries no stream";
}
