// The simulated phone against the real desktop link, over loopback sockets.
#include "RemoteLink.h"
#include "SimPhone.h"
#include "fault_cases.h"
#include "link_support.h"
#include "SecureRandom.h"
#include "Socket.h"
#include "test_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

using json = nlohmann::ordered_json;

namespace
{

constexpr int waitMs = 8000;  // bound of every wait; reached only when something is broken

// A computer: the desktop's phone link with its posted calls run on the test thread.
class Computer
{
public:
    std::vector<json> lines;
    std::vector<std::string> texts; // the same lines, as the phone wrote them
    std::vector<std::string> reasons;

    Computer() : link(queue.function(), linkOptions())
    {
        link.lineHandler = [this](const std::string& l) {
            lines.push_back(json::parse(l, nullptr, false));
            texts.push_back(l);
        };
        link.closeHandler = [this](const std::string& r) { reasons.push_back(r); };
    }

    void connect(const SimPhone& phone, const std::string& code, const std::string& token = "",
                 const std::string& id = "pc-1")
    {
        const json hello {{"t", "hello"}, {"code", code}, {"id", id}, {"name", "Studio PC"}};
        connectTo(phone.port(), hello.dump(), token);
    }

    void connectTo(int port, const std::string& hello, const std::string& token = "")
    {
        link.connect("127.0.0.1", port, hello, token);
    }

    bool send(const json& line) { return link.send(line.dump()); }
    bool sendRaw(const std::string& line) { return link.send(line); }

    // Runs posted calls until pred holds; false after waitMs.
    bool until(const std::function<bool()>& pred) { return queue.runUntil(pred, waitMs); }

    // The first line of type t at or after index `from`, waiting for it.
    json await(const std::string& t, size_t from = 0)
    {
        json found;
        until([&] {
            for (size_t i = from; i < lines.size(); ++i)
                if (lines[i].is_object() && lines[i].value("t", "") == t)
                    return found = lines[i], true;
            return !reasons.empty();
        });
        return found;
    }

    // Waits for a line of type t after `from` that satisfies pred.
    json awaitWhere(const std::string& t, const std::function<bool(const json&)>& pred, size_t from = 0)
    {
        json found;
        until([&] {
            for (size_t i = from; i < lines.size(); ++i)
                if (lines[i].is_object() && lines[i].value("t", "") == t && pred(lines[i]))
                    return found = lines[i], true;
            return !reasons.empty();
        });
        return found;
    }

    std::string awaitReason()
    {
        until([&] { return !reasons.empty(); });
        return reasons.empty() ? std::string() : reasons.front();
    }

private:
    static RemoteLink::Options linkOptions()
    {
        RemoteLink::Options o;
        o.beaconPort = -1;  // no discovery: the tests connect by address
        o.attemptPauseMs = 50;
        return o;
    }

    linktest::PostQueue queue;
    RemoteLink link;  // last: destroyed first, before the queue it posts to
};

SimPhone::Options quietPhone()
{
    SimPhone::Options o;
    o.port = 0;
    o.beaconIntervalMs = 0;
    o.meterIntervalMs = 0;
    o.code = "123456";
    return o;
}

struct TempDir
{
    std::filesystem::path path;
    TempDir() : path(testsystem::makeTempDir("tolva-phone")) {}
    ~TempDir() { std::filesystem::remove_all(path); }
};

std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool isHex(const std::string& s, size_t n)
{
    return s.size() == n && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> out;
    std::stringstream ss(s);
    for (std::string item; std::getline(ss, item, ',');)
        out.push_back(item);
    return out;
}

} // namespace

