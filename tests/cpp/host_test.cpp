// The host's settings file, native functions and stored pairings, against a real credential
// store (gnome-keyring on a private session bus), a real RemoteLink and the simulated phone.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "Socket.h"
#include "host_support.h"

using namespace hosttest;

namespace
{
// Registered during static initialization, so that googletest sets up the bus and the keyring
// before the first test opens a CredentialStore. googletest owns the object and deletes it.
const auto* qtApplication = ::testing::AddGlobalTestEnvironment(new PrivateSecretService);

// Both have the form a stored token needs, 64 lowercase hex digits, and differ so that a test can
// tell which one it got back.
const std::string tokenA = "aaaa000000000000000000000000000000000000000000000000000000000001";
const std::string tokenB = "bbbb000000000000000000000000000000000000000000000000000000000002";

class HostTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Uses dir, so it must be declared after it. The folders are not made here: Settings has to
    // make them, and some tests put a plain file in the place of config to prevent that.
    QString settingsFile = dir.filePath(QStringLiteral("config/Tolva Remote/Tolva Remote.settings"));

    void TearDown() override
    {
        // The keyring outlives a test; leave it as each test found it.
        CredentialStore store;
        // The phone ids under which the tests store tokens. A test that stores one under a new id
        // must add the id here, or its token stays for the tests after it.
        for (const char* uid : {"aaaa", "bbbb", "cccc", "dddd", "eeee", "12cd", phoneUid})
            store.remove(std::string("tok_") + uid);
    }
};
} // namespace

// ---- the settings file ----

TEST_F(HostTest, settingsSurviveAReopenInThePropertiesForm)
{
    {
        // The block ends this object before the file is read, so the values below can only come
        // from disk.
        Settings s(settingsFile);
        ASSERT_TRUE(s.available());
        s.setValue("lang", "id");
        s.setValue("lastPhone", "127.0.0.1:47830");
        // Holds the five characters that XML escapes and a letter outside ASCII, so a mistake in
        // either escaping or encoding changes the value read back.
        s.setValue("odd", "a<b>&\"c\" 'd' é");
        EXPECT_TRUE(s.saveIfNeeded());
    }
    const std::string text = fileText(settingsFile);
    // Compared as text, since a reader of its own would hide a change of the file's form.
    EXPECT_NE(text.find("<PROPERTIES>"), std::string::npos);
    EXPECT_NE(text.find("<VALUE name=\"lang\" val=\"id\"/>"), std::string::npos);

    Settings again(settingsFile);
    EXPECT_EQ(again.value("lang"), "id");
    EXPECT_EQ(again.value("lastPhone"), "127.0.0.1:47830");
    EXPECT_EQ(again.value("odd"), "a<b>&\"c\" 'd' é");
    EXPECT_EQ(again.value("missing", "dflt"), "dflt");
}

// XML 1.0 cannot hold characters such as 0x01 and 0x1b at all, not even escaped, so they have to
// be gone before the file is written.
TEST_F(HostTest, aValueWithControlCharactersNeverStopsTheFileFromBeingSaved)
{
    HostUnderTest host(settingsFile);
    // An address typed or pasted by the user ends up in two settings.
    host.call("rmConnect", {std::string("127.0.0.3\x01\x1b"), 1});
    host.call("rmDisconnect");
    host.call("rmSetLang", {"id"});
    Settings again(settingsFile);
    EXPECT_EQ(again.value("lang"), "id");
    EXPECT_EQ(again.value("lastPhone"), "127.0.0.3:1");
    EXPECT_FALSE(again.value("clientId").empty());
}

TEST_F(HostTest, aSaveRenamesANewFileOverTheOldOneAndLeavesNothingElse)
{
    Settings s(settingsFile);
    s.setValue("lang", "en");
    ASSERT_TRUE(s.saveIfNeeded());
    // A second name for the old file shows whether a save wrote into it or replaced it.
    const QString oldCopy = dir.filePath(QStringLiteral("old"));
    // A hard link shares the old file's contents. Writing in place would show under both names; a
    // rename leaves the old contents, with "en", under this one.
    ASSERT_EQ(::link(QFile::encodeName(settingsFile).constData(), QFile::encodeName(oldCopy).constData()), 0);
    s.setValue("lang", "id");
    ASSERT_TRUE(s.saveIfNeeded());

    EXPECT_NE(fileText(oldCopy).find("val=\"en\""), std::string::npos);
    EXPECT_NE(fileText(settingsFile).find("val=\"id\""), std::string::npos);
    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // seen.
    const QStringList left = QDir(QFileInfo(settingsFile).absolutePath()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("Tolva Remote.settings")});
}

