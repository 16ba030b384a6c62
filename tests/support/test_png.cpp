/*
 * Builds PNG test files chunk by chunk with zlib, and decodes PNGs with libpng's simplified API.
 * encodeTestPng turns a TestPngRecipe into raw scanlines through appendScanline (in Adam7 pass
 * order when interlaced), compresses them into a single IDAT, and frames every chunk with pngChunk
 * in a fixed order: IHDR, PLTE, tRNS, tEXt, extra chunks, IDAT, trailing tEXt, IEND.
 * encodeTestPngOf adapts a Bitmap to an 8-bit RGBA recipe. decodePng reads a file into a Bitmap
 * after checking its pixel count against imaging::kMaxDecodePixels.
 */
#include "test_png.h"

#include <stdexcept>
#include <string>

#include <png.h>
#include <zlib.h>

#include "imaging/decode_limits.h"
#include "imaging/png_codec.h"

namespace tessaly::testing {

namespace {

// PNG integers are big-endian: 13 becomes 00 00 00 0D.
void putUint32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A palette image stores one index a pixel, so it counts as one channel.
int channelCount(int colourType) {
    switch (colourType) {
        case 0:
        case 3:
            return 1;
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            throw std::invalid_argument("bad PNG colour type");
    }
}

// One unfiltered scanline (filter byte 0) of the pixels at columns x0, x0 + dx, ... of row y.
void appendScanline(const TestPngRecipe& recipe, int y, int x0, int dx, std::vector<std::uint8_t>& out) {
    // Filter type 0 (None) means the bytes that follow are the raw samples.
    out.push_back(0);
    const int channels = channelCount(recipe.colourType);
    std::uint32_t bits = 0;
    int bitCount = 0;
    for (int x = x0; x < recipe.width; x += dx) {
        const std::array<std::uint16_t, 4> samples = recipe.sample(x, y);
        for (int c = 0; c < channels; ++c) {
            const std::uint16_t value = samples[static_cast<std::size_t>(c)];
            if (recipe.bitDepth == 16) {
                out.push_back(static_cast<std::uint8_t>(value >> 8));
                out.push_back(static_cast<std::uint8_t>(value));
            } else if (recipe.bitDepth == 8) {
                out.push_back(static_cast<std::uint8_t>(value));
            } else {
                // Sub-byte depths pack samples most significant bits first, each masked to the
                // depth: at depth 2, samples 3, 0, 1, 2 give 11 00 01 10 = 0xC6. Depths 1, 2 and 4
                // divide 8, so bitCount lands on exactly 8.
                bits = (bits << recipe.bitDepth) | (value & ((1u << recipe.bitDepth) - 1));
                bitCount += recipe.bitDepth;
                if (bitCount == 8) {
                    out.push_back(static_cast<std::uint8_t>(bits));
                    bits = 0;
                    bitCount = 0;
                }
            }
        }
    }
    // The row's last partial byte is padded with zero low bits: depth 1 with samples 1, 0, 1 gives
    // 101 shifted by 5, which is 0xA0. Each call starts with bits empty, so every scanline begins
    // on a byte boundary.
    if (bitCount > 0) {
        out.push_back(static_cast<std::uint8_t>(bits << (8 - bitCount)));
    }
}

}  // namespace

std::vector<std::uint8_t> pngSignature() {
    return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
}

// The CRC covers the type and data but not the length, which is why it starts 4 bytes in.
std::vector<std::uint8_t> pngChunk(std::string_view type, const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    putUint32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, out.data() + 4, static_cast<uInt>(out.size() - 4));
    putUint32(out, static_cast<std::uint32_t>(crc));
    return out;
}

std::vector<std::uint8_t> pngHeaderData(
    std::uint32_t width, std::uint32_t height, int bitDepth, int colourType, bool interlaced) {
    std::vector<std::uint8_t> data;
    putUint32(data, width);
    putUint32(data, height);
    data.push_back(static_cast<std::uint8_t>(bitDepth));
    data.push_back(static_cast<std::uint8_t>(colourType));
    // Compression method 0 and filter method 0 are the only ones PNG defines; interlace 1 selects
    // Adam7.
    data.push_back(0);
    data.push_back(0);
    data.push_back(interlaced ? 1 : 0);
    return data;
}

std::vector<std::uint8_t> zlibCompress(const std::vector<std::uint8_t>& bytes) {
    // compressBound gives the worst-case output size, and compress2 (level 9) lowers size to the
    // bytes actually written, which the resize keeps.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), 9) != Z_OK) {
        throw std::runtime_error("zlib compression failed");
    }
    out.resize(size);
    return out;
}