TEST(SimPhone, pairsByCodeThenReconnectsByItsPairingAfterARestart)
{
    TempDir dir;
    auto o = quietPhone();
    o.stateFile = (dir.path / "pairings.json").string();
    std::string token, uid;
    {
        SimPhone phone(o);
        ASSERT_TRUE(phone.start()) << phone.error();
        uid = phone.uid();
        Computer pc;
        pc.connect(phone, "123456");
        const json welcome = pc.await("welcome");
        ASSERT_TRUE(welcome.is_object()) << (pc.reasons.empty() ? "" : pc.reasons[0]);
        token = welcome.value("token", "");
        EXPECT_TRUE(isHex(token, 64));
        EXPECT_EQ(welcome.value("uid", ""), uid);
        EXPECT_FALSE(welcome.value("tag", "").empty());
        // welcome, then the whole state, then the dock
        ASSERT_TRUE(pc.until([&] { return pc.lines.size() >= 3; }));
        EXPECT_EQ(pc.lines[1]["t"], "state");
        EXPECT_TRUE(pc.lines[1]["s"]["st"].contains("FADER|Mic 1"));
        EXPECT_EQ(pc.lines[2]["t"], "ctl");
        EXPECT_TRUE(phone.isPaired("pc-1"));
        EXPECT_TRUE(phone.waitFor([&] { return phone.connectedCount() == 1; }, waitMs));
    }
    // The pairing file names the computer but holds no token.
    const std::string file = slurp(o.stateFile);
    EXPECT_NE(file.find("pc-1"), std::string::npos);
    EXPECT_EQ(file.find(token), std::string::npos);
    EXPECT_FALSE(testsystem::readableByOthers(o.stateFile));

    SimPhone again(o);
    ASSERT_TRUE(again.start()) << again.error();
    EXPECT_EQ(again.uid(), uid);
    {
        Computer pc;
        pc.connect(again, "", token);
        const json welcome = pc.await("welcome");  // the link delivers it only with the right sproof
        ASSERT_TRUE(welcome.is_object()) << (pc.reasons.empty() ? "" : pc.reasons[0]);
        EXPECT_TRUE(isHex(welcome.value("sproof", ""), 64));
        EXPECT_FALSE(welcome.contains("token"));
    }
    // A phone that forgot its pairings pairs anew by the code but cannot prove the old one.
    again.forgetPairings();
    Computer pc;
    pc.connect(again, "123456", token);
    EXPECT_EQ(pc.awaitReason(), RemoteLink::reasonUnverified);
}

TEST(SimPhone, refusesAWrongCodeOrAnUnknownPairingWithASealedDenied)
{
    struct Case
    {
        const char* what;
        std::string code, token;
    };
    const Case cases[] = {
        {"wrong code", "654321", ""},
        {"empty code", "", ""},
        {"pairing it never issued", "", std::string(64, 'a')},
    };
    SimPhone phone(quietPhone());
    ASSERT_TRUE(phone.start()) << phone.error();
    for (const auto& c : cases)
    {
        Computer pc;
        pc.connect(phone, c.code, c.token);
        const json denied = pc.await("denied");
        EXPECT_TRUE(denied.is_object()) << c.what;
        EXPECT_EQ(pc.await("welcome"), json()) << c.what;
        EXPECT_FALSE(phone.isPaired("pc-1")) << c.what;
    }
}

