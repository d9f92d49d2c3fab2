// The system's secure random generator. No fallback of any kind: a generator
// that cannot deliver makes the caller give up rather than use a weak key.
#include "SecureRandom.h"

#include "rcrypto.h"

#if defined(_WIN32)
#include <windows.h>
#include <bcrypt.h>
#elif defined(__APPLE__)
#include <stdlib.h>
#else
#include <cerrno>
#include <sys/random.h>
#endif

bool secureRandom(uint8_t* out, size_t len) {
    if (len == 0) return true;
#if defined(_WIN32)
    bool ok = true;
    size_t done = 0;
    while (ok && done < len) {
        ULONG chunk = ULONG(len - done > 0x40000000u ? 0x40000000u : len - done);
        ok = BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out + done, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG));
        done += chunk;
    }
#elif defined(__APPLE__)
    arc4random_buf(out, len);  // cannot fail
    bool ok = true;
#else
    bool ok = true;
    size_t done = 0;
    while (done < len) {
        // Blocks until the kernel pool is seeded; returns at most 32 MiB per call.
        ssize_t got = getrandom(out + done, len - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += size_t(got);
    }
#endif
    if (!ok) rcrypto::wipe(out, len);
    return ok;
}
