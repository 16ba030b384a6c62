#pragma once

#include <cstdint>
#include <functional>

namespace tessaly::testing {

// What work cost when run in a child process of its own (forked): its peak resident memory and whether it
// returned normally (an exception or a signal counts as not).
struct ChildCost {
    std::uint64_t peakResidentBytes = 0;
    bool returned = false;
};

// Runs work in a forked child and waits for it. Only for work that needs nothing of the parent's other threads.
[[nodiscard]] ChildCost costInChild(const std::function<void()>& work);

}  // namespace tessaly::testing