TEST(SimPhone, reportsEveryChangeToEveryComputerWithTheSendersTag)
{
    SimPhone phone(quietPhone());
    ASSERT_TRUE(phone.start()) << phone.error();
    Computer a, b;
    a.connect(phone, "123456", "", "pc-a");
    b.connect(phone, "123456", "", "pc-b");
    const std::string tagA = a.await("welcome").value("tag", "");
    const std::string tagB = b.await("welcome").value("tag", "");
    ASSERT_FALSE(tagA.empty());
    EXPECT_NE(tagA, tagB);
    ASSERT_TRUE(a.await("ctl").is_object());
    ASSERT_TRUE(b.await("ctl").is_object());
    ASSERT_TRUE(phone.waitFor([&] { return phone.connectedCount() == 2; }, waitMs));

    struct Case
    {
        json sent;
        json echoed;  // without "o"
        std::string key;
        std::string stored;
    };
    const Case cases[] = {
        {{{"t", "p"}, {"k", "FADER|Mic 1"}, {"v", -3.5}}, {{"t", "p"}, {"k", "FADER|Mic 1"}, {"v", -3.5}},
         "FADER|Mic 1", "-3.5"},
        {{{"t", "set"}, {"pl", "Comp@Mic 1"}, {"n", "Ratio"}, {"v", 4}},
         {{"t", "set"}, {"pl", "Comp@Mic 1"}, {"n", "Ratio"}, {"v", 4}}, "Comp@Mic 1|Ratio", "4"},
        {{{"t", "p"}, {"k", "NAME|Guest"}, {"v", "Tamu <b>"}}, {{"t", "p"}, {"k", "NAME|Guest"}, {"v", "Tamu <b>"}},
         "NAME|Guest", "\"Tamu <b>\""},
        // A lock is folded into LOCKS, once however often it is sent.
        {{{"t", "p"}, {"k", "LOCK|Mic 2"}, {"v", 1}}, {{"t", "p"}, {"k", "LOCK|Mic 2"}, {"v", 1}}, "LOCKS",
         "[\"Mic 2\"]"},
        {{{"t", "p"}, {"k", "LOCK|Mic 2"}, {"v", 1}}, {{"t", "p"}, {"k", "LOCK|Mic 2"}, {"v", 1}}, "LOCKS",
         "[\"Mic 2\"]"},
        {{{"t", "p"}, {"k", "LOCK|Mic 2"}, {"v", 0}}, {{"t", "p"}, {"k", "LOCK|Mic 2"}, {"v", 0}}, "LOCKS", "[]"},
        // Channel-number names, the colour of a name block and the Harmonizer's key sources are
        // plain keys to the phone.
        {{{"t", "p"}, {"k", "CHR|Mic 1"}, {"v", 1}}, {{"t", "p"}, {"k", "CHR|Mic 1"}, {"v", 1}}, "CHR|Mic 1", "1"},
        {{{"t", "p"}, {"k", "CHN2"}, {"v", 1}}, {{"t", "p"}, {"k", "CHN2"}, {"v", 1}}, "CHN2", "1"},
        {{{"t", "p"}, {"k", "COL|Pad"}, {"v", "#e05050"}}, {{"t", "p"}, {"k", "COL|Pad"}, {"v", "#e05050"}}, "COL|Pad",
         "\"#e05050\""},
        {{{"t", "p"}, {"k", "HARMKEY|Harm"}, {"v", 13}}, {{"t", "p"}, {"k", "HARMKEY|Harm"}, {"v", 13}}, "HARMKEY|Harm",
         "13"},
    };
    for (const auto& c : cases)
    {
        const size_t fromA = a.lines.size(), fromB = b.lines.size();
        ASSERT_TRUE(b.send(c.sent));
        json expected = c.echoed;
        expected["o"] = tagB;
        const auto same = [&](const json& l) { return l == expected; };
        EXPECT_TRUE(a.awaitWhere(c.sent["t"], same, fromA).is_object()) << c.sent.dump();
        EXPECT_TRUE(b.awaitWhere(c.sent["t"], same, fromB).is_object()) << c.sent.dump();
        EXPECT_EQ(phone.stateValue(c.key), c.stored) << c.sent.dump();
    }
    const size_t from = a.lines.size();
    ASSERT_TRUE(a.send({{"t", "byp"}, {"id", "Comp@Mic 1"}, {"v", true}}));
    EXPECT_TRUE(b.awaitWhere("byp", [&](const json& l) { return l["v"] == true && l["o"] == tagA; }).is_object());
    EXPECT_TRUE(phone.bypassed("Comp@Mic 1"));

    // A change made on the phone carries no tag.
    phone.changeOnPhone("FADER|Master", "-2");
    const json own = a.awaitWhere("p", [](const json& l) { return l["k"] == "FADER|Master"; }, from);
    EXPECT_EQ(own, (json {{"t", "p"}, {"k", "FADER|Master"}, {"v", -2}}));

    // A report is written in the very bytes its JSON would be, for keys and values whose text a
    // serialiser escapes or formats in its own way.
    const std::pair<std::string, json> changes[] = {
        {"NAME|Mic 1", "Vokal \"utama\" \\ \u00e9\u4e2d \U0001F3A4 \x01\t\n\x7f</script>"},
        {"key \"quoted\" \\ \x02 \u00fc", 0.1},
        {"FADER|Mic 2", -0.0},
        {"FADER|Guest", 1e300},
        {"BIG", json(uint64_t(18446744073709551615u))},
        {"NEG", json(int64_t(-9223372036854775807 - 1))},
        {"NULL", nullptr},
        {"LOCK|Mic 1", true},
        {"NEST", json::parse(R"({"a":[1,2.5,{"b":"\u00e9\""}],"c":null,"d":false})")},
    };
    for (const auto& [key, value] : changes)
    {
        const size_t from = a.lines.size();
        ASSERT_TRUE(b.send({{"t", "p"}, {"k", key}, {"v", value}}));
        const json report = a.awaitWhere("p", [&](const json& l) { return l["k"] == key; }, from);
        ASSERT_TRUE(report.is_object()) << key;
        const auto at = std::find(a.lines.begin() + long(from), a.lines.end(), report) - a.lines.begin();
        EXPECT_EQ(a.texts[size_t(at)], wire::lineOf(json {{"t", "p"}, {"k", key}, {"v", value}, {"o", tagB}}));
    }
}

