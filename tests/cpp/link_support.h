// Helpers for the phone-link tests: a message-thread stand-in that the test drains, and a
// hand-driven phone on a real loopback socket for answers no well-behaved phone would give.
#pragma once

#include "RemoteLink.h"
#include "SecureRandom.h"
#include "Socket.h"
#include "rcrypto.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace linktest
{

// Generous bound for anything the tests wait for; only a hang ever reaches it.
constexpr int hangGuardMs = 10000;

// Collects the link's posted calls; the test thread runs them, playing the message thread.
class PostQueue
{
public:
    RemoteLink::PostFunction function()
    {
        return [this](std::function<void()> call) {
            {
                std::lock_guard<std::mutex> g(lock);
                calls.push_back(std::move(call));
            }
            changed.notify_all();
        };
    }

    // Runs posted calls in order until pred() holds; false if it never did within the guard.
    bool runUntil(const std::function<bool()>& pred, int timeoutMs = hangGuardMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred())
        {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> g(lock);
                if (!changed.wait_until(g, deadline, [this] { return !calls.empty(); }))
                    return pred();
                call = std::move(calls.front());
                calls.pop_front();
            }
            call();
        }
        return true;
    }

    // Runs every call posted so far.
    void runPending()
    {
        for (;;)
        {
            std::function<void()> call;
            {
                std::lock_guard<std::mutex> g(lock);
                if (calls.empty())
                    return;
                call = std::move(calls.front());
                calls.pop_front();
            }
            call();
        }
    }

    size_t queued()
    {
        std::lock_guard<std::mutex> g(lock);
        return calls.size();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::deque<std::function<void()>> calls;
};

// A link whose callbacks record what reached the "message thread", in order.
struct Probe
{
    explicit Probe(RemoteLink::Options options = quietOptions())
        : link(queue.function(), std::move(options))
    {
        link.lineHandler = [this](const std::string& l) { lines.push_back(l); events.push_back("line " + l); };
        link.closeHandler = [this](const RemoteLink::Delivery& d) {
            reasons.push_back(d.text);
            endings.push_back(d.ending);
            events.push_back("close " + d.text);
        };
    }

    // No discovery socket unless a test asks for it.
    static RemoteLink::Options quietOptions()
    {
        RemoteLink::Options o;
        o.beaconPort = -1;
        return o;
    }

    bool waitLines(size_t n) { return queue.runUntil([&] { return lines.size() >= n || !reasons.empty(); }) && lines.size() >= n; }
    bool waitReason() { return queue.runUntil([&] { return !reasons.empty(); }); }
    // A line containing `text`, once it has arrived (or the connection ended).
    bool waitLineWith(const std::string& text)
    {
        auto has = [&] {
            for (const auto& l : lines)
                if (l.find(text) != std::string::npos)
                    return true;
            return false;
        };
        queue.runUntil([&] { return has() || !reasons.empty(); });
        return has();
    }

    PostQueue queue;
    RemoteLink link;
    std::vector<std::string> lines;
    std::vector<std::string> reasons;
    std::vector<RemoteLink::Ending> endings;
    std::vector<std::string> events;
};

inline std::string hello(const std::string& code = "123456", const std::string& id = "0123456789abcdef0123456789abcdef")
{
    return std::string("{\"t\":\"hello\",\"code\":\"") + code + "\",\"id\":\"" + id + "\",\"name\":\"Meja\"}";
}

// The phone's side of one connection, driven step by step by a test.
class RawPhone
{
public:
    explicit RawPhone(const std::string& address = "127.0.0.1") { listening = listener.listen(address, 0); }

    int port() const { return listener.localPort(); }

    bool accept() { return listening && listener.accept(conn, hangGuardMs) == tolva::Wait::ready; }

