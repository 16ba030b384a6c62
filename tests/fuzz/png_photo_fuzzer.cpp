// PNG photos (screenshots, edited pictures) are bytes from anyone: the decoder must hold to photo_fuzz_checks.h on all
// of them.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/png_photo.h"
#include "photo_fuzz_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessaly::fuzz::checkDecoder(
        [](std::span<const std::uint8_t> bytes, const tessaly::imaging::PhotoDecodeOptions& options) {
            return tessaly::imaging::decodePngPhoto(bytes, options);
        },
        tessaly::imaging::PhotoFormat::Png,
        std::span<const std::uint8_t>(data, size));
    return 0;
}
