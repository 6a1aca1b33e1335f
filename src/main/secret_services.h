#pragma once

#include <memory>

namespace vt {

struct Foundation;
struct SyncServices;
class SecretBook;

// The secrets part of the hosts area: the secret book over the item sync, whose known values every
// recorded text passes through. Built at the hosts step of start-up, after the sync area; fixtures
// call the same step. Owns the book; UI thread only.
struct SecretServices {
    SecretServices(Foundation &foundation, SyncServices &sync);
    // Takes the book's mask back out of the log book and the recorder first.
    ~SecretServices();
    SecretServices(const SecretServices &) = delete;
    SecretServices &operator=(const SecretServices &) = delete;

    // The secret book, and its mask as the hook of the work-log book and the output recorder.
    void buildSecretBook();

    Foundation &foundation;
    SyncServices &sync;
    std::unique_ptr<SecretBook> secrets;
};

} // namespace vt
