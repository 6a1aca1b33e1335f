/*
 * Fills a caller's buffer with random bytes from OpenSSL, or ends the process, so no caller goes
 * on with a partly filled buffer.
 */
#include "domain/ports/secure_random.h"

#include <openssl/rand.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace vt {

void fillSecureRandom(void *out, std::size_t size)
{
    auto *p = static_cast<unsigned char *>(out);
    while (size > 0) {
        // RAND_bytes takes its length as an int, so larger buffers are filled in INT_MAX pieces.
        const int chunk = size > INT_MAX ? INT_MAX : static_cast<int>(size);
        if (RAND_bytes(p, chunk) != 1) {
            std::fputs("secure random source failed\n", stderr);
            std::abort();
        }
        p += chunk;
        size -= static_cast<std::size_t>(chunk);
    }
}

} // namespace vt