TEST(SimPhone, makesFaderChangesOfItsOwnButNeverOnALockedStrip)
{
    auto o = quietPhone();
    o.ownChangeIntervalMs = 20;
    SimPhone phone(o);
    // Every strip but Pad locked before anyone connects.
    json locks = json::array();
    for (const char* s : {"Mic 1", "Mic 2", "Guest", "Guest 2", "Browser", "Player", "Chorus", "Echo", "Reverb",
                          "Harm", "Phaser", "Flanger", "Master"})
        locks.push_back(s);
    ASSERT_TRUE(phone.start()) << phone.error();
    phone.changeOnPhone("LOCKS", locks.dump());
    Computer pc;
    pc.connect(phone, "123456");
    ASSERT_TRUE(pc.await("ctl").is_object());
    ASSERT_TRUE(pc.until([&] {
        return std::count_if(pc.lines.begin(), pc.lines.end(), [](const json& l) { return l["t"] == "p"; }) >= 5;
    }));
    for (const auto& l : pc.lines)
        if (l["t"] == "p")
        {
            EXPECT_EQ(l["k"], "FADER|Pad");
            EXPECT_FALSE(l.contains("o"));
            EXPECT_GE(l["v"].get<double>(), -60);
            EXPECT_LE(l["v"].get<double>(), 6);
        }
}

TEST(SimPhone, ignoresCommandsItCannotReadAndGoesOn)
{
    SimPhone phone(quietPhone());
    ASSERT_TRUE(phone.start()) << phone.error();
    Computer pc;
    pc.connect(phone, "123456");
    ASSERT_TRUE(pc.await("ctl").is_object());
    const std::string deep = std::string(5000, '[') + std::string(5000, ']');
    const std::string bad[] = {
        "not json", "[1,2]", deep, R"({"t":"p","v":1})", R"({"t":"p","k":"FADER|Mic 1"})",
        R"({"t":"byp","v":true})", R"({"t":"btn","i":99})", R"({"t":"btn","i":0.5})", R"({"t":"pad","i":15})",
        R"({"t":"launch"})",
    };
    for (const auto& line : bad)
        ASSERT_TRUE(pc.sendRaw(line));
    const size_t from = pc.lines.size();
    ASSERT_TRUE(pc.send({{"t", "p"}, {"k", "FADER|Pad"}, {"v", -7}}));
    EXPECT_TRUE(pc.awaitWhere("p", [](const json& l) { return l["k"] == "FADER|Pad"; }, from).is_object());
    EXPECT_EQ(phone.stateValue("FADER|Mic 1"), "-4.0");
    EXPECT_EQ(pc.reasons, std::vector<std::string>());
    EXPECT_EQ(phone.connectedCount(), 1);
}

TEST(SimPhone, metersFollowFadersAndMutes)
{
    auto o = quietPhone();
    o.meterIntervalMs = 100;
    SimPhone phone(o);
    ASSERT_TRUE(phone.start()) << phone.error();
    phone.changeOnPhone("MUTE|Mic 1", "1");
    phone.changeOnPhone("FADER|Mic 2", "-60");
    phone.changeOnPhone("FADER|Browser", "0");

    const json m = json::parse(phone.meterMessage());
    const auto v = split(m["v"]);
    const auto mu = split(m["mu"]);
    ASSERT_EQ(v.size(), 30u);
    ASSERT_EQ(mu.size(), 16u);
    EXPECT_EQ(v[0], "-100.0");  // Mic 1 muted
    EXPECT_EQ(v[1], "-100.0");
    EXPECT_EQ(v[2], "-100.0");  // Mic 2 faded out
    EXPECT_GT(std::stod(v[4]), -60);  // Browser playing at 0 dB
    EXPECT_EQ(v[22], "-100.0");  // SG Link carries nothing here
    EXPECT_EQ(mu[0], "1");
    EXPECT_EQ(mu[1], "0");

    // And they reach a connected computer on their own.
    Computer pc;
    pc.connect(phone, "123456");
    EXPECT_TRUE(pc.await("m").is_object());
}

