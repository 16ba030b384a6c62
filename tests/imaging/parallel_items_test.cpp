#include "imaging/parallel_items.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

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

// The distinct threads among ids.
std::size_t distinctThreads(std::vector<std::thread::id> ids) {
    std::sort(ids.begin(), ids.end());
    return static_cast<std::size_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

// Runs inner work that records its threads, each piece waiting (up to `patience`) until `wanted` threads have joined
// in, so that every helper the call started takes a piece. Returns the threads seen.
std::vector<std::thread::id> threadsOfInnerItems(std::size_t wanted,
                                                 std::chrono::milliseconds patience = std::chrono::seconds(1)) {
    std::mutex lock;
    std::condition_variable joined;
    std::vector<std::thread::id> threads;
    forEachItemOnAllCores(16, [&](std::size_t) {
        std::unique_lock<std::mutex> hold(lock);
        threads.push_back(std::this_thread::get_id());
        joined.notify_all();
        joined.wait_for(hold, patience, [&] { return distinctThreads(threads) >= wanted; });
    });
    return threads;
}

// One item alone (a single photo placed) leaves the other cores free: its passes spread over all of them.
TEST(ForEachItemOnAllCores, AnItemAloneHasEveryCoreForItsOwnPasses) {
    const std::size_t cores = usableCores();
    std::vector<std::thread::id> inner;
    std::vector<std::pair<int, int>> bands;
    std::mutex lock;
    forEachItemOnAllCores(1, [&](std::size_t) {
        inner = threadsOfInnerItems(std::min<std::size_t>(cores, 16));
        forEachRowBand(
            1000,
            1000,
            [&](int first, int end) {
                const std::lock_guard<std::mutex> hold(lock);
                bands.emplace_back(first, end);
            },
            1);
    });
    EXPECT_EQ(distinctThreads(inner), std::min<std::size_t>(cores, 16));
    EXPECT_EQ(bands.size(), cores);
}

// Items that hold every core (photos decoded side by side) run their own passes on their own threads: starting
// more would only make the cores take turns. The outer items each wait until all have started, so that every
// thread is at work while the passes run.
TEST(ForEachItemOnAllCores, ItemsHoldingEveryCoreRunTheirPassesOnTheirOwnThreads) {
    const std::size_t cores = usableCores();
    std::latch allStarted(static_cast<std::ptrdiff_t>(cores));
    std::latch allDone(static_cast<std::ptrdiff_t>(cores));
    std::vector<std::thread::id> outerThreads(cores);
    std::vector<std::vector<std::thread::id>> innerThreads(cores);
    std::vector<std::size_t> innerBands(cores);
    forEachItemOnAllCores(cores, [&](std::size_t i) {
        outerThreads[i] = std::this_thread::get_id();
        allStarted.arrive_and_wait();
        innerThreads[i] = threadsOfInnerItems(2, std::chrono::milliseconds(20));
        std::atomic<std::size_t> bands{0};
        forEachRowBand(
            1000, 1000, [&](int, int) { ++bands; }, 1);
        innerBands[i] = bands;
        allDone.arrive_and_wait();
    });
    EXPECT_EQ(distinctThreads(outerThreads), cores);
    for (std::size_t i = 0; i < cores; ++i) {
        EXPECT_EQ(innerThreads[i], std::vector<std::thread::id>(16, outerThreads[i])) << "item " << i;
        EXPECT_EQ(innerBands[i], 1u) << "item " << i;
    }
}

// A helper that runs out of items gives its core back at once: the last photo still being decoded gets it for its
// passes, long before the outer call returns.
TEST(ForEachItemOnAllCores, AHelperWithNoMoreItemsGivesItsCoreBack) {
    const std::size_t cores = usableCores();
    if (cores < 2) {
        GTEST_SKIP() << "one core: there is no helper to give a core back";
    }
    std::latch allStarted(static_cast<std::ptrdiff_t>(cores));
    std::atomic<std::size_t> shortOnesDone{0};
    std::size_t bandsOfTheLastItem = 0;
    forEachItemOnAllCores(cores, [&](std::size_t i) {
        allStarted.arrive_and_wait();
        if (i + 1 < cores) {
            ++shortOnesDone;
            return;
        }
        while (shortOnesDone.load() + 1 < cores) {
            std::this_thread::yield();
        }
        // The helpers leave as soon as they find no item: within a second a pass has them all again.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        do {
            std::atomic<std::size_t> bands{0};
            forEachRowBand(
                1000, 1000, [&](int, int) { ++bands; }, 1);
            bandsOfTheLastItem = bands;
        } while (bandsOfTheLastItem < cores && std::chrono::steady_clock::now() < deadline);
    });
    EXPECT_EQ(bandsOfTheLastItem, cores);
}

