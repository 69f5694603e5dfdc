// The descriptors the pool holds, and making room for them before its workers start.
#pragma once

#include <cstddef>

namespace vct {

// The descriptors a pool of `workers` may hold at once, and how many more this process may open.
std::size_t descriptorsFor(unsigned workers);
std::size_t freeDescriptors();
// Makes the process's descriptor table hold `count` more descriptors than are open below the
// lowest free one, so that opening them never grows it; `openFd` is any open descriptor.
void reserveDescriptorTable(int openFd, std::size_t count);

}  // namespace vct
