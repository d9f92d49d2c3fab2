// The few POSIX helpers that Socket.cpp shares with SocketServer.cpp. Private to those two files.
#pragma once

#include "Socket.h"

#include <netinet/in.h>

#include <string>

namespace tolva::detail
{

bool setNonBlocking(int fd, bool on);
// TCP_NODELAY and the keep-alive of Socket.h on a connected or accepted stream.
void setStreamOptions(int s);
Wait pollWithWaker(int fd, short events, const Waker& waker, int timeoutMs);
bool resolveIPv4(const std::string& host, int port, sockaddr_in& out);
std::string dotted(const sockaddr_in& a);

} // namespace tolva::detail