struct BandCase {
    const char* name;
    int rows;
    std::size_t pixelsPerRow;
    std::size_t minPixelsPerBand;
};

// The bands tile the rows exactly: each row in one band, bands contiguous and never empty.
TEST(ForEachRowBand, CoversEveryRowOnceInContiguousBands) {
    const BandCase cases[] = {
        {"one row", 1, 4000, 1},
        {"fewer rows than cores would take", 3, 1u << 20, 1},
        {"photo", 3000, 4000, 1u << 16},
        {"odd rows, tiny bands", 1031, 7, 1},
        {"zero-width rows", 50, 0, 1},
    };
    for (const BandCase& c : cases) {
        std::mutex lock;
        std::vector<std::pair<int, int>> bands;
        forEachRowBand(
            c.rows,
            c.pixelsPerRow,
            [&](int first, int end) {
                const std::lock_guard<std::mutex> hold(lock);
                bands.emplace_back(first, end);
            },
            c.minPixelsPerBand);
        std::sort(bands.begin(), bands.end());
        ASSERT_FALSE(bands.empty()) << c.name;
        EXPECT_EQ(bands.front().first, 0) << c.name;
        EXPECT_EQ(bands.back().second, c.rows) << c.name;
        for (std::size_t i = 0; i < bands.size(); ++i) {
            EXPECT_LT(bands[i].first, bands[i].second) << c.name << ", band " << i;
            if (i > 0) {
                EXPECT_EQ(bands[i].first, bands[i - 1].second) << c.name << ", band " << i;
            }
        }
    }
}

// A job under the minimum band size is one band on the calling thread: no thread is started for a thumbnail-sized
// pass; no rows, no call.
TEST(ForEachRowBand, SmallJobRunsOnTheCallingThreadAsOneBand) {
    std::vector<std::pair<int, int>> bands;
    std::vector<std::thread::id> threads;
    forEachRowBand(100, 100, [&](int first, int end) {
        bands.emplace_back(first, end);
        threads.push_back(std::this_thread::get_id());
    });
    EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{0, 100}}));
    EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
    forEachRowBand(0, 100, [&](int, int) { ADD_FAILURE() << "called for no rows"; });
}

TEST(ForEachRowBand, RethrowsABandsErrorAfterTheOtherBandsRan) {
    std::atomic<int> rowsDone{0};
    std::atomic<int> failedBandEnd{-1};
    EXPECT_THROW(forEachRowBand(
                     64,
                     1,
                     [&](int first, int end) {
                         if (first == 0) {
                             failedBandEnd = end;
                             throw std::runtime_error("first band");
                         }
                         rowsDone += end - first;
                     },
                     1),
                 std::runtime_error);
    // Every band but the failing one had finished when the error came back.
    ASSERT_GT(failedBandEnd.load(), 0);
    EXPECT_EQ(rowsDone.load(), 64 - failedBandEnd.load());
}

// ---------------------------------------------------------------------------------------------- row band pipeline

struct PipelineCase {
    const char* name;
    int rows;
    int bandRows;
    int rowsMadeAtOnce;  // how many rows the maker reports at a time
};

