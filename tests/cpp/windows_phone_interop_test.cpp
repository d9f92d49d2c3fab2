// The desktop's link on Linux against the simulated phone built for Windows, running under Wine:
// pairing by code, the pairing proved again by a second start of the phone (read back from the
// file the Windows build wrote), and a change echoed. Started by ./tolva.sh windows, which names
// the phone program and Wine in TOLVA_WINDOWS_PHONE and TOLVA_WINE.
#include "link_support.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

using json = nlohmann::ordered_json;

namespace
{

// Wine's first start of a program in a fresh prefix takes seconds.
constexpr int startBoundMs = 60000;

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// tolva-phone.exe under Wine, with its output read until it has printed its code and port.
class WindowsPhone
{
public:
    explicit WindowsPhone(const std::string& stateFile)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        pid = ::fork();
        if (pid == 0)
        {
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            const std::string wine = env("TOLVA_WINE"), phone = env("TOLVA_WINDOWS_PHONE");
            ::execl(wine.c_str(), wine.c_str(), phone.c_str(), "--port", "0", "--interval", "0", "--changes", "0",
                    "--code", "246810", "--name", "HP Wine", "--state", stateFile.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        output = out[0];
        readUntilReady();
    }

    ~WindowsPhone()
    {
        if (pid > 0)
        {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
        if (output >= 0)
            ::close(output);
    }

    int port = 0;
    std::string code, text;

private:
    void readUntilReady()
    {
        const std::regex codeLine("Code: ([0-9]{6})\r?\n"), portLine("type 127\\.0\\.0\\.1, port ([0-9]+)\\)");
        // The port counts only with the bracket after it: Wine may hand over the line in pieces,
        // and "port 368" is the start of "port 36829".
        std::smatch c, p;
        char buf[512];
        pollfd pfd {output, POLLIN, 0};
        while (!(std::regex_search(text, c, codeLine) && std::regex_search(text, p, portLine)))
        {
            if (::poll(&pfd, 1, startBoundMs) != 1)
                return;
            const ssize_t n = ::read(output, buf, sizeof buf);
            if (n <= 0)
                return;
            text.append(buf, size_t(n));
        }
        code = c[1].str();
        port = std::stoi(p[1].str());
    }

    pid_t pid = -1;
    int output = -1;
};

json lineOfType(const linktest::Probe& probe, const std::string& t)
{
    for (const auto& l : probe.lines)
    {
        const json j = json::parse(l, nullptr, false);
        if (j.is_object() && j.value("t", "") == t)
            return j;
    }
    return nullptr;
}

} // namespace

TEST(WindowsPhone, pairsByCodeProvesThePairingAfterARestartAndEchoesAChange)
{
    ASSERT_FALSE(env("TOLVA_WINE").empty() || env("TOLVA_WINDOWS_PHONE").empty())
        << "set TOLVA_WINE and TOLVA_WINDOWS_PHONE (./tolva.sh windows does)";
    const auto dir = std::filesystem::temp_directory_path() / ("tolva-wine-phone-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string stateFile = (dir / "pairings.json").string();

    std::string token;
    {
        WindowsPhone phone(stateFile);
        ASSERT_GT(phone.port, 0) << phone.text;
        EXPECT_NE(phone.text.find("HP Wine"), std::string::npos) << phone.text;
        linktest::Probe pc;
        pc.link.connect("127.0.0.1", phone.port, linktest::hello(phone.code), "");
        ASSERT_TRUE(pc.waitLineWith("\"welcome\"")) << (pc.reasons.empty() ? "" : pc.reasons[0]);
        token = lineOfType(pc, "welcome").value("token", "");
        EXPECT_EQ(token.size(), 64u);
    }
    EXPECT_TRUE(std::filesystem::exists(stateFile)) << "the Windows build wrote no pairing file";

    // A new start of the phone knows the computer only from its file: no code, only the token.
    WindowsPhone again(stateFile);
    ASSERT_GT(again.port, 0) << again.text;
    linktest::Probe pc;
    pc.link.connect("127.0.0.1", again.port, linktest::hello(""), token);
    ASSERT_TRUE(pc.waitLineWith("\"welcome\"")) << (pc.reasons.empty() ? "" : pc.reasons[0]);
    const json welcome = lineOfType(pc, "welcome");
    EXPECT_EQ(welcome.value("sproof", "").size(), 64u) << welcome.dump();
    EXPECT_FALSE(welcome.contains("token"));

    ASSERT_TRUE(pc.waitLineWith("\"ctl\""));
    ASSERT_TRUE(pc.link.send(R"({"t":"p","k":"FADER|Mic 1","v":-7.25})"));
    const std::string echoed = R"({"t":"p","k":"FADER|Mic 1","v":-7.25,"o":")" + welcome.value("tag", "") + "\"}";
    EXPECT_TRUE(pc.waitLineWith(echoed));

    std::filesystem::remove_all(dir);
}
