// What the host tests share: a Qt application object, a message queue standing in for the
// program's message thread, and the host's non-widget half wired the way MainComponent wires it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "CredentialStore.h"
#include "Pairing.h"
#include "RemoteLink.h"
#include "Settings.h"
#include "SimPhone.h"

namespace hosttest
{
using nlohmann::ordered_json;

// The credential store's thread wants an application object, as in the program.
class QtApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "host_test";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
    }
    void TearDown() override { delete app; }

private:
    QCoreApplication* app = nullptr;
};

// A real Secret Service of the test's own: a private session bus with gnome-keyring on it, its
// keyring unlocked, in a scratch home, so no user's keyring or settings are ever touched. The
// keyring daemon leaves with its bus.
class PrivateSecretService : public QtApplication
{
public:
    void SetUp() override
    {
        char tmpl[] = "/tmp/tolva-keyring-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch = tmpl;
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
            setenv(var, scratch.c_str(), 1);
        const std::string runtime = scratch + "/run";
        ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

        FILE* bus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        ASSERT_NE(bus, nullptr);
        char address[512] = {0}, pid[32] = {0};
        const bool read = fgets(address, sizeof address, bus) != nullptr && fgets(pid, sizeof pid, bus) != nullptr;
        pclose(bus);
        ASSERT_TRUE(read) << "no session bus (package dbus)";
        address[strcspn(address, "\n")] = 0;
        busPid = atoi(pid);
        setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
        ASSERT_EQ(system("printf tolva-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1"), 0)
            << "no keyring daemon (package gnome-keyring)";
        QtApplication::SetUp();
    }

    void TearDown() override
    {
        QtApplication::TearDown();
        if (busPid > 0)
            kill(busPid, SIGTERM);
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    }

private:
    std::string scratch;
    pid_t busPid = 0;
};

// Calls the link posts, run on the test's thread (the message thread here) in posting order.
class MessageQueue
{
public:
    RemoteLink::PostFunction poster()
    {
        return [this](std::function<void()> call) {
            std::lock_guard<std::mutex> g(m);
            calls.push_back(std::move(call));
            cv.notify_all();
        };
    }

    // Runs what has been posted so far.
    void drain()
    {
        runUntil([] { return true; }, 0);
    }

    // Runs posted calls until pred() holds or timeoutMs have passed.
    bool runUntil(const std::function<bool()>& pred, int timeoutMs = 10000)
    {
        using clock = std::chrono::steady_clock;
        const auto end = clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            std::deque<std::function<void()>> batch;
            {
                std::unique_lock<std::mutex> l(m);
                if (calls.empty())
                    cv.wait_until(l, std::min(end, clock::now() + std::chrono::milliseconds(20)));
                batch.swap(calls);
            }
            for (auto& call : batch)
                call();
            if (pred())
                return true;
            if (clock::now() >= end)
                return false;
        }
    }

private:
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::function<void()>> calls;
};

inline RemoteLink::Options linkOptions()
{
    RemoteLink::Options o;
    o.beaconPort = 0; // a free port: the phones of a test beacon there
    o.attemptPauseMs = 10;
    o.attemptTimeoutMs = 1000;
    return o;
}

constexpr const char* phoneUid = "0123456789abcdef0123456789abcdef";
constexpr const char* phoneCode = "123456";

inline SimPhone::Options phoneOptions(int beaconPort)
{
    SimPhone::Options o;
    o.port = 0;
    o.beaconPort = beaconPort;
    o.beaconIntervalMs = 100;
    o.meterIntervalMs = 0;
    o.code = phoneCode;
    o.uid = phoneUid;
    return o;
}

struct Event
{
    std::string name;
    std::string text;
};

// The host's model side, as MainComponent builds it, on a settings file of the test's own.
struct HostUnderTest
{
    explicit HostUnderTest(const QString& settingsFile, std::string service = CredentialStore::defaultService)
        : tokens(std::move(service)), properties(settingsFile), link(queue.poster(), linkOptions()),
          pairing(properties, tokens, currentIp, link, "Komputer Uji",
                  [this](const std::string& name, const std::string& text) { events.push_back({name, text}); })
    {
        pairing.start();
        link.lineHandler = [this](const RemoteLink::Delivery& d) { pairing.lineFromPhone(d.text, d.connection); };
        link.closeHandler = [this](const RemoteLink::Delivery& d) { pairing.connectionClosed(d.text, d.ending, d.connection); };
    }

    ordered_json call(const std::string& name, ordered_json params = ordered_json::array())
    {
        return pairing.invoke(name, params);
    }

    // Waits for the first event called `name` (after `from`) that satisfies pred.
    std::optional<Event> waitEvent(const std::string& name, const std::function<bool(const std::string&)>& pred,
                                   size_t from = 0, int timeoutMs = 10000)
    {
        std::optional<Event> found;
        queue.runUntil(
            [&] {
                for (size_t i = from; i < events.size() && !found; ++i)
                    if (events[i].name == name && pred(events[i].text))
                        found = events[i];
                return found.has_value();
            },
            timeoutMs);
        return found;
    }

    std::optional<Event> waitWelcome(size_t from = 0)
    {
        return waitEvent(
            "rm", [](const std::string& t) { return t.find("\"welcome\"") != std::string::npos; }, from);
    }

    MessageQueue queue;
    CredentialStore tokens;
    Settings properties;
    std::string currentIp;
    std::vector<Event> events;
    RemoteLink link;
    Pairing pairing;
};

inline std::string fileText(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool isHex64(const std::string& s)
{
    return s.size() == 64 && wire::hexOnly(s) == s;
}
} // namespace hosttest