TEST(SimPhone, dockButtonsAndPadsAnswerWithCtl)
{
    auto o = quietPhone();
    o.meterIntervalMs = 100;
    o.padPlayMs = 700;
    SimPhone phone(o);
    ASSERT_TRUE(phone.start()) << phone.error();
    Computer pc;
    pc.connect(phone, "123456");
    const json first = pc.await("ctl");
    ASSERT_TRUE(first.is_object());
    ASSERT_EQ(first["b"].size(), 16u);
    ASSERT_EQ(first["p"].size(), 16u);
    EXPECT_EQ(first["pl"], 0);
    EXPECT_EQ(first["b"][0]["k"], 0);  // a mute button
    EXPECT_EQ(first["b"][15]["n"], "");
    EXPECT_TRUE(first["p"][11]["h"] == true && first["p"][12]["h"] == false) << "twelve pads with a sound";

    // A mute button mutes its strip on the phone: reported as the phone's own change.
    size_t from = pc.lines.size();
    ASSERT_TRUE(pc.send({{"t", "btn"}, {"i", 0}}));
    const json mute = pc.awaitWhere("p", [](const json& l) { return l["k"] == "MUTE|Mic 1"; }, from);
    EXPECT_EQ(mute, (json {{"t", "p"}, {"k", "MUTE|Mic 1"}, {"v", 1}}));
    EXPECT_TRUE(pc.awaitWhere("ctl", [](const json& l) { return l["b"][0]["on"] == true; }, from).is_object());

    // A pad plays with its bit set, reported with every meter report, and stops by itself.
    from = pc.lines.size();
    ASSERT_TRUE(pc.send({{"t", "pad"}, {"i", 2}}));
    EXPECT_TRUE(pc.awaitWhere("ctl", [](const json& l) { return l["pl"] == 4; }, from).is_object());
    EXPECT_TRUE(pc.awaitWhere("ctl", [](const json& l) { return l["pl"] == 0; }, from).is_object());
    const auto playing = std::count_if(pc.lines.begin() + long(from), pc.lines.end(),
        [](const json& l) { return l["t"] == "ctl" && l["pl"] == 4; });
    EXPECT_GE(playing, 4) << "about one report per meter report while it plays";

    // padstop stops every pad at once.
    from = pc.lines.size();
    ASSERT_TRUE(pc.send({{"t", "pad"}, {"i", 0}}));
    ASSERT_TRUE(pc.send({{"t", "pad"}, {"i", 1}}));
    ASSERT_TRUE(pc.awaitWhere("ctl", [](const json& l) { return l["pl"] == 3; }, from).is_object());
    from = pc.lines.size();
    ASSERT_TRUE(pc.send({{"t", "padstop"}}));
    EXPECT_TRUE(pc.awaitWhere("ctl", [](const json& l) { return l["pl"] == 0; }, from).is_object());
}

TEST(SimPhone, aPhoneBelowVersionOneHasNoDock)
{
    auto o = quietPhone();
    o.version = "0.9.4";
    o.meterIntervalMs = 100;
    SimPhone phone(o);
    ASSERT_TRUE(phone.start()) << phone.error();
    Computer pc;
    pc.connect(phone, "123456");
    ASSERT_TRUE(pc.until([&] {
        return std::count_if(pc.lines.begin(), pc.lines.end(), [](const json& l) { return l["t"] == "m"; }) >= 3;
    }));
    for (const auto& l : pc.lines)
        EXPECT_NE(l["t"], "ctl");
}

TEST(SimPhone, faultModesEndTheConnectionWithTheDesktopsReason)
{
    // A pairing made with a well-behaved phone, for the faults that matter only with a proof.
    TempDir dir;
    auto base = quietPhone();
    base.stateFile = (dir.path / "pairings.json").string();
    std::string token;
    {
        SimPhone phone(base);
        ASSERT_TRUE(phone.start()) << phone.error();
        Computer pc;
        pc.connect(phone, "123456", "", "pc-proof");
        token = pc.await("welcome").value("token", "");
        ASSERT_TRUE(isHex(token, 64));
    }
    for (const auto& c : linktest::faultCases())
    {
        SCOPED_TRACE(c.what);
        auto o = base;
        o.fault = c.fault;
        o.faultText = c.text;
        o.faultRecord = c.record;
        SimPhone phone(o);
        ASSERT_TRUE(phone.start()) << phone.error();
        Computer pc;
        // Cases that pair by code do so as another computer, so the stored pairing stays valid.
        pc.connect(phone, c.withToken ? "" : "123456", c.withToken ? token : "", c.withToken ? "pc-proof" : "pc-code");
        EXPECT_EQ(pc.awaitReason(), c.reason) << int(c.fault) << " " << c.text << " " << c.record;
    }
}

TEST(SimPhone, anEagerPhonesLinesArriveWithItsHi)
{
    auto o = quietPhone();
    o.fault = SimPhone::Fault::eager;
    SimPhone phone(o);
    ASSERT_TRUE(phone.start()) << phone.error();
    Computer pc;
    pc.connect(phone, "123456");
    EXPECT_TRUE(pc.await("state").is_object());
    ASSERT_EQ(pc.lines.size(), 2u);
    EXPECT_EQ(pc.lines[0]["t"], "welcome");
    EXPECT_FALSE(pc.lines[0].contains("token"));  // it never read the hello, so it pairs nothing
}

