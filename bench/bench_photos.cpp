#include "bench_photos.h"

#include <cstdlib>

namespace tessaly::bench {

std::filesystem::path photoFolder() {
    const char* configured = std::getenv("TESSALY_BENCH");
    return configured != nullptr && *configured != '\0' ? std::filesystem::path(configured)
                                                        : std::filesystem::path("/tmp/tessaly-bench");
}

std::filesystem::path benchPhoto(benchmark::State& state, const std::string& relative) {
    const std::filesystem::path path = photoFolder() / relative;
    if (!std::filesystem::exists(path)) {
        state.SkipWithError(("missing " + path.string() + ": run bash /work/shared/bench/make-photos.sh").c_str());
        return {};
    }
    return path;
}

}  // namespace tessaly::bench
