// Who the program runs as, where that changes what it does. A platform file, beside QuitSignal.cpp.
#pragma once

namespace tolva
{

// True for the POSIX superuser (effective uid 0), for whom Chromium refuses its sandbox. Always
// false on Windows: an administrator keeps the sandbox there.
bool runsAsSuperuser();

} // namespace tolva
