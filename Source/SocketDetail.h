// The system calls that Socket.cpp shares with SocketServer.cpp, in their POSIX and Winsock 2
// forms. Private to those two files.
#pragma once

#include "Socket.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <string>

namespace tolva::detail
{

// Descriptors are kept as int on every system. A Winsock SOCKET is a kernel handle, of which
// only the low 32 bits are significant, so it survives the trip through int and back
// (sign-extended, which keeps INVALID_SOCKET as -1).
#if defined(_WIN32)
inline SOCKET native(int fd) { return SOCKET(intptr_t(fd)); }
inline int descriptor(SOCKET s) { return s == INVALID_SOCKET ? -1 : int(intptr_t(s)); }
constexpr int shutBoth = SD_BOTH;
#else
inline int native(int fd) { return fd; }
inline int descriptor(int s) { return s; }
constexpr int shutBoth = SHUT_RDWR;
#endif

// The send flag that keeps a write to a closed peer from raising SIGPIPE where the system has
// one; elsewhere openSocket sets the socket option instead (macOS), or there is no such signal
// (Windows).
#if defined(MSG_NOSIGNAL)
constexpr int noSigPipe = MSG_NOSIGNAL;
#else
constexpr int noSigPipe = 0;
#endif

bool setNonBlocking(int fd, bool on);
// An IPv4 socket of SOCK_STREAM or SOCK_DGRAM, close-on-exec and without SIGPIPE.
int openSocket(int type);
void closeSocket(int fd);
// Keeps a descriptor out of child processes, for one that did not get that at its creation.
void keepFromChildren(int fd);
// Before bind: the rules for the port. A listener may take a port that still has closed
// connections waiting out their time, and no other program may bind the port beside ours.
void claimPort(int fd, int type);
bool setIntOption(int fd, int level, int name, int value);
// TCP_NODELAY and the keep-alive of Socket.h on a connected or accepted stream; returns the idle
// seconds the system took, or -1.
int setStreamOptions(int s);
Wait pollWithWaker(int fd, short events, const Waker& waker, int timeoutMs);
bool resolveIPv4(const std::string& host, int port, sockaddr_in& out);
std::string dotted(const sockaddr_in& a);

// Why the last socket call failed, in the system's own error codes.
bool lastFailureWouldBlock();   // no data, or no room, yet
bool lastFailureInterrupted();  // a signal came first: try again
bool lastFailureConnecting();   // a non-blocking connect is under way
bool lastFailureAcceptMayRetry(); // the pending connection went away before accept took it

} // namespace tolva::detail
