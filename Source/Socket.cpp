#include "Socket.h"
#include "SocketDetail.h"

#if defined(_WIN32)
#include <mstcpip.h>
#include <mswsock.h>
#else
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#if defined(_WIN32) && !defined(TCP_KEEPIDLE)
// Windows 10 1709 and later take the keep-alive timing as socket options; older mingw-w64
// headers lack their numbers (ws2ipdef.h of the Windows SDK).
#define TCP_KEEPIDLE 3
#define TCP_KEEPCNT 16
#define TCP_KEEPINTVL 17
#endif

namespace tolva
{

// Shared with SocketServer.cpp, the listening side.
namespace detail
{

#if defined(_WIN32)

// Winsock wants a start-up call before the first socket. It is never undone: sockets may still
// be closed by destructors at exit, and the system releases everything when the process ends.
bool winsockStarted()
{
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

bool socketsReady() { return winsockStarted(); }
// Every socket is non-blocking already; Winsock has no per-call flag.
constexpr int dontWait = 0;
bool datagramCutShort() { return ::WSAGetLastError() == WSAEMSGSIZE; }

bool setNonBlocking(int fd, bool on)
{
    u_long mode = on ? 1 : 0;
    return ::ioctlsocket(native(fd), FIONBIO, &mode) == 0;
}

// No handle inheritance, the close-on-exec of Windows; there is no SIGPIPE to turn off.
int openSocket(int type)
{
    if (!winsockStarted())
        return -1;
    const int s = descriptor(::WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
    if (s >= 0 && type == SOCK_DGRAM)
    {
        // Otherwise an ICMP "port unreachable" for an earlier datagram (a beacon to a closed port)
        // makes the next receive fail with WSAECONNRESET.
        BOOL report = FALSE;
        DWORD got = 0;
        ::WSAIoctl(native(s), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &got, nullptr, nullptr);
    }
    return s;
}

void closeSocket(int fd) { ::closesocket(native(fd)); }

void keepFromChildren(int fd) { ::SetHandleInformation(HANDLE(native(fd)), HANDLE_FLAG_INHERIT, 0); }

// Windows lets a closed connection's port be bound again without asking; its SO_REUSEADDR would
// instead let a second program bind the same port beside ours, so the port is claimed exclusively.
void claimPort(int fd, int)
{
    setIntOption(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, 1);
}

bool lastFailureWouldBlock() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }
bool lastFailureInterrupted() { return ::WSAGetLastError() == WSAEINTR; }
bool lastFailureConnecting() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }
bool lastFailureAcceptMayRetry()
{
    const int e = ::WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR || e == WSAECONNRESET || e == WSAECONNABORTED;
}

// The keep-alive timing: as three options since Windows 10 1709, before that (and under Wine) in
// one control call whose probe count the system fixes (at 10). Returns the idle seconds taken.
int setKeepAliveTiming(int s, int idle, int interval, int count)
{
    if (setIntOption(s, IPPROTO_TCP, TCP_KEEPIDLE, idle) && setIntOption(s, IPPROTO_TCP, TCP_KEEPINTVL, interval)
        && setIntOption(s, IPPROTO_TCP, TCP_KEEPCNT, count))
        return idle;
    tcp_keepalive timing {1, ULONG(idle) * 1000, ULONG(interval) * 1000};
    DWORD got = 0;
    return ::WSAIoctl(native(s), SIO_KEEPALIVE_VALS, &timing, sizeof timing, nullptr, 0, &got, nullptr, nullptr) == 0
        ? idle : -1;
}

// select() rather than WSAPoll, which before Windows 10 2004 never reports a refused connect.
// A refused or failed connect shows in the exception set, not as writable.
Wait pollWithWaker(int fd, short events, const Waker& waker, int timeoutMs)
{
    if (fd < 0 || waker.woken())
        return Wait::error;
    const SOCKET s = native(fd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        fd_set readable, writable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        if (events & POLLIN)
            FD_SET(s, &readable);
        if (events & POLLOUT)
            FD_SET(s, &writable);
        FD_SET(s, &failed);
        if (waker.fd() >= 0)
            FD_SET(native(waker.fd()), &readable);
        const auto left = std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count());
        timeval wait {long(left / 1000), long(left % 1000) * 1000};
        const int r = ::select(0, &readable, &writable, &failed, &wait);
        if (r == SOCKET_ERROR)
        {
            if (lastFailureInterrupted())
                continue;
            return Wait::error;
        }
        if (waker.woken() || (waker.fd() >= 0 && FD_ISSET(native(waker.fd()), &readable)))
            return Wait::error;
        if (r == 0)
            return Wait::timeout;
        // Errors count as ready: the following call reports them.
        if (FD_ISSET(s, &readable) || FD_ISSET(s, &writable) || FD_ISSET(s, &failed))
            return Wait::ready;
    }
}

#else

bool socketsReady() { return true; }
constexpr int dontWait = MSG_DONTWAIT;
bool datagramCutShort() { return false; }

bool setNonBlocking(int fd, bool on)
{
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, flags) == 0;
}