TEST_F(HostTest, settingsWhoseFolderCannotBeMadeAreNotAvailable)
{
    // A plain file where a folder is needed makes creating it fail for every user, even root,
    // which changed permissions would not.
    QFile blocker(dir.filePath(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Settings s(settingsFile);
    EXPECT_FALSE(s.available());
    s.setValue("lang", "id");
    // The value set above is dropped, not held in memory: the fallback comes back.
    EXPECT_EQ(s.value("lang", "none"), "none");
}

// ---- native functions ----

TEST_F(HostTest, rmSetLangStoresIdOnlyForExactlyId)
{
    HostUnderTest host(settingsFile);
    // Each pair is the argument list and the language it must store. Only the first argument
    // counts, and it has to be the string id in lower case; anything else, a missing argument
    // included, gives en.
    const std::pair<ordered_json, std::string> cases[] = {
        {ordered_json::array({"id"}), "id"}, {ordered_json::array({"fr"}), "en"}, {ordered_json::array({"ID"}), "en"},
        {ordered_json::array(), "en"},       {ordered_json::array({1}), "en"},    {ordered_json::array({"id", "x"}), "id"},
    };
    for (const auto& [params, stored] : cases)
    {
        SCOPED_TRACE(params.dump());
        // A value that no case expects, so a call that stored nothing would not pass by what the
        // case before it left.
        host.properties.setValue("lang", "unset");
        EXPECT_EQ(host.call("rmSetLang", params), true);
        // A new Settings reads the file, so this also checks that the call saved at once.
        EXPECT_EQ(Settings(settingsFile).value("lang"), stored);
        EXPECT_EQ(host.call("rmInfo")["lang"], stored);
    }
}

TEST_F(HostTest, rmInfoAnswersComputerLastVersionAndLanguageInThatOrder)
{
    HostUnderTest host(settingsFile);
    // dump() is compared whole, so the order of the members counts as well as their values. With
    // nothing stored yet, last is empty and lang is en.
    EXPECT_EQ(host.call("rmInfo").dump(), R"({"computer":"Komputer Uji","last":"","ver":"1.0.7","lang":"en"})");
    host.call("rmSetLang", {"id"});
    // The address is remembered when the connect is asked for; it need not succeed, and nothing
    // listens at port 1.
    host.call("rmConnect", {"127.0.0.1", 1});
    host.call("rmDisconnect");
    EXPECT_EQ(host.call("rmInfo").dump(), R"({"computer":"Komputer Uji","last":"127.0.0.1:1","ver":"1.0.7","lang":"id"})");
    // A name that is no native function answers null instead of throwing.
    EXPECT_TRUE(host.call("unknownFunction").is_null());
}

// A missing port becomes 47830. Text is read up to its first character that is no digit, so
// "47831x" gives 47831 and "abc" gives 0; 47832.9 loses its fraction, and null gives 0. Without
// arguments the address is empty, stored as ":47830".
TEST_F(HostTest, rmConnectTakesDefaultsAndConvertsItsArguments)
{
    HostUnderTest host(settingsFile);
    // Nothing listens on 127.0.0.3; only the stored address and port are looked at.
    const std::pair<ordered_json, std::string> cases[] = {
        {ordered_json::array({"127.0.0.3"}), "127.0.0.3:47830"},
        {ordered_json::array({"127.0.0.3", "abc"}), "127.0.0.3:0"},
        {ordered_json::array({"127.0.0.3", "47831x"}), "127.0.0.3:47831"},
        {ordered_json::array({"127.0.0.3", 47832.9}), "127.0.0.3:47832"},
        {ordered_json::array({"127.0.0.3", nullptr}), "127.0.0.3:0"},
        {ordered_json::array(), ":47830"},
    };
    for (const auto& [params, last] : cases)
    {
        SCOPED_TRACE(params.dump());
        EXPECT_EQ(host.call("rmConnect", params), true);
        EXPECT_EQ(Settings(settingsFile).value("lastPhone"), last);
        EXPECT_EQ(host.call("rmDisconnect"), true);
    }
}

// Covers three states in turn: no connection yet, after a disconnect, and a connection whose
// handshake never finishes.
TEST_F(HostTest, rmSendAnswersFalseWithoutAnEstablishedSession)
{
    HostUnderTest host(settingsFile);
    EXPECT_EQ(host.call("rmSend", {R"({"t":"p"})"}), false);
    EXPECT_EQ(host.call("rmDisconnect"), true); // no connection: nothing to do
    EXPECT_EQ(host.call("rmSend"), false);

    auto o = phoneOptions(host.link.beaconPort());
    o.fault = SimPhone::Fault::silent; // takes the connection, never answers the hi
    SimPhone phone(o);
    ASSERT_TRUE(phone.start()) << phone.error();
    host.call("rmConnect", {"127.0.0.1", phone.port(), phoneCode});
    // Waits for the phone to accept, so the send below meets an open connection without a session
    // and not merely one still being opened.
    ASSERT_TRUE(phone.waitFor([&] { return phone.acceptedCount() > 0; }, 5000));
    EXPECT_EQ(host.call("rmSend", {R"({"t":"p","k":"FADER|Mic 1","v":0.5})"}), false);
    EXPECT_EQ(host.call("rmDisconnect"), true);
    EXPECT_TRUE(host.events.empty()); // a disconnect by the user reports nothing
}

TEST_F(HostTest, rmPhonesListsTheSimulatedPhone)
{
    HostUnderTest host(settingsFile);
    // The host has to exist first: its link picks a free beacon port, and the phone must send its
    // beacons there.
    SimPhone phone(phoneOptions(host.link.beaconPort()));
    ASSERT_TRUE(phone.start()) << phone.error();
    // The list fills only once a beacon has been heard, and the phone sends one every 100 ms, so
    // it is asked for again until it is not empty.
    ASSERT_TRUE(host.queue.runUntil([&] { return !host.call("rmPhones").empty(); }, 5000));
    const ordered_json list = host.call("rmPhones");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["ip"], "127.0.0.1");
    EXPECT_EQ(list[0]["name"], "HP Simulasi");
    EXPECT_EQ(list[0]["port"], phone.port());
    EXPECT_EQ(list[0]["uid"], phoneUid);
}

// ---- pairing ----

TEST_F(HostTest, aCodePairingKeepsTheTokenInTheStoreAndThenReconnectsByProof)
{
    HostUnderTest host(settingsFile);
    SimPhone phone(phoneOptions(host.link.beaconPort()));
    ASSERT_TRUE(phone.start()) << phone.error();

    EXPECT_EQ(host.call("rmConnect", {"127.0.0.1", phone.port(), phoneCode}), true);
    const auto welcome = host.waitWelcome();
    ASSERT_TRUE(welcome) << "no welcome";

    // The hello: its four members in order, this computer's id and name, the code as typed.
    const ordered_json hello = ordered_json::parse(phone.lastHello());
    // Parsed as ordered_json, which keeps the members as they were sent, so the comparison checks
    // their order and that there is no fifth.
    std::vector<std::string> members;
    for (const auto& [k, v] : hello.items())
        members.push_back(k);
    EXPECT_EQ(members, (std::vector<std::string>{"t", "code", "id", "name"}));
    EXPECT_EQ(hello["code"], phoneCode);
    EXPECT_EQ(hello["id"], host.properties.value("clientId"));
    EXPECT_EQ(hello["name"], "Komputer Uji");

    // The page sees the welcome without its token; the store has the token; the file does not.
    const ordered_json shown = ordered_json::parse(welcome->text);
    EXPECT_EQ(shown["t"], "welcome");
    EXPECT_EQ(shown["uid"], phoneUid);
    EXPECT_FALSE(shown.contains("token"));
    // Tokens are filed under "tok_" and the phone's id, not its address, so a phone can change
    // address and keep its pairing.
    const CredentialStore::Item stored = host.tokens.read(std::string("tok_") + phoneUid);
    ASSERT_EQ(stored.status, CredentialStore::Status::found);
    EXPECT_TRUE(isHex64(stored.value));
    const std::string file = fileText(settingsFile);
    EXPECT_EQ(file.find(stored.value), std::string::npos);
    // Not even the name of the token's setting may be in the file.
    EXPECT_EQ(file.find("tok_"), std::string::npos);
    EXPECT_EQ(host.properties.value("uidForIp_127.0.0.1"), phoneUid);
    EXPECT_EQ(host.properties.value("lastPhone"), "127.0.0.1:" + std::to_string(phone.port()));
    // Goes through all events so far, not just the welcome, as any of them could carry the token
    // to the page.
    for (const Event& e : host.events)
        EXPECT_EQ(e.text.find(stored.value), std::string::npos) << e.name;

    // A later connect with an empty code proves the pairing instead.
    EXPECT_EQ(host.call("rmDisconnect"), true);
    host.queue.drain(); // lines the first connection posted before it was closed
    // Marks where the second connection's events start; without it waitWelcome would find the
    // first welcome again and pass at once.
    const size_t before = host.events.size();
    host.call("rmConnect", {"127.0.0.1", phone.port()});
    ASSERT_TRUE(host.waitWelcome(before)) << "no welcome on the proof";
    const ordered_json proofHello = ordered_json::parse(phone.lastHello());
    // The hello still has its code member, now empty, and a proof of 64 hex digits beside it.
    EXPECT_EQ(proofHello["code"], "");
    EXPECT_TRUE(isHex64(proofHello.value("proof", "")));
    EXPECT_EQ(host.events[before].name, "rm"); // the welcome comes first, nothing was lost on the way
    EXPECT_NE(host.events[before].text.find("\"welcome\""), std::string::npos);
}

TEST_F(HostTest, aFailedProofKeepsThePairingUntilANewCodePairingReplacesIt)
{
    HostUnderTest host(settingsFile);
    auto o = phoneOptions(host.link.beaconPort());
    o.stateFile = dir.filePath(QStringLiteral("phone-pairings.json")).toStdString();
    const std::string tokenKey = std::string("tok_") + phoneUid;
    std::string first;
    {
        // The block ends this phone before the next one is started, leaving the host with a
        // pairing that the next one is then unable to prove.
        SimPhone phone(o);
        ASSERT_TRUE(phone.start()) << phone.error();
        host.call("rmConnect", {"127.0.0.1", phone.port(), phoneCode});
        ASSERT_TRUE(host.waitWelcome());
        host.call("rmDisconnect");
        first = host.tokens.read(tokenKey).value;
        ASSERT_TRUE(isHex64(first));
    }
    // Something at the phone's address that cannot prove the pairing.
    o.fault = SimPhone::Fault::wrongSproof;
    SimPhone phone(o);
    ASSERT_TRUE(phone.start()) << phone.error();
    // Connects, waits for the close and returns its reason, or "no close" if none came in time. On
    // the way it checks that no event of this attempt brought a welcome to the page.
    const auto connectAndClose = [&](const std::string& code) {
        const size_t before = host.events.size();
        host.call("rmConnect", {"127.0.0.1", phone.port(), code});
        const auto closed = host.waitEvent("rmclosed", [](const std::string&) { return true; }, before);
        for (size_t i = before; i < host.events.size(); ++i)
            EXPECT_EQ(host.events[i].text.find("\"welcome\""), std::string::npos) << "an unproven welcome reached the page";
        return closed ? closed->text : std::string("no close");
    };
    // Looks at both halves of a pairing: the token in the credential store and, through a new
    // Settings, the address's phone id on disk.
    const auto pairingKept = [&] {
        return host.tokens.read(tokenKey).value == first && Settings(settingsFile).value("uidForIp_127.0.0.1") == phoneUid;
    };

    // The page gets pairing::replacementReason here, which connectionClosed gives for the ending
    // phoneUnproven in place of the link's own reason.
    EXPECT_EQ(connectAndClose(""), pairing::replacementReason);
    EXPECT_TRUE(pairingKept());
    // A connect without a code still offers the stored proof.
    EXPECT_EQ(connectAndClose(""), pairing::replacementReason);
    EXPECT_TRUE(isHex64(ordered_json::parse(phone.lastHello()).value("proof", "")));
    EXPECT_TRUE(pairingKept());
    // A wrong code is refused and the stored pairing stays.
    EXPECT_NE(connectAndClose("000000"), "no close");
    // A typed code takes the place of the proof, even though a token for this phone is stored.
    EXPECT_EQ(ordered_json::parse(phone.lastHello()).count("proof"), 0u);
    EXPECT_TRUE(pairingKept());

    // The typed code pairs afresh, without a proof; only its welcome replaces the token.
    const size_t before = host.events.size();
    // The phone still has its wrongSproof fault, which spoils only the proof of a stored pairing;
    // pairing by code goes through.
    host.call("rmConnect", {"127.0.0.1", phone.port(), phoneCode});
    ASSERT_TRUE(host.waitWelcome(before));
    EXPECT_EQ(ordered_json::parse(phone.lastHello()).count("proof"), 0u);
    const std::string second = host.tokens.read(tokenKey).value;
    EXPECT_TRUE(isHex64(second));
    // Each pairing by code brings a new token, so an equal one would mean that the old one was
    // never replaced.
    EXPECT_NE(second, first);
}

TEST_F(HostTest, theTokenIsLookedUpUnderAFreshBeaconsPhoneIdBeforeTheStoredMapping)
{
    HostUnderTest host(settingsFile);
    // The stored mapping says aaaa and the beacon below says bbbb; each has a token of its own, so
    // the token returned shows which id was used.
    host.properties.setValue("uidForIp_127.0.0.7", "aaaa");
    ASSERT_TRUE(host.tokens.write("tok_aaaa", tokenA));
    ASSERT_TRUE(host.tokens.write("tok_bbbb", tokenB));

    EXPECT_EQ(host.pairing.tokenFor("127.0.0.7"), tokenA);
    host.link.beaconHeard("127.0.0.7", R"({"tolva":1,"uid":"bbbb"})");
    EXPECT_EQ(host.pairing.tokenFor("127.0.0.7"), tokenB);
    host.link.beaconHeard("127.0.0.7", R"({"tolva":1})"); // a beacon without phone id: the mapping again
    EXPECT_EQ(host.pairing.tokenFor("127.0.0.7"), tokenA);
    // An address with neither a beacon nor a mapping gives an empty token, not an error.
    EXPECT_EQ(host.pairing.tokenFor("127.0.0.8"), "");
}

TEST_F(HostTest, theCloseOfAConnectionActsOnlyForTheConnectionThereNow)
{
    HostUnderTest host(settingsFile);
    host.properties.setValue("uidForIp_127.0.0.7", "aaaa");
    ASSERT_TRUE(host.tokens.write("tok_aaaa", tokenA));
    ASSERT_TRUE(host.tokens.write("tok_bbbb", tokenB));
    // Holds after every case: whatever the reason of a close, it removes neither a token nor the
    // mapping. Only a new pairing may replace them.
    const auto bothKept = [&] {
        return host.tokens.read("tok_aaaa").value == tokenA && host.tokens.read("tok_bbbb").value == tokenB &&
               Settings(settingsFile).value("uidForIp_127.0.0.7") == "aaaa";
    };
    // Nothing listens at 127.0.0.7:1; the closes below are the ones a connection could post.
    const auto open = [&] {
        // Returns the serial the link gave this connect; a close that carries another serial
        // belongs to a connection that is gone.
        host.call("rmConnect", {"127.0.0.7", 1});
        return host.link.currentConnection();
    };
    struct Case
    {
        const char* what;
        std::function<uint64_t()> closeOf; // the serial the close carries
        RemoteLink::Ending ending;
        // The texts of the rmclosed events expected; empty where the close must be ignored.
        std::vector<std::string> page;
    };
    const Case cases[] = {
        { "a failed proof, after beacons at the address switched to another paired id", [&] {
              // Taken before the beacon, though the connection stays the current one. From here on
              // the address looks up bbbb, so acting on the address's present id would hit the
              // wrong pairing.
              const uint64_t serial = open();
              host.link.beaconHeard("127.0.0.7", R"({"tolva":1,"uid":"bbbb"})");
              return serial;
          }, RemoteLink::Ending::phoneUnproven, { pairing::replacementReason } },
        { "a failed proof of a connection already replaced by the next connect", [&] {
              // The second open() makes this serial out of date, so the page must not be told that
              // the connection it is now waiting for has failed.
              const uint64_t old = open();
              open();
              return old;
          }, RemoteLink::Ending::phoneUnproven, {} },
        { "a lost link of a connection the user disconnected", [&] {
              const uint64_t old = open();
              host.call("rmDisconnect");
              return old;
          }, RemoteLink::Ending::other, {} },
        { "any other reason of the current connection", [&] { return open(); }, RemoteLink::Ending::other,
          { "sambungan ke HP terputus" } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Has to run before the events are cleared: it opens the connections, and only what the
        // close itself causes may be counted.
        const uint64_t serial = c.closeOf();
        host.events.clear();
        // Called directly. What the link posts about its own failed attempts stays in host.queue,
        // which this test never runs, so it cannot add events.
        host.pairing.connectionClosed("sambungan ke HP terputus", c.ending, serial);
        std::vector<std::string> texts;
        for (const auto& e : host.events)
            texts.push_back(e.name + ":" + e.text);
        std::vector<std::string> expected;
        for (const auto& t : c.page)
            expected.push_back("rmclosed:" + t);
        EXPECT_EQ(texts, expected);
        EXPECT_TRUE(bothKept());
        host.call("rmDisconnect");
    }
}

TEST_F(HostTest, aWelcomeThatNoCodeOrProofStandsBehindPairsNothing)
{
    // A stranger's welcome naming the paired phone's id, with a token of its own.
    HostUnderTest host(settingsFile);
    host.properties.setValue("uidForIp_127.0.0.7", "aaaa");
    ASSERT_TRUE(host.tokens.write("tok_aaaa", tokenA));
    // Names the id of the stored pairing but carries tokenB, so if it were believed, tokenA would
    // be overwritten.
    const std::string stranger = R"({"t":"welcome","uid":"aaaa","token":")" + tokenB + R"("})";
    struct Case
    {
        const char* what;
        std::function<uint64_t()> welcomeOf; // the connection the welcome arrives on
    };
    // The first welcome comes on the current connection, but nothing was typed or stored for it.
    // The second had a typed code, but its connection is no longer the current one. Either lack
    // alone must be enough to store nothing.
    const Case cases[] = {
        { "a connect with neither a typed code nor a stored token", [&] {
              host.call("rmConnect", {"127.0.0.9", 1});
              return host.link.currentConnection();
          } },
        { "a connection already replaced by the next connect", [&] {
              host.call("rmConnect", {"127.0.0.9", 1, phoneCode});
              const uint64_t old = host.link.currentConnection();
              host.call("rmConnect", {"127.0.0.7", 1, phoneCode});
              return old;
          } },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.pairing.lineFromPhone(stranger, c.welcomeOf());
        EXPECT_EQ(host.tokens.read("tok_aaaa").value, tokenA);
        EXPECT_EQ(Settings(settingsFile).value("uidForIp_127.0.0.9"), "");
        EXPECT_EQ(Settings(settingsFile).value("uidForIp_127.0.0.7"), "aaaa");
        EXPECT_EQ(host.events.back().text, R"({"t":"welcome","uid":"aaaa"})"); // shown all the same
        host.call("rmDisconnect");
    }
}

TEST_F(HostTest, aWelcomeIsFilteredBeforeItIsStoredOrShown)
{
    HostUnderTest host(settingsFile);
    const std::string t64 = tokenA;
    // 64 hex digits with five other characters in the middle. These are removed before the length
    // is checked, so the token is stored as t64.
    const std::string dashed = t64.substr(0, 32) + "-XYZ-" + t64.substr(32);
    struct Case
    {
        std::string line;
        std::string uid;   // the phone id filed under the address; empty: nothing filed
        bool tokenStored;  // t64 stored under that phone id
        std::string shown; // what the page receives
    };
    // Ids keep only lowercase hex digits, at most 32: "AB12cd" is filed as 12cd, and 40 times e as
    // 32. Tokens of 63 or 65 digits, or of capital A, are not stored. The token is taken out of
    // what the page sees whether it was stored or not, but only in a welcome; a state line passes
    // unchanged.
    const Case cases[] = {
        {R"({"t":"welcome","uid":"AB12cd","tag":"x"})", "12cd", false, R"({"t":"welcome","uid":"AB12cd","tag":"x"})"},
        {R"({"t":"welcome","uid":"aaaa","token":")" + t64 + R"(","tag":"x","ver":"1.0.0"})", "aaaa", true,
         R"({"t":"welcome","uid":"aaaa","tag":"x","ver":"1.0.0"})"},
        {R"({"t":"welcome","uid":"bbbb","token":")" + t64.substr(1) + R"("})", "bbbb", false, R"({"t":"welcome","uid":"bbbb"})"},
        {R"({"t":"welcome","uid":"cccc","token":")" + t64 + R"(0"})", "cccc", false, R"({"t":"welcome","uid":"cccc"})"},
        {R"({"t":"welcome","uid":"dddd","token":")" + dashed + R"("})", "dddd", true, R"({"t":"welcome","uid":"dddd"})"},
        {R"({"t":"welcome","uid":"eeee","token":")" + std::string(64, 'A') + R"("})", "eeee", false, R"({"t":"welcome","uid":"eeee"})"},
        {R"({"t":"welcome","uid":")" + std::string(40, 'e') + R"("})", std::string(32, 'e'), false,
         R"({"t":"welcome","uid":")" + std::string(40, 'e') + R"("})"},
        {R"({"t":"welcome","token":")" + t64 + R"("})", "", false, R"({"t":"welcome"})"},
        {R"("welcome" is not json)", "", false, "null"},
        {R"({"t":"state","token":"kept","n":1.5})", "", false, R"({"t":"state","token":"kept","n":1.5})"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // Each case its own connection, paired by code (nothing listens at port 1).
        host.call("rmConnect", {"127.0.1." + std::to_string(++n), 1, phoneCode});
        host.events.clear();
        // Fed in directly, without a phone, so its one event is there as soon as the call returns.
        host.pairing.lineFromPhone(c.line, host.link.currentConnection());
        ASSERT_EQ(host.events.size(), 1u);
        EXPECT_EQ(host.events[0].name, "rm");
        EXPECT_EQ(host.events[0].text, c.shown);
        Settings file(settingsFile);
        // An empty expected id also matches a setting that does not exist, which is how the cases
        // that file nothing are checked.
        EXPECT_EQ(file.value("uidForIp_" + host.currentIp), c.uid);
        if (!c.uid.empty())
        {
            const auto item = host.tokens.read("tok_" + c.uid);
            // Compares two truths, so the line fails both when a token is missing and when one was
            // stored that should have been refused.
            EXPECT_EQ(item.status == CredentialStore::Status::found && item.value == t64, c.tokenStored);
            host.tokens.remove("tok_" + c.uid);
        }
        // Whatever the case, no token setting may appear in the file.
        EXPECT_TRUE(file.keysStartingWith("tok_").empty());
    }
}

TEST_F(HostTest, aTokenFoundInTheSettingsFileMovesIntoTheCredentialStore)
{
    {
        // Writes the file before any host exists, as a computer would have it that still kept its
        // tokens there.
        Settings old(settingsFile);
        old.setValue("uidForIp_127.0.0.8", "cccc");
        old.setValue("tok_cccc", tokenA);
        old.setValue("tok_eeee", tokenB);
        ASSERT_TRUE(old.saveIfNeeded());
    }
    {
        CredentialStore store;
        ASSERT_TRUE(store.write("tok_eeee", tokenA)); // the store's own item wins over the file's
    }
    // Building the host calls pairing.start(), and the file is read right after, so the move has
    // to be done and saved by then.
    HostUnderTest host(settingsFile);
    const std::string file = fileText(settingsFile);
    EXPECT_EQ(file.find(tokenA), std::string::npos);
    // The file's token for eeee goes away too, although the store did not take it: the store had
    // an item already.
    EXPECT_EQ(file.find(tokenB), std::string::npos);
    EXPECT_EQ(file.find("tok_"), std::string::npos);
    EXPECT_EQ(host.pairing.tokenFor("127.0.0.8"), tokenA);
    EXPECT_EQ(host.tokens.read("tok_eeee").value, tokenA);
    EXPECT_FALSE(host.properties.value("clientId").empty());
}

TEST_F(HostTest, theClientIdIsMadeOnceAs32HexDigits)
{
    std::string first;
    {
        // The block ends the first host, so the second one can know the id only from the file.
        HostUnderTest host(settingsFile);
        first = host.properties.value("clientId");
    }
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(wire::hexOnly(first), first);
    HostUnderTest again(settingsFile);
    EXPECT_EQ(again.properties.value("clientId"), first);
}

TEST_F(HostTest, withoutASettingsFileNothingIsStoredAndTheHelloSaysUnknown)
{
    // A plain file in the folder's place, so that the host has to start without its settings.
    QFile blocker(dir.filePath(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    HostUnderTest host(settingsFile);
    ASSERT_FALSE(host.properties.available());
    // Still answers true although nothing can be kept; rmInfo below goes on saying en.
    EXPECT_EQ(host.call("rmSetLang", {"id"}), true);
    EXPECT_EQ(host.call("rmInfo").dump(), R"({"computer":"Komputer Uji","last":"","ver":"1.0.7","lang":"en"})");

    SimPhone phone(phoneOptions(host.link.beaconPort()));
    ASSERT_TRUE(phone.start()) << phone.error();
    host.call("rmConnect", {"127.0.0.1", phone.port(), phoneCode});
    // Pairing works without a settings file, but nothing outlasts it: no token goes into the store
    // and no address is remembered.
    ASSERT_TRUE(host.waitWelcome());
    // Sent in place of the clientId, which has nowhere to be stored.
    EXPECT_EQ(ordered_json::parse(phone.lastHello())["id"], "unknown");
    EXPECT_EQ(host.tokens.read(std::string("tok_") + phoneUid).status, CredentialStore::Status::notFound);
    EXPECT_EQ(host.call("rmInfo")["last"], "");

    // Even with no pairing stored, the ending phoneUnproven gives the page
    // pairing::replacementReason and not the text passed in.
    host.pairing.connectionClosed(RemoteLink::reasonUnverified, RemoteLink::Ending::phoneUnproven,
                                  host.link.currentConnection());
    EXPECT_EQ(host.events.back().text, pairing::replacementReason);
}

// ---- a hostile phone ----

TEST_F(HostTest, aHostilePhoneNeitherCrashesTheHostNorTouchesAStoredPairing)
{
    HostUnderTest host(settingsFile);
    host.call("rmConnect", {"127.0.0.1", 1, phoneCode}); // nothing listens at port 1
    // The serial of the one connection in this test; it stays current because nothing connects or
    // disconnects after it.
    const uint64_t serial = host.link.currentConnection();
    host.properties.setValue("uidForIp_127.0.0.1", "aaaa");
    ASSERT_TRUE(host.tokens.write("tok_aaaa", tokenA));
    const auto pairingKept = [&] {
        return host.properties.value("uidForIp_127.0.0.1") == "aaaa" && host.tokens.read("tok_aaaa").value == tokenA;
    };
    // Words the phone may choose freely. The Ending passed with them decides what happens, never
    // the text, so the page gets them as they are.
    const std::string phoneWords = "HP tidak terverifikasi (bukan HP yang dipasangkan)";
    // Well-formed JSON with a valid token, so only its depth speaks against it; a parser that
    // called itself for each level could run out of stack.
    const std::string deep = R"({"t":"welcome","uid":"bbbb","token":")" + tokenB + R"(","x":)" +
                             std::string(100000, '[') + std::string(100000, ']') + "}";
    struct Case
    {
        const char* what;
        std::function<void()> phoneDoes;
        std::vector<std::string> page; // the events' texts, in order
    };
    const Case cases[] = {
        { "a welcome nested 100,000 deep reaches the page as a damaged line", [&] { host.pairing.lineFromPhone(deep, 1); },
          { "null" } },
        { "the phone's own words of a failed proof are only a reason",
          [&] { host.pairing.connectionClosed(phoneWords, RemoteLink::Ending::other, serial); }, { phoneWords } },
        { "later welcomes of a connection pass to the page and pair nothing", [&] {
              // The first welcome uses up the typed code: it names aaaa and has no token. The
              // hundred after it name bbbb on the same serial and must store nothing.
              host.pairing.lineFromPhone(R"({"t":"welcome","uid":"aaaa"})", serial);
              for (int i = 0; i < 100; ++i)
                  host.pairing.lineFromPhone(R"({"t":"welcome","uid":"bbbb","token":")" + tokenB + R"("})", serial);
          },
          {} },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        host.events.clear();
        c.phoneDoes();
        std::vector<std::string> texts;
        for (const auto& e : host.events)
            texts.push_back(e.text);
        // An empty page means that the texts are not compared here but after the loop. That works
        // only because such a case comes last, as the next one would clear the events.
        if (!c.page.empty())
        {
            EXPECT_EQ(texts, c.page);
        }
        EXPECT_TRUE(pairingKept());
        EXPECT_EQ(host.tokens.read("tok_bbbb").status, CredentialStore::Status::notFound);
    }
    EXPECT_EQ(host.events.size(), 101u); // every later welcome still reached the page, without its token
    EXPECT_EQ(host.events.back().text, R"({"t":"welcome","uid":"bbbb"})");
}

TEST_F(HostTest, aPlainDenialInTheWordsOfAFailedProofLeavesThePairing)
{
    // Anything that answers at the phone's address can send this before the key exchange.
    HostUnderTest host(settingsFile);
    host.properties.setValue("uidForIp_127.0.0.1", "aaaa");
    ASSERT_TRUE(host.tokens.write("tok_aaaa", tokenA));
    // A bare socket, not a SimPhone, so the test decides every byte that is sent, and it answers
    // before any keys are agreed.
    tolva::TcpSocket listener, conn;
    ASSERT_TRUE(listener.listen("127.0.0.1", 0));
    // With an empty code and a stored token this connect rests on the pairing, so a mistaken
    // reaction would have something to remove.
    host.call("rmConnect", {"127.0.0.1", listener.localPort(), ""});
    ASSERT_EQ(listener.accept(conn, 10000), tolva::Wait::ready);
    // One line of plain JSON; the newline ends it for the link.
    const std::string denial = "{\"t\":\"denied\",\"why\":\"HP tidak terverifikasi (bukan HP yang dipasangkan)\"}\n";
    conn.write(denial.data(), denial.size());
    const auto closed = host.waitEvent("rmclosed", [](const std::string&) { return true; });
    ASSERT_TRUE(closed);
    // The text reaches the page unchanged and is not turned into pairing::replacementReason, which
    // is kept for a proof that really failed.
    EXPECT_EQ(closed->text, "HP tidak terverifikasi (bukan HP yang dipasangkan)");
    EXPECT_EQ(host.tokens.read("tok_aaaa").value, tokenA);
    EXPECT_EQ(host.properties.value("uidForIp_127.0.0.1"), "aaaa");
}

TEST_F(HostTest, aBridgeMessageOfTheWrongShapeIsIgnoredAndNeverThrows)
{
    HostUnderTest host(settingsFile);
    const std::string deepParams = std::string(100000, '[') + std::string(100000, ']');
    // Each has one thing wrong: the event id, its type, the payload, the function's name, the type
    // or depth of the params, the outer form, or no JSON at all.
    const std::string ignored[] = {
        R"({"eventId":5,"payload":{"name":"rmInfo","params":[],"resultId":1}})",
        R"({"eventId":["__juce__invoke"],"payload":{"name":"rmInfo"}})",
        R"({"eventId":"__juce__invoke","payload":[1]})",
        R"({"eventId":"__juce__invoke","payload":{"name":7,"params":[],"resultId":1}})",
        R"({"eventId":"__juce__invoke","payload":{"name":"rmSend","params":{"0":"x"},"resultId":1}})",
        R"({"eventId":"__juce__invoke","payload":{"name":"rmSend","params":)" + deepParams + R"(,"resultId":1}})",
        R"(["__juce__invoke"])",
        "not json",
    };
    for (const std::string& message : ignored)
    {
        // Cut short because one of the messages is over 200,000 characters long.
        SCOPED_TRACE(message.substr(0, 80));
        // No value means that no answer goes back to the page.
        EXPECT_FALSE(host.pairing.bridgeMessage(message));
    }
    const auto answer = host.pairing.bridgeMessage(
        R"({"eventId":"__juce__invoke","payload":{"name":"rmSetLang","params":[{"x":1}],"resultId":9}})");
    ASSERT_TRUE(answer);
    // The resultId of the call comes back as promiseId, which tells the page which call was
    // answered.
    EXPECT_EQ(answer->dump(), R"({"promiseId":9,"result":true})");
    EXPECT_EQ(host.properties.value("lang"), "en"); // an argument of the wrong kind is converted, not obeyed
    // Missing params count as none, unlike params of the wrong type above. A resultId that is an
    // object is not sent back; the call is answered with null in its place.
    const auto odd = host.pairing.bridgeMessage(R"({"eventId":"__juce__invoke","payload":{"name":"rmInfo","resultId":{"a":1}}})");
    ASSERT_TRUE(odd);
    EXPECT_TRUE((*odd)["promiseId"].is_null());
}
