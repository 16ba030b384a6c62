// Photo files are the bytes users hand us most: full decodes and thumbnails must fail cleanly on anything.
#include <cstddef>
#include <cstdint>
#include <span>

#include "browse/thumbnail.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/photo_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        // Large announced sizes are refused or slow by design; keep each run short.
        const tessaly::imaging::JpegSize announced = tessaly::imaging::readJpegSize(bytes);
        if (static_cast<std::uint64_t>(announced.width) * static_cast<std::uint64_t>(announced.height) <= 4'000'000) {
            (void)tessaly::imaging::decodePhoto(bytes);
        }
    } catch (const tessaly::imaging::ImageDecodeError&) {
    }
    (void)tessaly::browse::makeThumbnailFromBytes(bytes);
    return 0;
}
