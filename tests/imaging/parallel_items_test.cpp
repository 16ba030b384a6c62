#include "imaging/parallel_items.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tessaly::imaging {
namespace {

// Every item runs exactly once, whatever the number of items and threads asked for.
TEST(ForEachItemOnAllCores, RunsEveryItemOnce) {
    for (const std::size_t count : {0u, 1u, 7u, 1000u}) {
        for (const unsigned threads : {0u, 1u, 3u, 64u}) {
            std::vector<std::atomic<int>> runs(count);
            forEachItemOnAllCores(
                count, [&](std::size_t i) { ++runs[i]; }, threads);
            for (std::size_t i = 0; i < count; ++i) {
                ASSERT_EQ(runs[i].load(), 1) << "item " << i << " of " << count << " on " << threads << " threads";
            }
        }
    }
}

// A failing item does not stop the others; its error reaches the caller once all have finished.
TEST(ForEachItemOnAllCores, RethrowsAfterTheOtherItemsRan) {
    std::vector<std::atomic<int>> runs(50);
    EXPECT_THROW(forEachItemOnAllCores(
                     runs.size(),
                     [&](std::size_t i) {
                         ++runs[i];
                         if (i == 17) {
                             throw std::runtime_error("item 17");
                         }
                     },
                     4),
                 std::runtime_error);
    for (const std::atomic<int>& run : runs) {
        EXPECT_EQ(run.load(), 1);
    }
}

}  // namespace
}  // namespace tessaly::imaging
