// The system's quit request (SIGTERM, SIGINT on POSIX; Ctrl+C, Ctrl+Break or the console closing
// on Windows) as a readable descriptor, so the host can watch it with its message loop and needs
// no system header of its own. A platform file, beside Socket.cpp.
#pragma once

namespace tolva
{

// Installs the handlers; the returned descriptor becomes readable once a quit is requested.
// -1 when it could not be set up (the program then quits only through its window).
int quitSignalDescriptor();
// Takes the request off the descriptor, so it is not seen twice.
void takeQuitSignal();

} // namespace tolva
