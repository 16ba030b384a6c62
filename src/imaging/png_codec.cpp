#include "png_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <png.h>
#include <zlib.h>

#include "imaging/decode_limits.h"
#include "imaging/embedded_colour.h"

namespace tessaly::imaging {

namespace {

// libpng's last error text, for the exception thrown once its longjmp has landed.
struct ErrorText {
    char text[256]{};
};

struct WriteState {
    std::vector<std::uint8_t>* out = nullptr;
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
    auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
    std::strncpy(error->text, message, sizeof error->text - 1);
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
bool writeRows(
    png_structp png, png_infop info, const Bitmap& image, bool opaque, png_bytepp rows, png_textp text, int textCount) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    png_set_IHDR(png,
                 info,
                 static_cast<png_uint_32>(image.width()),
                 static_cast<png_uint_32>(image.height()),
                 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (textCount > 0) {
        png_set_text(png, info, text, textCount);
    }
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

// The progressive reader, although all bytes are at hand: unlike png_read_end, it stops inflating once the last
// row is complete, so compressed data appended to the image (a few kilobytes can inflate to gigabytes) costs
// only its CRC.
struct ReadState {
    PngReadLimits limits;
    Bitmap* image = nullptr;
    bool ended = false;
};

// In a frame of its own, so that no destructor is skipped when libpng's error longjmps out of onInfo.
bool allocateImage(ReadState* state, png_uint_32 width, png_uint_32 height) {
    try {
        *state->image = Bitmap(static_cast<int>(width), static_cast<int>(height));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Sets the transforms that turn every layout into B, G, R, A bytes, which is 0xAARRGGBB in a little-endian word,
// and takes the pixel memory once the header has been checked against the limits.
void onInfo(png_structp png, png_infop info) {
    auto* state = static_cast<ReadState*>(png_get_progressive_ptr(png));
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (width == 0 || height == 0 || width > state->limits.maxWidth || height > state->limits.maxHeight ||
        static_cast<std::uint64_t>(width) * height > state->limits.maxPixels) {
        // libpng copies the text out before its longjmp leaves this frame.
        char message[96];
        std::snprintf(message,
                      sizeof message,
                      "PNG 사진이 너무 큽니다 (%lu x %lu 화소)",
                      static_cast<unsigned long>(width),
                      static_cast<unsigned long>(height));
        png_error(png, message);
    }
    const int depth = png_get_bit_depth(png, info);
    const int colour = png_get_color_type(png, info);
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colour == PNG_COLOR_TYPE_PALETTE) {
        png_set_palette_to_rgb(png);
    }
    if (colour == PNG_COLOR_TYPE_GRAY && depth < 8) {
        png_set_expand_gray_1_2_4_to_8(png);
    }
    if (transparency) {
        png_set_tRNS_to_alpha(png);
    }
    if (depth == 16) {
        png_set_scale_16(png);
    }
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    if ((colour & PNG_COLOR_MASK_ALPHA) == 0 && !transparency) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_bgr(png);
    (void)png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) {
        png_error(png, "unexpected PNG row layout");
    }
    if (!allocateImage(state, width, height)) {
        png_error(png, "out of memory");
    }
}

void onRow(png_structp png, png_bytep row, png_uint_32 rowNumber, int) {
    auto* state = static_cast<ReadState*>(png_get_progressive_ptr(png));
    if (row != nullptr && rowNumber < static_cast<png_uint_32>(state->image->height())) {
        png_progressive_combine_row(
            png, reinterpret_cast<png_bytep>(state->image->row(static_cast<int>(rowNumber))), row);
    }
}

void onEnd(png_structp png, png_infop) {
    static_cast<ReadState*>(png_get_progressive_ptr(png))->ended = true;
}

// Feeds all bytes to libpng; nothing with a destructor lives in this frame.
bool processAll(png_structp png, png_infop info, std::span<const std::uint8_t> bytes) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    // libpng only reads the buffer, whatever its prototype says.
    png_process_data(png, info, const_cast<png_bytep>(bytes.data()), bytes.size());
    return true;
}
}  // namespace

std::vector<std::uint8_t> encodePng(const Bitmap& image) {
    return encodePng(image, {});
}

std::vector<std::uint8_t> encodePng(const Bitmap& image, std::span<const PngTextEntry> text) {
    if (image.isEmpty()) {
        throw PngError("cannot write an empty image as PNG");
    }
    std::vector<png_text> chunks;
    chunks.reserve(text.size());
    for (const PngTextEntry& entry : text) {
        // libpng would only warn and drop a bad keyword; the caller asked for it, so say so.
        if (entry.key.empty() || entry.key.size() > 79 || entry.key.find('\0') != std::string::npos ||
            entry.text.find('\0') != std::string::npos) {
            throw PngError("cannot write the PNG text chunk \"" + entry.key.substr(0, 79) + "\"");
        }
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = const_cast<char*>(entry.key.c_str());
        chunk.text = const_cast<char*>(entry.text.c_str());
        chunk.text_length = entry.text.size();
        chunks.push_back(chunk);
    }
    std::vector<std::uint8_t> out;
    out.reserve(image.pixelCount() * 2);
    WriteState state;
    state.out = &out;
    ErrorText error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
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
    if (!writeRows(png, info, image, isOpaque(image), rows.data(), chunks.data(), static_cast<int>(chunks.size()))) {
        throw PngError(std::string("PNG encoding failed: ") + error.text);
    }
    return out;
}

DecodedPng decodePngWithText(std::span<const std::uint8_t> bytes, const PngReadLimits& limits) {
    ErrorText error;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, onError, onWarning);
    if (png == nullptr) {
        throw PngError("PNG 디코더를 시작할 수 없습니다");
    }
    png_infop info = png_create_info_struct(png);
    struct Guard {
        png_structp* png;
        png_infop* info;
        ~Guard() { png_destroy_read_struct(png, info, nullptr); }
    } guard{&png, &info};
    if (info == nullptr) {
        throw PngError("PNG 디코더를 시작할 수 없습니다");
    }
    // libpng checks the header against these too, before it allocates its rows; surplus ancillary chunks are
    // skipped with a warning.
    png_set_user_limits(png, limits.maxWidth, limits.maxHeight);
    png_set_chunk_cache_max(png, limits.maxAncillaryChunks);
    png_set_chunk_malloc_max(png, limits.maxChunkBytes);
    // libpng's progressive reader has no handler of its own for eXIf: kept as an unknown chunk, it is stored
    // within the same limits.
    static constexpr png_byte kExifChunk[] = {'e', 'X', 'I', 'f', 0};
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, kExifChunk, 1);
    // The iCCP chunk is kept as it is stored and inflated here, against a cap of its own: libpng would inflate it
    // within the same limit as text, which is kept far smaller.
    static constexpr png_byte kIccpChunk[] = {'i', 'C', 'C', 'P', 0};
    png_set_keep_unknown_chunks(
        png, limits.maxIccProfileBytes > 0 ? PNG_HANDLE_CHUNK_ALWAYS : PNG_HANDLE_CHUNK_NEVER, kIccpChunk, 1);
    DecodedPng decoded;
    ReadState state{limits, &decoded.image, false};
    png_set_progressive_read_fn(png, &state, onInfo, onRow, onEnd);
    if (!processAll(png, info, bytes)) {
        throw PngError(std::string("PNG 사진을 읽을 수 없습니다: ") + error.text);
    }
    if (!state.ended) {
        throw PngError("PNG 사진을 읽을 수 없습니다: 파일이 중간에 끝납니다");
    }
    png_unknown_chunkp unknown = nullptr;
    const int unknownCount = png_get_unknown_chunks(png, info, &unknown);
    for (int i = 0; i < unknownCount; ++i) {
        if (std::memcmp(unknown[i].name, "eXIf", 4) == 0 && unknown[i].data != nullptr && decoded.exif.empty()) {
            decoded.exif.assign(unknown[i].data, unknown[i].data + unknown[i].size);
        } else if (std::memcmp(unknown[i].name, "iCCP", 4) == 0 && limits.maxIccProfileBytes > 0 && !decoded.hasIccp) {
            decoded.hasIccp = true;
            if (unknown[i].data != nullptr) {
                decoded.iccProfile = inflatePngIccProfile(
                    std::span<const std::uint8_t>(unknown[i].data, unknown[i].size), limits.maxIccProfileBytes);
            }
        }
    }
    if (limits.maxIccProfileBytes > 0) {
        decoded.grey = (png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR) == 0;
        decoded.srgb = png_get_valid(png, info, PNG_INFO_sRGB) != 0;
        PngChromaticities chromaticities;
        if (png_get_valid(png, info, PNG_INFO_cHRM) != 0 && png_get_valid(png, info, PNG_INFO_gAMA) != 0 &&
            png_get_cHRM(png,
                         info,
                         &chromaticities.whiteX,
                         &chromaticities.whiteY,
                         &chromaticities.redX,
                         &chromaticities.redY,
                         &chromaticities.greenX,
                         &chromaticities.greenY,
                         &chromaticities.blueX,
                         &chromaticities.blueY) != 0 &&
            png_get_gAMA(png, info, &chromaticities.fileGamma) != 0) {
            decoded.chromaticities = chromaticities;
        }
    }
    png_textp text = nullptr;
    int count = 0;
    png_get_text(png, info, &text, &count);
    decoded.text.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        // libpng bounds decompressed text by maxChunkBytes but keeps a stored tEXt of any size (the input's size
        // bounds it); drop those here so that callers see no text over the limit either way.
        const char* value = text[i].text != nullptr ? text[i].text : "";
        const std::size_t length = std::strlen(value);
        if (text[i].key != nullptr && length <= limits.maxChunkBytes) {
            decoded.text.push_back({text[i].key, std::string(value, length)});
        }
    }
    return decoded;
}

}  // namespace tessaly::imaging
