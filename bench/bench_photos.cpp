#include "bench_photos.h"

#include <cstdlib>

namespace tessaly::bench {

std::filesystem::path photoFolder() {
    const char* configured = std::getenv("TESSALY_BENCH");
    // The build passes its own source tree, so no machine's path is written in the sources.
    return configured != nullptr && *configured != '\0' ? std::filesystem::path(configured)
                                                        : std::filesystem::path(TESSALY_BENCH_PHOTOS_DEFAULT);
}

std::filesystem::path benchPhoto(benchmark::State& state, const std::string& relative) {
    const std::filesystem::path path = photoFolder() / relative;
    if (!std::filesystem::exists(path)) {
        // HEIC, PNG and WebP take minutes more to make, so only --formats makes them.
        const bool otherFormat = relative.rfind("formats/", 0) == 0 || path.extension() == ".heic";
        const std::string command = std::string("bash bench/photos/make-photos.sh") + (otherFormat ? " --formats" : "");
        state.SkipWithError(("missing " + path.string() + ": run " + command).c_str());
        return {};
    }
    return path;
}

}  // namespace tessaly::bench