std::vector<std::uint8_t> encodeTestPng(const TestPngRecipe& recipe) {
    std::vector<std::uint8_t> raw;
    if (recipe.interlaced) {
        // Adam7: start column, start row, column step, row step of each pass.
        static constexpr int kPasses[7][4] = {
            {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& pass : kPasses) {
            // A pass whose start row is past the height also gets no scanlines from the loop
            // below. For a 1 x 1 image, only the first pass produces a scanline.
            if (pass[0] >= recipe.width) {
                continue;  // an empty pass has no scanlines at all
            }
            for (int y = pass[1]; y < recipe.height; y += pass[3]) {
                appendScanline(recipe, y, pass[0], pass[2], raw);
            }
        }
    } else {
        for (int y = 0; y < recipe.height; ++y) {
            appendScanline(recipe, y, 0, 1, raw);
        }
    }
    // A tEXt chunk holds the keyword, one NUL separator, then the text with no terminator.
    auto textChunk = [](const std::pair<std::string, std::string>& entry) {
        std::vector<std::uint8_t> data(entry.first.begin(), entry.first.end());
        data.push_back(0);
        data.insert(data.end(), entry.second.begin(), entry.second.end());
        return pngChunk("tEXt", data);
    };
    std::vector<std::uint8_t> out = pngSignature();
    auto append = [&out](const std::vector<std::uint8_t>& chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); };
    append(pngChunk("IHDR",
                    pngHeaderData(static_cast<std::uint32_t>(recipe.width),
                                  static_cast<std::uint32_t>(recipe.height),
                                  recipe.bitDepth,
                                  recipe.colourType,
                                  recipe.interlaced)));
    // PLTE and tRNS are written only when given, and in this order, because PNG requires PLTE
    // before tRNS and both before IDAT.
    if (!recipe.palette.empty()) {
        append(pngChunk("PLTE", recipe.palette));
    }
    if (!recipe.transparency.empty()) {
        append(pngChunk("tRNS", recipe.transparency));
    }
    for (const auto& entry : recipe.text) {
        append(textChunk(entry));
    }
    for (const auto& chunk : recipe.chunksBeforeImage) {
        append(chunk);
    }
    // All image data goes into one IDAT chunk.
    append(pngChunk("IDAT", zlibCompress(raw)));
    for (const auto& entry : recipe.textAfterImage) {
        append(textChunk(entry));
    }
    append(pngChunk("IEND", {}));
    return out;
}

std::vector<std::uint8_t> encodeTestPngOf(const imaging::Bitmap& picture) {
    TestPngRecipe recipe;
    recipe.width = picture.width();
    recipe.height = picture.height();
    recipe.colourType = 6;
    // Captures picture by reference; this is safe because encodeTestPng uses the recipe before
    // returning. Samples come out as R, G, B, then alpha from the top byte.
    recipe.sample = [&picture](int x, int y) {
        const std::uint32_t p = picture.pixel(x, y);
        return std::array<std::uint16_t, 4>{static_cast<std::uint16_t>((p >> 16) & 0xFF),
                                            static_cast<std::uint16_t>((p >> 8) & 0xFF),
                                            static_cast<std::uint16_t>(p & 0xFF),
                                            static_cast<std::uint16_t>(p >> 24)};
    };
    return encodeTestPng(recipe);
}

imaging::Bitmap decodePng(std::span<const std::uint8_t> bytes) {
    png_image header{};
    header.version = PNG_IMAGE_VERSION;
    // Frees libpng's read state on every way out, including the throws below.
    struct Guard {
        png_image* image;
        ~Guard() { png_image_free(image); }
    } guard{&header};
    // Begin-read parses only the header, so the width and height can be checked before any pixels
    // are decoded.
    if (png_image_begin_read_from_memory(&header, bytes.data(), bytes.size()) == 0) {
        throw imaging::PngError(header.message);
    }
    // The 64-bit multiply keeps large sizes from wrapping: 70000 x 70000 = 4.9e9 pixels, which
    // does not fit in 32 bits.
    if (static_cast<std::uint64_t>(header.width) * header.height > imaging::kMaxDecodePixels) {
        throw imaging::PngError("PNG 사진이 너무 큽니다 (" + std::to_string(header.width) + " x " +
                                std::to_string(header.height) + " 화소)");
    }
    header.format = PNG_FORMAT_BGRA;
    imaging::Bitmap image(static_cast<int>(header.width), static_cast<int>(header.height));
    // A row stride of 0 lets libpng derive the stride from the width and format; there is no
    // background colour and no colour map.
    if (png_image_finish_read(&header, nullptr, image.data(), 0, nullptr) == 0) {
        throw imaging::PngError(header.message);
    }
    return image;
}

}  // namespace tessaly::testing
