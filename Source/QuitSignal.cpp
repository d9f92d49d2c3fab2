#include "QuitSignal.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tolva
{
namespace
{

#if defined(_WIN32)

// The console's Ctrl+C, Ctrl+Break and closing become one byte on a loopback datagram socket that
// sends to itself: the message loop watches sockets (QSocketNotifier takes a SOCKET on Windows).
// A window closed or a session ending reaches a windowed program as window messages, which Qt
// turns into the same orderly quit without this file.
SOCKET quitSocket = INVALID_SOCKET;

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    const char byte = 1;
    ::send(quitSocket, &byte, 1, 0);
    // For a closing console the process ends as soon as this returns; the system allows five
    // seconds, in which the message loop quits in order and the process ends by itself.
    if (event == CTRL_CLOSE_EVENT)
        ::Sleep(4500);
    return TRUE;
}

SOCKET selfConnectedSocket()
{
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return INVALID_SOCKET;
    const SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    sockaddr_in self {};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof self;
    if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&self), len) != 0
        || ::getsockname(s, reinterpret_cast<sockaddr*>(&self), &len) != 0
        || ::connect(s, reinterpret_cast<sockaddr*>(&self), len) != 0)
    {
        if (s != INVALID_SOCKET)
            ::closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

} // namespace

int quitSignalDescriptor()
{
    if (quitSocket != INVALID_SOCKET)
        return int(intptr_t(quitSocket));
    quitSocket = selfConnectedSocket();
    if (quitSocket == INVALID_SOCKET || !::SetConsoleCtrlHandler(onConsoleEvent, TRUE))
        return -1;
    return int(intptr_t(quitSocket));
}

void takeQuitSignal()
{
    char byte = 0;
    ::recv(quitSocket, &byte, 1, 0);
}

#else

// The handler only writes a byte: the message loop turns it into an orderly quit (web view,
// then link, then settings).
int quitPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(quitPipe[1], &byte, 1);
}

} // namespace

int quitSignalDescriptor()
{
    if (quitPipe[0] >= 0)
        return quitPipe[0];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, quitPipe) != 0)
        return -1;
    for (int fd : quitPipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return quitPipe[0];
}

void takeQuitSignal()
{
    char byte = 0;
    [[maybe_unused]] const auto read = ::read(quitPipe[0], &byte, 1);
}

#endif

} // namespace tolva
