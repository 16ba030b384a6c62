// bench_list_folder FOLDER [--threads N]
// Lists FOLDER the way the photo browser does (its photo files, a thumbnail of each, made on all cores) and exits:
// a whole process to time against command-line thumbnailers. Prints the count and the memory the listing took
// above the idle process (resident high-water mark minus resident size before listing).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "browse/photo_listing.h"
#include "support/thumbnail_batch.h"

namespace {

// A field of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
        }
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--threads N]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    unsigned threads = 0;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0) {
            threads = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        }
    }
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the resident high-water mark
    const long idleKb = statusKilobytes("VmRSS");

    const std::vector<tessaly::browse::ListedFile> files = tessaly::browse::listPhotoFiles(folder);
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& file : files) {
        paths.push_back(file.path);
    }
    const auto thumbnails = tessaly::testing::makeThumbnails(paths, threads);

    std::size_t placeholders = 0;
    std::size_t thumbnailBytes = 0;
    for (const auto& thumbnail : thumbnails) {
        if (thumbnail) {
            thumbnailBytes += thumbnail->pixelCount() * 4;
        } else {
            ++placeholders;
        }
    }
    const long peakKb = statusKilobytes("VmHWM");
    std::printf("files %zu placeholders %zu thumbnails_kb %zu idle_rss_kb %ld peak_rss_kb %ld above_idle_kb %ld\n",
                files.size(),
                placeholders,
                thumbnailBytes / 1024,
                idleKb,
                peakKb,
                peakKb - idleKb);
    return 0;
}
