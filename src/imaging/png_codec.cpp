#include "png_codec.h"

#include <csetjmp>
#include <cstring>
#include <new>
#include <string>

#include <png.h>
#include <zlib.h>

#include "imaging/jpeg_decoder.h"

namespace tessaly::imaging {

namespace {

struct WriteState {
    std::vector<std::uint8_t>* out = nullptr;
    char message[256]{};
};

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
    try {
        state->out->insert(state->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void onFlush(png_structp) {}

void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<WriteState*>(png_get_error_ptr(png));
    std::strncpy(state->message, message, sizeof state->message - 1);
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

bool isOpaque(const Bitmap& image) {
    const std::uint32_t* p = image.data();
    std::uint32_t all = 0xFF000000u;
    for (std::size_t i = 0, n = image.pixelCount(); i < n; ++i) {
        all &= p[i];
    }
    return all == 0xFF000000u;
}

// Runs libpng between setjmp and its return; nothing with a destructor lives in this frame.
bool writeRows(png_structp png, png_infop info, const Bitmap& image, bool opaque, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Sub filtering with run-length deflate: on photos about as small as the defaults, several times faster.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    // 0xAARRGGBB in a little-endian word is B, G, R, A in memory.
    png_set_bgr(png);
    if (opaque) {
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    }
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Bitmap& image) {
    if (image.isEmpty()) {
        throw PngError("cannot write an empty image as PNG");
    }
    std::vector<std::uint8_t> out;
    out.reserve(image.pixelCount() * 2);
    WriteState state;
    state.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (png == nullptr) {
        throw PngError("cannot start the PNG encoder");
    }
    png_infop info = png_create_info_struct(png);
    struct Guard {
        png_structp* png;
        png_infop* info;
        ~Guard() { png_destroy_write_struct(png, info); }
    } guard{&png, &info};
    if (info == nullptr) {
        throw PngError("cannot start the PNG encoder");
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        rows[static_cast<std::size_t>(y)] = reinterpret_cast<png_bytep>(const_cast<std::uint32_t*>(image.row(y)));
    }
    png_set_write_fn(png, &state, onWrite, onFlush);
    if (!writeRows(png, info, image, isOpaque(image), rows.data())) {
        throw PngError(std::string("PNG encoding failed: ") + state.message);
    }
    return out;
}

Bitmap decodePng(std::span<const std::uint8_t> bytes) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    struct Guard {
        png_image* image;
        ~Guard() { png_image_free(image); }
    } guard{&header};
    if (png_image_begin_read_from_memory(&header, bytes.data(), bytes.size()) == 0) {
        throw PngError(header.message);
    }
    if (static_cast<std::uint64_t>(header.width) * header.height > kMaxDecodePixels) {
        throw PngError("PNG image is too large (" + std::to_string(header.width) + " x " +
                       std::to_string(header.height) + " pixels)");
    }
    header.format = PNG_FORMAT_BGRA;
    Bitmap image(static_cast<int>(header.width), static_cast<int>(header.height));
    if (png_image_finish_read(&header, nullptr, image.data(), 0, nullptr) == 0) {
        throw PngError(header.message);
    }
    return image;
}

}  // namespace tessaly::imaging
