// The listening side of TcpSocket, which only the simulated phone and the tests use: the program
// itself never listens. Kept out of Socket.cpp so the program's own socket file holds only what
// it runs.
#include "Socket.h"
#include "SocketDetail.h"

#if !defined(_WIN32)
#include <poll.h>
#endif

namespace tolva
{

using namespace detail;

namespace
{

// The accepted descriptor, close-on-exec and non-blocking: in one call on Linux, in three
// elsewhere (the listening descriptor is not shared with a child that could race them).
int acceptFrom(int listener, sockaddr_in& peer, socklen_t& len)
{
#if defined(__linux__)
    return ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
#else
    const int c = descriptor(::accept(native(listener), reinterpret_cast<sockaddr*>(&peer), &len));
    if (c >= 0)
    {
        keepFromChildren(c);
        setNonBlocking(c, true);
    }
    return c;
#endif
}

} // namespace

bool TcpSocket::listen(const std::string& address, int port, int backlog)
{
    close();
    sockaddr_in addr;
    if (!resolveIPv4(address, port, addr))
        return false;
    int s = openSocket(SOCK_STREAM);
    if (s < 0)
        return false;
    claimPort(s, SOCK_STREAM);
    return keepOrClose(s, ::bind(native(s), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0
                              && ::listen(native(s), backlog) == 0);
}

Wait TcpSocket::accept(TcpSocket& out, int timeoutMs, std::string* peerAddress)
{
    const Wait w = pollWithWaker(fd, POLLIN, waker, timeoutMs);
    if (w != Wait::ready)
        return w;
    sockaddr_in peer {};
    socklen_t len = sizeof peer;
    const int c = acceptFrom(fd, peer, len);
    if (c < 0)
        return lastFailureAcceptMayRetry() ? Wait::timeout : Wait::error;
    const int idle = setStreamOptions(c);
    {
        std::lock_guard<std::mutex> g(out.fdLock);
        out.closeLocked();
        out.fd = c;
        out.connected = true;
        out.keepAliveTaken = idle;
    }
    if (peerAddress)
        *peerAddress = dotted(peer);
    return Wait::ready;
}

} // namespace tolva
