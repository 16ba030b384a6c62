#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::testing {

// A PNG as another program might write it, put together chunk by chunk with zlib alone, so that it checks the
// code under test instead of sharing its libpng calls.
struct TestPngRecipe {
    int width = 1;
    int height = 1;
    int colourType = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth = 8;
    bool interlaced = false;                                          // Adam7
    std::vector<std::uint8_t> palette;                                // PLTE: R, G, B per entry
    std::vector<std::uint8_t> transparency;                           // tRNS as stored
    std::vector<std::pair<std::string, std::string>> text;            // tEXt before the pixels
    std::vector<std::pair<std::string, std::string>> textAfterImage;  // tEXt between IDAT and IEND
    std::vector<std::vector<std::uint8_t>> chunksBeforeImage;         // whole chunks (pngChunk) after the tEXt
    // The samples of pixel (x, y) in file order (grey; R G B; index; grey A; R G B A), up to the bit depth.
    std::function<std::array<std::uint16_t, 4>(int x, int y)> sample;
};

[[nodiscard]] std::vector<std::uint8_t> encodeTestPng(const TestPngRecipe& recipe);

// A picture of 0xAARRGGBB pixels as an 8-bit RGBA PNG, alpha as it is.
[[nodiscard]] std::vector<std::uint8_t> encodeTestPngOf(const imaging::Bitmap& picture);

// One chunk with its length and CRC, and the 8 signature bytes, for building broken files by hand.
[[nodiscard]] std::vector<std::uint8_t> pngChunk(std::string_view type, const std::vector<std::uint8_t>& data);
[[nodiscard]] std::vector<std::uint8_t> pngSignature();
// An IHDR chunk's data.
[[nodiscard]] std::vector<std::uint8_t> pngHeaderData(
    std::uint32_t width, std::uint32_t height, int bitDepth, int colourType, bool interlaced = false);
[[nodiscard]] std::vector<std::uint8_t> zlibCompress(const std::vector<std::uint8_t>& bytes);

// Reads a whole PNG into 0xAARRGGBB pixels through libpng's simplified API: a reader independent of the
// program's own (imaging::decodePngWithText), for checking the PNGs it writes. Throws imaging::PngError.
[[nodiscard]] imaging::Bitmap decodePng(std::span<const std::uint8_t> bytes);

}  // namespace tessaly::testing
