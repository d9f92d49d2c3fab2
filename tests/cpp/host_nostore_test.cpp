// The host when no credential store answers: tokens count as absent and are never written to a
// file in its place. The session bus address points at nothing, as on a desktop without one.
#include <cstdlib>

#include "host_support.h"

using namespace hosttest;

namespace
{
class NoStoreApplication : public QtApplication
{
public:
    void SetUp() override
    {
        scratch = std::make_unique<QTemporaryDir>();
        const std::string address = "unix:path=" + scratch->filePath(QStringLiteral("no-bus")).toStdString();
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        QtApplication::SetUp();
    }

private:
    std::unique_ptr<QTemporaryDir> scratch;
};
const auto* qtApplication = ::testing::AddGlobalTestEnvironment(new NoStoreApplication);
} // namespace

TEST(NoCredentialStore, aPairingWorksButItsTokenIsKeptNowhereAndNeverInTheFile)
{
    QTemporaryDir dir;
    const QString settingsFile = dir.filePath(QStringLiteral("Tolva Remote/Tolva Remote.settings"));
    const std::string fileToken = "cccc000000000000000000000000000000000000000000000000000000000003";
    {
        Settings old(settingsFile);
        old.setValue("uidForIp_127.0.0.1", phoneUid);
        old.setValue(std::string("tok_") + phoneUid, fileToken);
        ASSERT_TRUE(old.saveIfNeeded());
    }
    HostUnderTest host(settingsFile);
    EXPECT_EQ(host.tokens.read("tok_x").status, CredentialStore::Status::unavailable);
    EXPECT_FALSE(host.tokens.write("tok_x", "y"));

    // A token left in the file is not lost, but without a store it counts as absent.
    EXPECT_EQ(host.pairing.tokenFor("127.0.0.1"), "");
    EXPECT_EQ(Settings(settingsFile).value(std::string("tok_") + phoneUid), fileToken);

    SimPhone phone(phoneOptions(host.link.beaconPort()));
    ASSERT_TRUE(phone.start()) << phone.error();
    host.call("rmConnect", {"127.0.0.1", phone.port(), phoneCode});
    const auto welcome = host.waitWelcome();
    ASSERT_TRUE(welcome);
    EXPECT_FALSE(ordered_json::parse(welcome->text).contains("token"));
    // The page hears, before the welcome and once, that this pairing will not be remembered (the
    // store did not take it: without a session bus the store fails rather than being absent).
    std::vector<std::string> said;
    for (const auto& e : host.events)
        if (e.name == "rmstore" || e.text == welcome->text)
            said.push_back(e.name + " " + (e.name == "rm" ? "welcome" : e.text));
    EXPECT_EQ(said, (std::vector<std::string> {"rmstore unsaved-refused", "rm welcome"}));
    EXPECT_FALSE(ordered_json::parse(phone.lastHello()).contains("proof"));

    // The phone's new token went nowhere: the file holds only the old one it already had.
    const std::string file = fileText(settingsFile);
    size_t tokens = 0;
    for (size_t at = file.find("val=\""); at != std::string::npos; at = file.find("val=\"", at + 1))
        tokens += isHex64(file.substr(at + 5, 64)) && file[at + 69] == '"';
    EXPECT_EQ(tokens, 1u);
    EXPECT_NE(file.find(fileToken), std::string::npos);
}
