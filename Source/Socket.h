// Thin sockets over POSIX or Winsock 2 (Socket.cpp, SocketServer.cpp): the files a port to another
// system changes. Every wait has a bound,
// and shutdown() from any thread ends a wait in progress at once, without closing the
// descriptor: the owner closes only after the waiting thread has ended, so a descriptor number
// reused by the system is never read by a stale thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace tolva
{

// The system's TCP keep-alive on every connected stream: probes after this many idle seconds,
// then this often, and the peer counts as gone after this many unanswered probes (about 16 s).
constexpr int keepAliveIdleS = 10;
constexpr int keepAliveIntervalS = 2;
constexpr int keepAliveProbes = 3;

// True for a dotted IPv4 address in 127.0.0.0/8.
bool isLoopbackAddress(const std::string& address);

// Result of waiting for a socket.
enum class Wait
{
    ready,    // readable (or, for connect, writable)
    timeout,  // the time ran out
    error,    // the socket failed or was shut down
};

// Wakes every wait on a socket when its owner shuts it down: a self-pipe on POSIX, a loopback
// datagram socket that sends to itself on Windows.
class Waker
{
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    void wake();
    bool woken() const { return fired.load(); }
    int fd() const { return readEnd; }

private:
    int readEnd = -1;
    int writeEnd = -1;
    std::atomic<bool> fired { false };
};

// What both kinds of socket share: the descriptor, the lock around its number, and the waker
// that ends waits.
class SocketBase
{
public:
    SocketBase(const SocketBase&) = delete;
    SocketBase& operator=(const SocketBase&) = delete;

    // Any thread: ends waits in progress and any further connect. Idempotent.
    void shutdown();
    bool isShutDown() const { return waker.woken(); }
    int localPort() const;
    Wait waitReadable(int timeoutMs);

protected:
    SocketBase() = default;
    ~SocketBase() = default;
    // Closes the descriptor, if any; the caller holds fdLock.
    void closeFd();
    // How binding ends, for both kinds: a socket whose set-up succeeded (`ready`) becomes this
    // one's descriptor, non-blocking; otherwise it is closed. Answers `ready`.
    bool keepOrClose(int s, bool ready);

    // The owner thread creates and closes the descriptor; shutdown() may come from any thread,
    // so both hold fdLock while they touch the number.
    std::mutex fdLock;
    std::atomic<int> fd { -1 };
    Waker waker;
};

class TcpSocket : public SocketBase
{
public:
    TcpSocket() = default;
    ~TcpSocket();

    // Connects to a dotted IPv4 address (or a host name) with a time-out. False on failure,
    // time-out or shutdown. Closes any earlier descriptor first.
    bool connect(const std::string& host, int port, int timeoutMs);
    bool isConnected() const { return fd >= 0 && connected; }
    // Seconds of idle before the first keep-alive probe; -1 when keep-alive is off or no socket.
    int keepAliveIdle() const;

    // Reads what is there, up to n bytes: > 0 bytes read, 0 end of stream, wouldBlock when
    // nothing is there after all (wait again), -1 failure.
    static constexpr long wouldBlock = -2;
    long read(void* buffer, size_t n);
    // Writes all n bytes, waiting for room while the peer is slow, but never more than stallMs
    // without progress, never more than totalMs in all (when not negative) and never after
    // shutdown. Returns the number written (short on a stall), -1 when nothing could be written.
    long write(const void* data, size_t n, int stallMs = 3000, int totalMs = -1);

    // Owner only, after every other user of the socket has finished.
    void close();

    // The listening side, in SocketServer.cpp, used only by the simulated phone and the tests (the
    // program never listens): listen on address:port (port 0 picks one); accept with a time-out.
    bool listen(const std::string& address, int port, int backlog = 8);
    // Hands the accepted connection to `out`; ready, timeout or error.
    Wait accept(TcpSocket& out, int timeoutMs, std::string* peerAddress = nullptr);

private:
    void closeLocked();

    std::atomic<bool> connected { false };
    std::atomic<int> keepAliveTaken { -1 };
};

class UdpSocket : public SocketBase
{
public:
    UdpSocket() = default;
    ~UdpSocket();

    // Binds to port on address ("" means all local addresses; port 0 picks one), with
    // broadcasting allowed. False when the port cannot be had.
    bool bind(const std::string& address, int port, bool broadcast = true);
    bool isBound() const { return fd >= 0; }

    // Reads one datagram without blocking, at most n bytes; fills the sender's dotted address
    // (and its port, when asked).
    long receive(void* buffer, size_t n, std::string& senderAddress, int* senderPort = nullptr);
    // Sends one datagram to address:port; bytes sent or < 0.
    long sendTo(const std::string& address, int port, const void* data, size_t n);

    // Owner only, after every other user of the socket has finished.
    void close();
};

} // namespace tolva
