#include "Socket.h"
#include "SocketDetail.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace tolva
{

// Shared with SocketServer.cpp, the listening side.
namespace detail
{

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
        ::fcntl(s, F_SETFD, FD_CLOEXEC);
#endif
#if defined(SO_NOSIGPIPE)
    if (s >= 0)
    {
        int one = 1;
        ::setsockopt(s, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
    }
#endif
    return s;
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Options of every connected stream. Lines are small and interactive: each goes out at once.
// The system's keep-alive finds a peer that vanished without a word (Wi-Fi gone, no reset)
// even while nothing is being sent; it costs the peer nothing but empty probes.
void setStreamOptions(int s)
{
    int one = 1;
    ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    int idle = keepAliveIdleS, interval = keepAliveIntervalS, count = keepAliveProbes;
#if defined(TCP_KEEPIDLE)
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
#elif defined(TCP_KEEPALIVE)
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPALIVE, &idle, sizeof idle);
#endif
#if defined(TCP_KEEPINTVL) && defined(TCP_KEEPCNT)
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
    (void) idle, (void) interval, (void) count;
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
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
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
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    return ntohs(a.sin_port);
}

std::string dotted(const sockaddr_in& a)
{
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return text;
}

} // namespace detail

using namespace detail;

// ---- Waker ----

Waker::Waker()
{
    int ends[2];
    if (::pipe(ends) == 0)
    {
        readEnd = ends[0];
        writeEnd = ends[1];
        ::fcntl(readEnd, F_SETFD, FD_CLOEXEC);
        ::fcntl(writeEnd, F_SETFD, FD_CLOEXEC);
        setNonBlocking(writeEnd, true);
    }
}

Waker::~Waker()
{
    closeFd(readEnd);
    closeFd(writeEnd);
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

// ---- SocketBase ----

void SocketBase::shutdown()
{
    waker.wake();
    std::lock_guard<std::mutex> g(fdLock);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void SocketBase::closeFd()
{
    const int old = fd.exchange(-1);
    if (old >= 0)
        ::close(old);
}

bool SocketBase::keepOrClose(int s, bool ready)
{
    if (!ready)
    {
        ::close(s);
        return false;
    }
    setNonBlocking(s, true);
    std::lock_guard<std::mutex> g(fdLock);
    fd = s;
    return true;
}

int SocketBase::localPort() const { return boundPort(fd); }

int TcpSocket::keepAliveIdle() const
{
    const int s = fd;
    int on = 0, idle = -1;
    socklen_t len = sizeof on;
    if (s < 0 || ::getsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, &len) != 0 || !on)
        return -1;
#if defined(TCP_KEEPIDLE)
    len = sizeof idle;
    if (::getsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len) != 0)
        return -1;
#endif
    return idle;
}

Wait SocketBase::waitReadable(int timeoutMs) { return pollWithWaker(fd, POLLIN, waker, timeoutMs); }

// ---- TcpSocket ----

TcpSocket::~TcpSocket() { close(); }

void TcpSocket::closeLocked()
{
    closeFd();
    connected = false;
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
    const int r = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    bool ok = r == 0;
    if (r != 0 && errno == EINPROGRESS && pollWithWaker(s, POLLOUT, waker, timeoutMs) == Wait::ready)
    {
        int err = 0;
        socklen_t len = sizeof err;
        ok = ::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
    }
    if (!ok)
    {
        ::close(s);
        return false;
    }
    setStreamOptions(s);
    std::lock_guard<std::mutex> g(fdLock);
    if (waker.woken())
    {
        ::close(s);
        return false;
    }
    fd = s;
    connected = true;
    return true;
}


long TcpSocket::read(void* buffer, size_t n)
{
    const int s = fd;
    if (s < 0)
        return -1;
    for (;;)
    {
        const ssize_t r = ::recv(s, buffer, n, MSG_DONTWAIT);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return wouldBlock; // a spurious wake-up: the caller waits again
        return long(r);
    }
}

long TcpSocket::write(const void* data, size_t n, int stallMs, int totalMs)
{
    const int s = fd;
    if (s < 0 || !connected)
        return -1;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    const auto start = std::chrono::steady_clock::now();
    auto lastProgress = start;
    while (done < n && !waker.woken())
    {
        const ssize_t r = ::send(s, p + done, n - done, noSigPipe | MSG_DONTWAIT);
        if (r > 0)
        {
            done += size_t(r);
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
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
    {
        int one = 1;
        ::setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    }
    return keepOrClose(s, ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0);
}


long UdpSocket::receive(void* buffer, size_t n, std::string& senderAddress, int* senderPort)
{
    const int s = fd;
    if (s < 0)
        return -1;
    sockaddr_in from {};
    socklen_t len = sizeof from;
    // Without MSG_TRUNC the kernel copies at most n bytes and drops the rest of the datagram.
    const ssize_t r = ::recvfrom(s, buffer, n, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (r < 0)
        return -1;
    senderAddress = from.sin_family == AF_INET ? dotted(from) : std::string();
    if (senderPort)
        *senderPort = from.sin_family == AF_INET ? ntohs(from.sin_port) : 0;
    return long(r);
}

long UdpSocket::sendTo(const std::string& address, int port, const void* data, size_t n)
{
    const int s = fd;
    if (s < 0)
        return -1;
    sockaddr_in to;
    if (!resolveIPv4(address, port, to))
        return -1;
    return long(::sendto(s, data, n, noSigPipe, reinterpret_cast<sockaddr*>(&to), sizeof to));
}

void UdpSocket::close()
{
    std::lock_guard<std::mutex> g(fdLock);
    closeFd();
}

} // namespace tolva