TEST(SimPhone, staysOnLoopbackUnlessTheNetworkIsAllowed)
{
    struct Case
    {
        std::string listen, beacon;
        std::string code;
    };
    const Case refused[] = {
        {"0.0.0.0", "127.0.0.1", ""},
        {"192.168.1.5", "127.0.0.1", ""},
        {"127.0.0.1", "255.255.255.255", ""},
        {"127.0.0.1", "10.0.0.2", ""},
        {"127.0.0.1", "localhost", ""},
        {"127.0.0.1", "127.0.0.1", "12345"},  // and a code is six digits
        {"127.0.0.1", "127.0.0.1", "12a456"},
    };
    for (const auto& c : refused)
    {
        auto o = quietPhone();
        o.listenAddress = c.listen;
        o.beaconAddress = c.beacon;
        o.beaconIntervalMs = 1000;
        o.code = c.code.empty() ? o.code : c.code;
        SimPhone phone(o);
        EXPECT_FALSE(phone.start()) << c.listen << " " << c.beacon << " " << c.code;
        EXPECT_FALSE(phone.error().empty());
    }
}

TEST(SimPhone, beaconsCarryItsNameIdAndPortToTheChosenLoopbackPort)
{
    tolva::UdpSocket ear;
    ASSERT_TRUE(ear.bind("127.0.0.1", 0, false));
    auto o = quietPhone();
    o.code.clear();  // a random code
    o.name = "HP Uji";
    o.beaconPort = ear.localPort();
    o.beaconIntervalMs = 50;
    SimPhone phone(o);
    ASSERT_TRUE(phone.start()) << phone.error();
    EXPECT_EQ(phone.code().size(), 6u);
    EXPECT_EQ(phone.code().find_first_not_of("0123456789"), std::string::npos);

    ASSERT_EQ(ear.waitReadable(waitMs), tolva::Wait::ready);
    char buf[2048];
    std::string from;
    const long n = ear.receive(buf, sizeof buf, from);
    ASSERT_GT(n, 0);
    EXPECT_EQ(from, "127.0.0.1");
    const json b = json::parse(std::string(buf, size_t(n)));
    EXPECT_EQ(b, (json {{"tolva", 1}, {"name", "HP Uji"}, {"ver", "1.0.0"}, {"uid", phone.uid()}, {"port", phone.port()}}));
    EXPECT_TRUE(isHex(phone.uid(), 32));
}

#ifdef TOLVA_PHONE_PROGRAM
#include <poll.h>
#include <sys/wait.h>

#include <csignal>
#include <regex>