// Rows made a few at a time: every band is worked once, never before all its rows are made, and all before finish()
// returns; the bands tile the rows. With more than one band, a helper thread takes bands while rows are still being
// made (the maker waits until it has), so the work overlaps the making.
TEST(RowBandPipeline, WorksEveryBandOnceOnlyAfterItsRowsAreMade) {
    const PipelineCase cases[] = {
        {"photo", 3000, 16, 1},
        {"odd rows, rows reported in lumps across bands", 1031, 7, 10},
        {"one band", 5, 16, 1},
        {"band of one row", 40, 1, 3},
        {"no rows", 0, 16, 1},
    };
    const bool helperExpected = usableCores() > 1;
    for (const PipelineCase& c : cases) {
        std::mutex lock;
        std::atomic<int> made{0};
        std::vector<std::pair<int, int>> bands;
        std::vector<std::thread::id> threads;
        RowBandPipeline pipeline(c.rows, c.bandRows, [&](int first, int end) {
            EXPECT_LE(end, made.load()) << c.name << ": band " << first << ".." << end << " worked before it was made";
            const std::lock_guard<std::mutex> hold(lock);
            bands.emplace_back(first, end);
            threads.push_back(std::this_thread::get_id());
        });
        bool helperSeen = false;
        for (int end = std::min(c.rows, c.rowsMadeAtOnce); end < c.rows;
             end = std::min(c.rows, end + c.rowsMadeAtOnce)) {
            made = end;
            pipeline.rowsMade(end);
            if (helperExpected && end >= 2 * c.bandRows && !helperSeen) {
                // Before more rows come, the helper takes one of the bands made so far.
                for (int wait = 0; wait < 2000 && !helperSeen; ++wait) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    const std::lock_guard<std::mutex> hold(lock);
                    helperSeen = std::find_if(threads.begin(), threads.end(), [](std::thread::id id) {
                                     return id != std::this_thread::get_id();
                                 }) != threads.end();
                }
                EXPECT_TRUE(helperSeen) << c.name << ": no band was worked while rows were being made";
            }
        }
        made = c.rows;
        pipeline.finish();
        std::sort(bands.begin(), bands.end());
        const int expectedBands = (c.rows + c.bandRows - 1) / c.bandRows;
        ASSERT_EQ(static_cast<int>(bands.size()), expectedBands) << c.name;
        for (int i = 0; i < expectedBands; ++i) {
            EXPECT_EQ(bands[static_cast<std::size_t>(i)],
                      (std::pair<int, int>{i * c.bandRows, std::min(c.rows, (i + 1) * c.bandRows)}))
                << c.name << ", band " << i;
        }
    }
}

// While other work holds every core, each band is worked on the calling thread as soon as it is made, in order.
TEST(RowBandPipeline, WithEveryCoreTakenWorksEachBandAsItIsMadeOnTheSameThread) {
    const std::size_t cores = usableCores();
    std::latch allStarted(static_cast<std::ptrdiff_t>(cores));
    std::latch allDone(static_cast<std::ptrdiff_t>(cores));
    forEachItemOnAllCores(cores, [&](std::size_t) {
        allStarted.arrive_and_wait();
        std::vector<std::pair<int, int>> bands;
        std::vector<std::thread::id> threads;
        RowBandPipeline pipeline(10, 4, [&](int first, int end) {
            bands.emplace_back(first, end);
            threads.push_back(std::this_thread::get_id());
        });
        pipeline.rowsMade(5);
        EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{0, 4}}));
        pipeline.rowsMade(9);
        EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{0, 4}, {4, 8}}));
        pipeline.finish();
        EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{0, 4}, {4, 8}, {8, 10}}));
        EXPECT_EQ(threads, std::vector<std::thread::id>(3, std::this_thread::get_id()));
        allDone.arrive_and_wait();
    });
}

// A band's error comes back from finish() once the other bands are done; a pipeline dropped before finish() (a
// decode that failed half way) works no band after it is gone.
TEST(RowBandPipeline, RethrowsFromFinishAndStopsWhenDropped) {
    std::atomic<int> rowsDone{0};
    {
        RowBandPipeline pipeline(100, 10, [&](int first, int end) {
            if (first == 30) {
                throw std::runtime_error("band 3");
            }
            rowsDone += end - first;
        });
        pipeline.rowsMade(55);
        EXPECT_THROW(pipeline.finish(), std::runtime_error);
    }
    EXPECT_EQ(rowsDone.load(), 90);

    auto worked = std::make_shared<std::atomic<int>>(0);
    {
        RowBandPipeline pipeline(1000, 10, [worked](int, int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++*worked;
        });
        pipeline.rowsMade(500);
    }
    const int atDrop = worked->load();
    EXPECT_LE(atDrop, 50);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(worked->load(), atDrop);
}

}  // namespace
}  // namespace tessaly::imaging