    // One line without its newline; false on end of stream or the guard.
    bool readLine(std::string& line)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hangGuardMs);
        for (;;)
        {
            const auto nl = buffer.find('\n');
            if (nl != std::string::npos)
            {
                line = buffer.substr(0, nl);
                buffer.erase(0, nl + 1);
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (conn.waitReadable(200) != tolva::Wait::ready)
                continue;
            char chunk[65536];
            const long n = conn.read(chunk, sizeof chunk);
            if (n == tolva::TcpSocket::wouldBlock)
                continue;
            if (n <= 0)
                return false;
            buffer.append(chunk, size_t(n));
        }
    }

    // True once the desktop has closed its side (bounded).
    bool seesEndOfStream()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(hangGuardMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (conn.waitReadable(200) != tolva::Wait::ready)
                continue;
            char chunk[4096];
            const long n = conn.read(chunk, sizeof chunk);
            if (n == 0 || n == -1)
                return true;
        }
        return false;
    }

    void write(const std::string& bytes) { conn.write(bytes.data(), bytes.size()); }
    void close() { conn.close(); }

    // Reads the desktop's hi and keeps its key; makes this phone's key pair.
    bool readHi(std::string* hiText = nullptr)
    {
        std::string hi;
        if (!readLine(hi))
            return false;
        if (hiText)
            *hiText = hi;
        const std::string prefix = "{\"t\":\"hi\",\"v\":1,\"epk\":\"";
        if (hi.rfind(prefix, 0) != 0)
            return false;
        auto [ok, key] = rcrypto::unb64(hi.substr(prefix.size(), 44));
        if (!ok || key.size() != 32)
            return false;
        desktopKey = key;
        secret.assign(32, 0);
        if (!secureRandom(secret.data(), 32))
            return false;
        publicKey.assign(32, 0);
        rcrypto::c25519::scalarmult(publicKey.data(), secret.data(), rcrypto::c25519::basePoint);
        return true;
    }

    std::string hiLine() const { return "{\"t\":\"hi\",\"v\":1,\"epk\":\"" + rcrypto::b64(publicKey) + "\"}"; }

    // The mirror session, as the phone derives it after sending its hi.
    void derive()
    {
        std::vector<uint8_t> shared(32);
        rcrypto::c25519::scalarmult(shared.data(), secret.data(), desktopKey.data());
        session.derive(shared, desktopKey, publicKey, false);
    }

    // Reads the desktop's hi, answers with this phone's hi, derives, reads and opens the hello.
    bool handshake(std::string* helloText = nullptr, const std::string& extraAfterHi = "")
    {
        if (!accept() || !readHi())
            return false;
        write(hiLine() + "\n" + extraAfterHi);
        derive();
        std::string record, plain;
        if (!readLine(record) || !session.open(record, plain))
            return false;
        if (helloText)
            *helloText = plain;
        return true;
    }

    std::string seal(const std::string& line) { return session.seal(line) + "\n"; }
    bool readSealed(std::string& plain)
    {
        std::string record;
        return readLine(record) && session.open(record, plain);
    }

    tolva::TcpSocket listener;
    tolva::TcpSocket conn;
    bool listening = false;
    std::string buffer;
    std::vector<uint8_t> secret, publicKey, desktopKey;
    rcrypto::Session session;
};

// A TCP port on 127.0.0.1 where nothing listens: bound once to learn a free number, then closed.
// A port on 127.0.0.1 that nothing listens on. It is taken below the range the systems hand out
// for port 0 (Linux 32768-60999, Windows 49152-65535), so a test running beside this one that
// listens on port 0 cannot be given it between this check and the connect.
inline int closedPort()
{
    std::random_device seed;
    std::uniform_int_distribution<int> pick(20000, 31999);
    for (int i = 0; i < 100; ++i)
    {
        const int port = pick(seed);
        tolva::TcpSocket s;
        if (s.listen("127.0.0.1", port))
        {
            s.close();
            return port;
        }
    }
    return 0;
}

} // namespace linktest
