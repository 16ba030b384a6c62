#pragma once

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

namespace tessaly::bench {

// The benchmark photos' folder: $TESSALY_BENCH, else build/bench-photos in the source tree, where
// bench/photos/make-photos.sh writes them.
[[nodiscard]] std::filesystem::path photoFolder();
// A photo in that folder, or empty with the benchmark marked as failed when it is missing.
[[nodiscard]] std::filesystem::path benchPhoto(benchmark::State& state, const std::string& relative);

}  // namespace tessaly::bench
