#include "QuitSignal.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tolva
{
namespace
{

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

} // namespace tolva
