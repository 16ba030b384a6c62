/*
 * Encodes WebP test files with libwebp directly. encodeTestWebp compresses one bitmap, lossy or
 * lossless, then uses libwebpmux through withChunk to add an EXIF chunk built from the JPEG
 * helper's orientation payload and an ICCP chunk. encodeTestWebpAnimation feeds frames to
 * WebPAnimEncoder at 100 ms steps. Buffers libwebp returns are copied into vectors and released at
 * once, and the mux and encoder handles sit in unique_ptrs with deleters, so a throw also frees
 * them.
 */
#include "test_webp.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <webp/encode.h>
#include <webp/mux.h>

#include "support/test_jpeg.h"

namespace tessaly::testing {

namespace {

struct MuxDeleter {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};
struct AnimEncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

// Copies the bytes, then releases libwebp's buffer, so the caller holds nothing libwebp owns.
std::vector<std::uint8_t> takeData(WebPData& data) {
    std::vector<std::uint8_t> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return bytes;
}

std::vector<std::uint8_t> withChunk(const std::vector<std::uint8_t>& webp, const char* fourcc, const WebPData& chunk) {
    const WebPData image{webp.data(), webp.size()};
    // copy_data 1 makes the mux copy the input, so neither the local WebPData nor the chunk has to
    // outlive the call.
    const std::unique_ptr<WebPMux, MuxDeleter> mux(WebPMuxCreate(&image, 1));
    WebPData assembled{};
    if (!mux || WebPMuxSetChunk(mux.get(), fourcc, &chunk, 1) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK) {
        throw std::runtime_error(std::string("cannot add the ") + fourcc + " chunk to the test WebP");
    }
    return takeData(assembled);
}

std::vector<std::uint8_t> withExif(const std::vector<std::uint8_t>& webp, int orientation) {
    // The chunk as most writers store it: the TIFF header right at its start, without JPEG's "Exif\0\0".
    const std::vector<std::uint8_t> payload = exifOrientationPayload(orientation, ExifByteOrder::Intel);
    // Dropping the six-byte prefix keeps the IFD offsets valid, because they count from the TIFF
    // header's start.
    return withChunk(webp, "EXIF", WebPData{payload.data() + kExifTiffStart, payload.size() - kExifTiffStart});
}

}  // namespace

std::vector<std::uint8_t> encodeTestWebp(const imaging::Bitmap& image, const TestWebpOptions& options) {
    // 0xAARRGGBB in a little-endian word is B, G, R, A in memory.
    const auto* bgra = reinterpret_cast<const std::uint8_t*>(image.data());
    std::uint8_t* out = nullptr;
    // The stride is four bytes a pixel with no row padding; both encoders return 0 when they fail.
    const std::size_t size =
        options.lossless
            ? WebPEncodeLosslessBGRA(bgra, image.width(), image.height(), image.width() * 4, &out)
            : WebPEncodeBGRA(bgra, image.width(), image.height(), image.width() * 4, options.quality, &out);
    if (size == 0) {
        throw std::runtime_error("libwebp could not encode the test picture");
    }
    std::vector<std::uint8_t> bytes(out, out + size);
    WebPFree(out);
    // The EXIF chunk is added before the ICCP chunk, and each addition reassembles the whole file.
    if (options.exifOrientation != 0) {
        bytes = withExif(bytes, options.exifOrientation);
    }
    if (!options.iccProfile.empty()) {
        bytes = withChunk(bytes, "ICCP", WebPData{options.iccProfile.data(), options.iccProfile.size()});
    }
    return bytes;
}

std::vector<std::uint8_t> encodeTestWebpAnimation(const std::vector<imaging::Bitmap>& frames, bool lossless) {
    if (frames.empty()) {
        throw std::invalid_argument("an animation needs frames");
    }
    const int width = frames.front().width();
    const int height = frames.front().height();
    WebPAnimEncoderOptions animOptions;
    WebPConfig config;
    // Both initialisers check that the headers match the linked library's ABI version.
    if (WebPAnimEncoderOptionsInit(&animOptions) == 0 || WebPConfigInit(&config) == 0) {
        throw std::runtime_error("libwebp version mismatch");
    }
    config.lossless = lossless ? 1 : 0;
    config.quality = 90;
    // The canvas takes the first frame's size, and every frame is imported at that size.
    const std::unique_ptr<WebPAnimEncoder, AnimEncoderDeleter> encoder(WebPAnimEncoderNew(width, height, &animOptions));
    if (!encoder) {
        throw std::runtime_error("cannot start the test animation encoder");
    }
    int timestamp = 0;
    for (const imaging::Bitmap& frame : frames) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        picture.use_argb = 1;
        picture.width = width;
        picture.height = height;
        // WebP's ARGB pixels are 0xAARRGGBB words, as the bitmap's are.
        if (WebPPictureImportBGRA(&picture, reinterpret_cast<const std::uint8_t*>(frame.data()), width * 4) == 0) {
            throw std::runtime_error("cannot import a test animation frame");
        }
        // The timestamp is the frame's start in milliseconds.
        const int added = WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config);
        WebPPictureFree(&picture);
        if (added == 0) {
            throw std::runtime_error("cannot add a test animation frame");
        }
        timestamp += 100;
    }
    WebPData assembled{};
    // The closing call with no picture marks the animation's end, which gives the last frame its
    // duration: for three frames the starts are 0, 100 and 200 and the end is 300.
    if (WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) == 0 ||
        WebPAnimEncoderAssemble(encoder.get(), &assembled) == 0) {
        throw std::runtime_error("cannot assemble the test animation");
    }
    return takeData(assembled);
}

}  // namespace tessaly::testing