// The program as a user starts it: it prints its code and where it listens, a computer pairs
// with that code, and a termination signal ends it cleanly.
TEST(TolvaPhoneProgram, printsItsCodeAndPairsWithAComputerThenStopsOnASignal)
{
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execl(TOLVA_PHONE_PROGRAM, TOLVA_PHONE_PROGRAM, "--port", "0", "--no-state", "--interval", "0",
                "--name", "HP Uji", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    std::smatch code, port;
    const std::regex codeLine("Code: ([0-9]{6})\n"), portLine("type 127\\.0\\.0\\.1, port ([0-9]+)");
    char buf[512];
    pollfd pfd {out[0], POLLIN, 0};
    while (!(std::regex_search(text, code, codeLine) && std::regex_search(text, port, portLine)))
    {
        if (::poll(&pfd, 1, waitMs) != 1)
            break;
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        text.append(buf, size_t(n));
    }
    ASSERT_TRUE(std::regex_search(text, code, codeLine)) << text;
    ASSERT_TRUE(std::regex_search(text, port, portLine)) << text;
    EXPECT_NE(text.find("HP Uji"), std::string::npos);

    {
        Computer pc;
        const json hello {{"t", "hello"}, {"code", code[1].str()}, {"id", "pc-1"}, {"name", "Studio PC"}};
        pc.connectTo(std::stoi(port[1].str()), hello.dump());
        const json welcome = pc.await("welcome");
        EXPECT_TRUE(isHex(welcome.value("token", ""), 64)) << (pc.reasons.empty() ? "" : pc.reasons[0]);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(out[0]);
}
#endif

// ---- against a hostile computer on the LAN ----

namespace
{
// A computer that pairs by code with its own hand-made handshake, then never reads again.
struct StalledComputer
{
    tolva::TcpSocket sock;

    bool pair(int port, const std::string& code)
    {
        std::vector<uint8_t> secret(32);
        if (!secureRandom(secret.data(), secret.size()) || !sock.connect("127.0.0.1", port, 3000))
            return false;
        const json hello {{"t", "hello"}, {"code", code}, {"id", "pc-stalled"}, {"name", "Diam"}};
        RemoteLink::Feeder feeder(secret, hello.dump(), "", nullptr, nullptr);
        const std::string hi = "{\"t\":\"hi\",\"v\":1,\"epk\":\"" + rcrypto::b64(feeder.publicKey()) + "\"}\n";
        sock.write(hi.data(), hi.size());
        std::string answer;
        char ch = 0;
        while (answer.empty() || answer.back() != '\n')
        {
            if (sock.waitReadable(waitMs) != tolva::Wait::ready || sock.read(&ch, 1) != 1)
                return false;
            answer += ch;
        }
        feeder.feed(answer.data(), answer.size());
        const auto records = feeder.takeOutgoing();
        if (records.size() != 1)
            return false;
        const std::string frame = records[0] + "\n";
        return sock.write(frame.data(), frame.size()) == long(frame.size());
    }
};
} // namespace

TEST(SimPhoneHostile, guessingTheCodeBringsANewCodeAndAPauseInWhichNoCodeIsTaken)
{
    auto o = quietPhone();
    o.code.clear(); // a code of its own, as for a user
    o.lockoutMs = 600;
    std::vector<std::string> console;
    std::mutex consoleLock;
    o.log = [&](const std::string& l) {
        std::lock_guard<std::mutex> g(consoleLock);
        console.push_back(l);
    };
    SimPhone phone(o);
    ASSERT_TRUE(phone.start()) << phone.error();
    const std::string first = phone.code();
    const std::string wrong = first == "000000" ? "111111" : "000000";
    // Two plain refusals, then the third starts the pause and says so in the phone's words.
    for (int i = 0; i < 3; ++i)
    {
        Computer pc;
        pc.connect(phone, wrong);
        const auto denied = pc.await("denied");
        ASSERT_TRUE(denied.is_object());
        if (i < 2)
            EXPECT_FALSE(denied.contains("why")) << denied.dump();
        else
            EXPECT_EQ(denied.value("why", ""), "Terlalu banyak kode salah, coba lagi dalam 1 detik");
    }
    const std::string second = phone.code();
    {
        std::lock_guard<std::mutex> g(consoleLock);
        ASSERT_FALSE(console.empty());
        EXPECT_NE(console.back().find("the new code is " + second), std::string::npos) << console.back();
    }
    Computer early; // even the right code waits for the pause to end
    early.connect(phone, second);
    const auto paused = early.await("denied");
    EXPECT_TRUE(paused.value("why", "").starts_with("Terlalu banyak kode salah, coba lagi dalam ")) << paused.dump();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    Computer later;
    later.connect(phone, second);
    EXPECT_TRUE(later.await("welcome").is_object());
}

TEST(SimPhoneHostile, idleConnectionsAreTurnedAwayAndAcceptingOutlivesRunningOutOfDescriptors)
{
    auto o = quietPhone();
    o.maxComputers = 4;
    o.hiTimeoutMs = 300;
    SimPhone phone(o);
    ASSERT_TRUE(phone.start()) << phone.error();

    // Idle connections, more than the phone serves: each is closed, at once or when its hi is late.
    std::vector<std::unique_ptr<tolva::TcpSocket>> idle;
    for (int i = 0; i < 10; ++i)
    {
        idle.push_back(std::make_unique<tolva::TcpSocket>());
        ASSERT_TRUE(idle.back()->connect("127.0.0.1", phone.port(), 3000));
    }
    for (auto& s : idle)
    {
        bool ended = false;
        char buf[64];
        for (int w = 0; w < 40 && !ended; ++w)
            if (s->waitReadable(100) == tolva::Wait::ready)
                ended = s->read(buf, sizeof buf) <= 0;
        EXPECT_TRUE(ended);
    }
    idle.clear();

    // The process runs out of descriptors while computers keep knocking; afterwards it pairs again.
    {
        testsystem::DescriptorShortage shortage(4); // room for a few connections, not for the phone to accept them
        ASSERT_EQ(shortage.engaged(), testsystem::DescriptorShortage::available);
        std::vector<std::unique_ptr<tolva::TcpSocket>> knocking;
        for (int i = 0; i < 2; ++i)
        {
            knocking.push_back(std::make_unique<tolva::TcpSocket>());
            knocking.back()->connect("127.0.0.1", phone.port(), 500);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    Computer pc;
    pc.connect(phone, "123456");
    EXPECT_TRUE(pc.await("welcome").is_object());
}

TEST(SimPhoneHostile, socketsThatNeverSayHiNeverKeepOutAComputerWithTheRightCode)
{
    auto o = quietPhone();
    o.maxComputers = 4;
    o.hiTimeoutMs = 60000; // the late-hi bound alone would free nothing within the test
    SimPhone phone(o);
    ASSERT_TRUE(phone.start()) << phone.error();
    std::vector<std::unique_ptr<tolva::TcpSocket>> idle;
    for (int i = 0; i < 16; ++i)
    {
        idle.push_back(std::make_unique<tolva::TcpSocket>());
        ASSERT_TRUE(idle.back()->connect("127.0.0.1", phone.port(), 3000));
    }
    ASSERT_TRUE(phone.waitFor([&] { return phone.acceptedCount() == 16; }, waitMs));
    for (const char* id : {"pc-1", "pc-2"})
    {
        SCOPED_TRACE(id);
        Computer pc;
        pc.connect(phone, "123456", "", id);
        EXPECT_TRUE(pc.await("welcome").is_object());
        EXPECT_TRUE(pc.reasons.empty());
    }
}

TEST(SimPhoneHostile, aComputerThatStopsReadingHoldsUpNoOtherComputer)
{
    SimPhone phone(quietPhone());
    ASSERT_TRUE(phone.start()) << phone.error();
    StalledComputer stalled;
    ASSERT_TRUE(stalled.pair(phone.port(), "123456"));
    Computer pc;
    pc.connect(phone, "123456", "", "pc-b");
    ASSERT_TRUE(pc.await("welcome").is_object());
    ASSERT_TRUE(phone.waitFor([&] { return phone.connectedCount() == 2; }, waitMs));

    // Far more than the stalled computer's socket takes: every change still comes back at once.
    constexpr int changes = 3000;
    const std::string name(3000, 'n');
    // In batches, each awaited, so this computer's own sending stays within its bounds.
    for (int batch = 0; batch < changes; batch += 100)
    {
        const size_t from = pc.lines.size();
        for (int i = batch; i < batch + 100; ++i)
            ASSERT_TRUE(pc.send({{"t", "p"}, {"k", "NAME|Guest"}, {"v", name + std::to_string(i)}}));
        const std::string lastOfBatch = name + std::to_string(batch + 99);
        ASSERT_TRUE(pc.awaitWhere("p", [&](const json& l) { return l["v"] == lastOfBatch; }, from).is_object())
            << "batch " << batch << (pc.reasons.empty() ? "" : ": " + pc.reasons[0]);
    }
    EXPECT_TRUE(pc.reasons.empty());
}

TEST(SimPhoneHostile, valuesFromAComputerAreBoundedSoNoLineThePhoneSendsPassesAMebibyte)
{
    SimPhone phone(quietPhone());
    ASSERT_TRUE(phone.start()) << phone.error();
    Computer pc;
    pc.connect(phone, "123456");
    ASSERT_TRUE(pc.await("ctl").is_object());
    const std::string big(600 * 1024, 'v');
    ASSERT_TRUE(pc.send({{"t", "p"}, {"k", "NAME|Mic 1"}, {"v", big}}));
    ASSERT_TRUE(pc.send({{"t", "set"}, {"pl", "Comp@Mic 1"}, {"n", "Note"}, {"v", big}}));
    // Many values each within the bound still stop before the state would grow too long.
    for (int i = 0; i < 400; ++i)
        ASSERT_TRUE(pc.send({{"t", "p"}, {"k", "NAME|x" + std::to_string(i)}, {"v", std::string(3000, 'w')}}));
    ASSERT_TRUE(pc.send({{"t", "p"}, {"k", "FADER|Mic 1"}, {"v", -1}}));
    ASSERT_TRUE(pc.awaitWhere("p", [](const json& l) { return l["k"] == "FADER|Mic 1"; }).is_object());
    EXPECT_NE(phone.stateValue("NAME|Mic 1"), "\"" + big + "\"");
    EXPECT_EQ(phone.stateValue("Comp@Mic 1|Note"), "null");

    // A computer that connects now gets the whole state in one line, within the limit.
    Computer next;
    next.connect(phone, "123456", "", "pc-2");
    const json state = next.await("state");
    ASSERT_TRUE(state.is_object());
    EXPECT_LT(state.dump().size(), size_t(1) << 20);
    EXPECT_TRUE(next.reasons.empty());
}
