#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::testing {

struct TestJpegOptions {
    int quality = 95;
    bool progressive = false;
    bool greyscale = false;
    bool cmyk = false;  // Adobe-style inverted CMYK
};

// A deterministic picture with horizontal and vertical structure, so mirrors and turns are visible.
[[nodiscard]] imaging::Bitmap makePatternBitmap(int width, int height);

// Encodes with libjpeg directly, independent of the code under test.
[[nodiscard]] std::vector<std::uint8_t> encodeTestJpeg(const imaging::Bitmap& image, const TestJpegOptions& options = {});
void writeTestJpeg(const std::filesystem::path& path, const imaging::Bitmap& image, const TestJpegOptions& options = {});
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A minimal baseline JPEG header announcing width x height, with no usable scan data.
[[nodiscard]] std::vector<std::uint8_t> jpegHeaderOnly(int width, int height);

}  // namespace tessaly::testing
