/*
 * Splits rows into near-equal contiguous bands and runs the callback on each at once: the calling
 * thread takes band 0 and one std::thread runs each further band. The band count is the least of
 * the core count, the total pixels divided by the minimum per band, and the row count, so every
 * band gets at least one row. Each band catches its own exception, and after all threads join the
 * one from the lowest band is rethrown.
 */
#include "edit/parallel_bands.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace tessaly::edit {

void forEachRowBand(int rowCount,
                    std::size_t pixelsPerRow,
                    const std::function<void(int, int)>& work,
                    std::size_t minPixelsPerBand) {
    if (rowCount <= 0) {
        return;
    }
    const std::size_t totalPixels = static_cast<std::size_t>(rowCount) * std::max<std::size_t>(pixelsPerRow, 1);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t bySize = std::max<std::size_t>(1, totalPixels / std::max<std::size_t>(minPixelsPerBand, 1));
    const int bands = static_cast<int>(std::min({cores, bySize, static_cast<std::size_t>(rowCount)}));
    if (bands == 1) {
        work(0, rowCount);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(bands));
    std::vector<std::thread> threads;
    threads.reserve(static_cast<std::size_t>(bands) - 1);
    auto runBand = [&](int band) {
        // Example: 10 rows in 3 bands give [0, 3), [3, 6) and [6, 10).
        const int first = static_cast<int>(static_cast<long long>(rowCount) * band / bands);
        const int end = static_cast<int>(static_cast<long long>(rowCount) * (band + 1) / bands);
        try {
            work(first, end);
        } catch (...) {
            errors[static_cast<std::size_t>(band)] = std::current_exception();
        }
    };
    for (int band = 1; band < bands; ++band) {
        threads.emplace_back(runBand, band);
    }
    runBand(0);
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& error : errors) {
        if (error) {
            std::rethrow_exception(error);
        }
    }
}

}  // namespace tessaly::edit
