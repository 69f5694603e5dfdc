// Directories for temporary names: each worker takes the temporary names of the files it readies
// for an exchange, and so the old files swapped out, in a directory of its own inside the
// member's, so that only the exchange waits for the lock of the directory being filled.
#pragma once

#include <string>
#include <vector>

#include "vct/io.h"

namespace vct::pool {

struct TemporaryDirectory {
    int parent = -1;  // a handle of the directory it is in, which the run may close first
    std::string name;
    int fd = -1;  // -1 when it could not be made
};

// Made in the directory open as `parent` and locked like a temporary, so that sweeps leave it
// alone while the pool lives and remove it, with what a killed run left in it, after. Called by
// a worker without the pool's mutex.
TemporaryDirectory makeTemporaryDirectory(Io& io, int parent);

// Those the workers made, removed once nothing is in flight: each is empty then, but for an old
// file that could not be put back after a failure, which stays there for a sweep. The epoch
// tells a worker whether the directory it made is still there: every removal begins a new one.
class TemporaryDirectories {
public:
    unsigned epoch() const { return epoch_; }
    void add(TemporaryDirectory d) { made_.push_back(std::move(d)); }
    void removeAll(Io& io);

private:
    std::vector<TemporaryDirectory> made_;
    unsigned epoch_ = 1;  // 0 means none is to be made
};

}  // namespace vct::pool