// An IPv4 socket that child processes do not inherit and whose writes never raise SIGPIPE: Linux
// takes both as flags of the call, macOS as fcntl and a socket option.
int openSocket(int type)
{
#if defined(SOCK_CLOEXEC)
    const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
#else
    const int s = ::socket(AF_INET, type, 0);
    if (s >= 0)
        keepFromChildren(s);
#endif
#if defined(SO_NOSIGPIPE)
    if (s >= 0)
        setIntOption(s, SOL_SOCKET, SO_NOSIGPIPE, 1);
#endif
    return s;
}

void closeSocket(int fd) { ::close(fd); }

void keepFromChildren(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

// A listener restarted at once takes its port back although closed connections still wait out
// their time on it; POSIX SO_REUSEADDR never lets two listeners share a port.
void claimPort(int fd, int type)
{
    if (type == SOCK_STREAM)
        setIntOption(fd, SOL_SOCKET, SO_REUSEADDR, 1);
}

bool lastFailureWouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }
bool lastFailureInterrupted() { return errno == EINTR; }
bool lastFailureConnecting() { return errno == EINPROGRESS; }
bool lastFailureAcceptMayRetry()
{
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED;
}

int setKeepAliveTiming(int s, int idle, int interval, int count)
{
#if defined(TCP_KEEPIDLE)
    const bool took = setIntOption(s, IPPROTO_TCP, TCP_KEEPIDLE, idle);
#elif defined(TCP_KEEPALIVE)
    const bool took = setIntOption(s, IPPROTO_TCP, TCP_KEEPALIVE, idle);
#else
    const bool took = false;
#endif
#if defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    setIntOption(s, IPPROTO_TCP, TCP_KEEPINTVL, interval);
    setIntOption(s, IPPROTO_TCP, TCP_KEEPCNT, count);
#endif
    (void) interval, (void) count;
    return took ? idle : -1;
}

// Waits for `events` on fd or for the waker; never longer than timeoutMs.
Wait pollWithWaker(int fd, short events, const Waker& waker, int timeoutMs)
{
    if (fd < 0 || waker.woken())
        return Wait::error;
    pollfd fds[2] {};
    fds[0].fd = fd;
    fds[0].events = events;
    fds[1].fd = waker.fd();
    fds[1].events = POLLIN;
    const int count = waker.fd() >= 0 ? 2 : 1;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        const int r = ::poll(fds, count, left > 0 ? int(left) : 0);
        if (r < 0)
        {
            if (errno == EINTR)
                continue;
            return Wait::error;
        }
        if (waker.woken() || (count == 2 && (fds[1].revents & POLLIN)))
            return Wait::error;
        if (r == 0)
            return Wait::timeout;
        // Hang-up and errors count as readable: the following read reports them.
        if (fds[0].revents & (events | POLLHUP | POLLERR))
            return Wait::ready;
        if (fds[0].revents & POLLNVAL)
            return Wait::error;
    }
}

#endif

