// What the simulated phone asks of the operating system beyond sockets: its folder, its private
// pairing file, and the requests to stop or to count. PhoneSystem.cpp holds the POSIX and the
// Windows forms; nothing else in tools/phone names a system call.
#pragma once

#include <string>

namespace simphone
{

// <the user's configuration folder>/tolva-phone/pairings.json, its folders made readable by the
// user only; empty when the system names no such folder.
std::string defaultPairingFile();

// Replaces the file at path with text in one step: written beside it, flushed to the disk, then
// renamed over it, so a crash leaves the old file or the new one, never half of one. Readable
// by the user only. False (and the old file untouched) on any failure.
bool replaceFilePrivately(const std::string& path, const std::string& text);

// Standard output written out line by line, also into a pipe.
void flushEachLine();

// Calls stop() when the user or the system asks the program to end (Ctrl+C, SIGTERM, the
// console closing); count() when asked for the count of the phone's own changes (SIGUSR1, where
// the system has it). Both run where a signal handler runs: they may only set a flag.
void onSystemRequests(void (*stop)(), void (*count)());

} // namespace simphone
