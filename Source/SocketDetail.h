// The few POSIX helpers that Socket.cpp shares with SocketServer.cpp. Private to those two files.
#pragma once

#include "Socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

namespace tolva::detail
{

bool setNonBlocking(int fd, bool on);
// An IPv4 socket of SOCK_STREAM or SOCK_DGRAM, close-on-exec and without SIGPIPE.
int openSocket(int type);
// The send flag that keeps a write to a closed peer from raising SIGPIPE where the system has
// one; elsewhere openSocket sets the socket option instead.
#if defined(MSG_NOSIGNAL)
constexpr int noSigPipe = MSG_NOSIGNAL;
#else
constexpr int noSigPipe = 0;
#endif
// TCP_NODELAY and the keep-alive of Socket.h on a connected or accepted stream.
void setStreamOptions(int s);
Wait pollWithWaker(int fd, short events, const Waker& waker, int timeoutMs);
bool resolveIPv4(const std::string& host, int port, sockaddr_in& out);
std::string dotted(const sockaddr_in& a);

} // namespace tolva::detail
