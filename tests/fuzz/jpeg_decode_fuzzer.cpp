// Photo files are the bytes users hand us most: full decodes and thumbnails must fail cleanly on anything.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "browse/thumbnail.h"
#include "imaging/image_decode_error.h"
#include "imaging/photo_decoder.h"

namespace {

// The thumbnail is made from a file, as the listing makes it: one file of this process's, rewritten for each input.
const std::string& photoFile() {
    static const std::string path = [] {
        std::string name = "/tmp/tessaly-jpeg-fuzz-XXXXXX";
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            std::abort();
        }
        ::close(fd);
        return name;
    }();
    return path;
}

void writePhotoFile(std::span<const std::uint8_t> bytes) {
    const int fd = ::open(photoFile().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        // Large announced sizes are refused or slow by design; keep each run short.
        tessaly::imaging::PhotoDecodeOptions options;
        options.maxPixels = 4'000'000;
        (void)tessaly::imaging::decodePhoto(bytes, options);
    } catch (const tessaly::imaging::ImageDecodeError&) {
    }
    writePhotoFile(bytes);
    (void)tessaly::browse::makeThumbnail(photoFile());
    return 0;
}
