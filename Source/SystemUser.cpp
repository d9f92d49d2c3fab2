/*
 * Asks the system afresh on each call and caches nothing.
 */
#include "SystemUser.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace tolva
{

bool runsAsSuperuser()
{
#if defined(_WIN32)
    return false;
#else
    return ::geteuid() == 0;
#endif
}

} // namespace tolva