bool setIntOption(int fd, int level, int name, int value)
{
    return ::setsockopt(native(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0;
}

// Options of every connected stream. Lines are small and interactive: each goes out at once.
// The system's keep-alive finds a peer that vanished without a word (Wi-Fi gone, no reset)
// even while nothing is being sent; it costs the peer nothing but empty probes.
int setStreamOptions(int s)
{
    setIntOption(s, IPPROTO_TCP, TCP_NODELAY, 1);
    setIntOption(s, SOL_SOCKET, SO_KEEPALIVE, 1);
    return setKeepAliveTiming(s, keepAliveIdleS, keepAliveIntervalS, keepAliveProbes);
}

// One call's byte count: Winsock takes an int.
int ioLength(size_t n) { return int(std::min<size_t>(n, INT_MAX)); }

bool resolveIPv4(const std::string& host, int port, sockaddr_in& out)
{
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(uint16_t(port));
    if (host.empty())
    {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    if (::inet_pton(AF_INET, host.c_str(), &out.sin_addr) == 1)
        return true;
    addrinfo hints {};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (!socketsReady() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    out.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

int boundPort(int fd)
{
    if (fd < 0)
        return -1;
    sockaddr_in a {};
    socklen_t len = sizeof a;
    if (::getsockname(native(fd), reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

std::string dotted(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

// -1 when the system does not answer. Starts from 0: Winsock (and Wine) may fill only the first
// byte of a yes-or-no option.
int intOption(int fd, int level, int name)
{
    int value = 0;
    socklen_t len = sizeof value;
    if (::getsockopt(native(fd), level, name, reinterpret_cast<char*>(&value), &len) != 0)
        return -1;
    return value;
}

} // namespace detail

bool isLoopbackAddress(const std::string& address)
{
    in_addr a {};
    if (::inet_pton(AF_INET, address.c_str(), &a) != 1)
        return false;
    return (ntohl(a.s_addr) >> 24) == 127;
}

using namespace detail;

// ---- Waker ----

#if defined(_WIN32)

// select() waits on sockets only, so the waker is a loopback datagram socket that sends its one
// byte to itself.
Waker::Waker()
{
    const int s = openSocket(SOCK_DGRAM);
    sockaddr_in self {};
    socklen_t len = sizeof self;
    if (s < 0 || !resolveIPv4("127.0.0.1", 0, self) || ::bind(native(s), reinterpret_cast<sockaddr*>(&self), len) != 0
        || ::getsockname(native(s), reinterpret_cast<sockaddr*>(&self), &len) != 0
        || ::connect(native(s), reinterpret_cast<sockaddr*>(&self), len) != 0)
    {
        if (s >= 0)
            closeSocket(s);
        return;
    }
    setNonBlocking(s, true);
    readEnd = writeEnd = s;
}

Waker::~Waker()
{
    if (readEnd >= 0)
        closeSocket(readEnd);
}

void Waker::wake()
{
    if (fired.exchange(true))
        return;
    if (writeEnd >= 0)
    {
        const char one = 1;
        ::send(native(writeEnd), &one, 1, 0);
    }
}

#else

Waker::Waker()
{
    int ends[2];
    if (::pipe(ends) == 0)
    {
        readEnd = ends[0];
        writeEnd = ends[1];
        keepFromChildren(readEnd);
        keepFromChildren(writeEnd);
        setNonBlocking(writeEnd, true);
    }
}

Waker::~Waker()
{
    if (readEnd >= 0)
        ::close(readEnd);
    if (writeEnd >= 0)
        ::close(writeEnd);
}

void Waker::wake()
{
    if (fired.exchange(true))
        return;
    if (writeEnd >= 0)
    {
        const char one = 1;
        [[maybe_unused]] auto r = ::write(writeEnd, &one, 1);
    }
}

#endif

// ---- SocketBase ----

void SocketBase::shutdown()
{
    waker.wake();
    std::lock_guard<std::mutex> g(fdLock);
    if (fd >= 0)
        ::shutdown(native(fd), shutBoth);
}

void SocketBase::closeFd()
{
    const int old = fd.exchange(-1);
    if (old >= 0)
        closeSocket(old);
}

bool SocketBase::keepOrClose(int s, bool ready)
{
    if (!ready)
    {
        closeSocket(s);
        return false;
    }
    setNonBlocking(s, true);
    std::lock_guard<std::mutex> g(fdLock);
    fd = s;
    return true;
}

int SocketBase::localPort() const { return boundPort(fd); }

// The system's own answer where it gives one; where the timing can be set but not read back
// (Winsock's control call), the seconds it took when the stream was opened.
int TcpSocket::keepAliveIdle() const
{
    const int s = fd;
    if (s < 0 || intOption(s, SOL_SOCKET, SO_KEEPALIVE) <= 0)
        return -1;
#if defined(TCP_KEEPIDLE)
    if (const int idle = intOption(s, IPPROTO_TCP, TCP_KEEPIDLE); idle >= 0)
        return idle;
#endif
    return keepAliveTaken;
}

Wait SocketBase::waitReadable(int timeoutMs) { return pollWithWaker(fd, POLLIN, waker, timeoutMs); }

// ---- TcpSocket ----

TcpSocket::~TcpSocket() { close(); }

void TcpSocket::closeLocked()
{
    closeFd();
    connected = false;
    keepAliveTaken = -1;
}

bool TcpSocket::connect(const std::string& host, int port, int timeoutMs)
{
    close();
    // An empty address means "every local address" only when binding; as a destination it is
    // no address at all.
    if (waker.woken() || host.empty() || port < 1 || port > 65535)
        return false;
    sockaddr_in addr;
    if (!resolveIPv4(host, port, addr))
        return false;
    // Built on a local descriptor and published only once connected: the waker, not the
    // descriptor, is what ends this wait early.
    int s = openSocket(SOCK_STREAM);
    if (s < 0)
        return false;
    setNonBlocking(s, true);
    const int r = ::connect(native(s), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    bool ok = r == 0;
    if (r != 0 && lastFailureConnecting() && pollWithWaker(s, POLLOUT, waker, timeoutMs) == Wait::ready)
        ok = intOption(s, SOL_SOCKET, SO_ERROR) == 0;
    if (!ok)
    {
        closeSocket(s);
        return false;
    }
    const int idle = setStreamOptions(s);
    std::lock_guard<std::mutex> g(fdLock);
    if (waker.woken())
    {
        closeSocket(s);
        return false;
    }
    fd = s;
    connected = true;
    keepAliveTaken = idle;
    return true;
}

long TcpSocket::read(void* buffer, size_t n)
{
    const int s = fd;
    if (s < 0)
        return -1;
    for (;;)
    {
        const long r = ::recv(native(s), static_cast<char*>(buffer), ioLength(n), dontWait);
        if (r < 0 && lastFailureInterrupted())
            continue;
        if (r < 0 && lastFailureWouldBlock())
            return wouldBlock; // a spurious wake-up: the caller waits again
        return r;
    }
}

long TcpSocket::write(const void* data, size_t n, int stallMs, int totalMs)
{
    const int s = fd;
    if (s < 0 || !connected)
        return -1;
    const auto* p = static_cast<const char*>(data);
    size_t done = 0;
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    while (done < n && !waker.woken())
    {
        const long r = ::send(native(s), p + done, ioLength(n - done), noSigPipe | dontWait);
        if (r > 0)
        {
            done += size_t(r);
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (r < 0 && lastFailureInterrupted())
            continue;
        if (r < 0 && lastFailureWouldBlock())
        {
            // The peer is slow to take the bytes: wait for room, at most stallMs without progress.
            const auto now = std::chrono::steady_clock::now();
            const auto stalled = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastProgress).count();
            long long left = stallMs - stalled;
            if (totalMs >= 0)
                left = std::min<long long>(left, totalMs - std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
            if (left <= 0)
                break;
            if (pollWithWaker(s, POLLOUT, waker, int(std::min<long long>(left, 500))) == Wait::error)
                break;
            continue;
        }
        break;
    }
    return done == 0 && n > 0 ? -1 : long(done);
}

void TcpSocket::close()
{
    std::lock_guard<std::mutex> g(fdLock);
    closeLocked();
}

// ---- UdpSocket ----

UdpSocket::~UdpSocket() { close(); }

bool UdpSocket::bind(const std::string& address, int port, bool broadcast)
{
    close();
    sockaddr_in addr;
    if (port < 0 || port > 65535 || !resolveIPv4(address, port, addr))
        return false;
    int s = openSocket(SOCK_DGRAM);
    if (s < 0)
        return false;
    if (broadcast)
        setIntOption(s, SOL_SOCKET, SO_BROADCAST, 1);
    claimPort(s, SOCK_DGRAM);
    return keepOrClose(s, ::bind(native(s), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
}

long UdpSocket::receive(void* buffer, size_t n, std::string& senderAddress, int* senderPort)
{
    const int s = fd;
    if (s < 0)
        return -1;
    sockaddr_in from {};
    socklen_t len = sizeof from;
    // Without MSG_TRUNC the kernel copies at most n bytes and drops the rest of the datagram.
    long r = ::recvfrom(native(s), static_cast<char*>(buffer), ioLength(n), dontWait,
                        reinterpret_cast<sockaddr*>(&from), &len);
    if (r < 0 && datagramCutShort())
        r = long(ioLength(n)); // Winsock reports the same cut as a failure; the first n bytes are there
    if (r < 0)
        return -1;
    senderAddress = from.sin_family == AF_INET ? dotted(from) : std::string();
    if (senderPort)
        *senderPort = from.sin_family == AF_INET ? ntohs(from.sin_port) : 0;
    return r;
}

long UdpSocket::sendTo(const std::string& address, int port, const void* data, size_t n)
{
    const int s = fd;
    if (s < 0)
        return -1;
    sockaddr_in to;
    if (!resolveIPv4(address, port, to))
        return -1;
    return long(::sendto(native(s), static_cast<const char*>(data), ioLength(n), noSigPipe,
                         reinterpret_cast<sockaddr*>(&to), sizeof to));
}

void UdpSocket::close()
{
    std::lock_guard<std::mutex> g(fdLock);
    closeFd();
}

} // namespace tolva
