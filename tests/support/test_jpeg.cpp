#include "test_jpeg.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>

namespace tessaly::testing {

imaging::Bitmap makePatternBitmap(int width, int height) {
    imaging::Bitmap image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint32_t r = static_cast<std::uint32_t>(x * 255 / (width > 1 ? width - 1 : 1));
            std::uint32_t g = static_cast<std::uint32_t>(y * 255 / (height > 1 ? height - 1 : 1));
            std::uint32_t b = ((x / 8 + y / 8) % 2) ? 200u : 40u;
            image.setPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
        }
    }
    return image;
}

std::vector<std::uint8_t> encodeTestJpeg(const imaging::Bitmap& image, const TestJpegOptions& options) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(image.width());
    cinfo.image_height = static_cast<JDIMENSION>(image.height());
    if (options.greyscale) {
        cinfo.input_components = 1;
        cinfo.in_color_space = JCS_GRAYSCALE;
    } else if (options.cmyk) {
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_CMYK;
    } else {
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
    }
    jpeg_set_defaults(&cinfo);
    if (options.cmyk) {
        jpeg_set_colorspace(&cinfo, JCS_CMYK);
        cinfo.write_Adobe_marker = TRUE;
    }
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.progressive) {
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width()) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint32_t* src = image.row(static_cast<int>(cinfo.next_scanline));
        for (int x = 0; x < image.width(); ++x) {
            std::uint32_t p = src[x];
            JSAMPLE r = static_cast<JSAMPLE>(p >> 16), g = static_cast<JSAMPLE>(p >> 8), b = static_cast<JSAMPLE>(p);
            if (options.greyscale) {
                row[x] = static_cast<JSAMPLE>((r * 299 + g * 587 + b * 114) / 1000);
            } else if (options.cmyk) {
                // Adobe CMYK is stored inverted: 255 - ink, with no black ink.
                row[4 * x] = r;
                row[4 * x + 1] = g;
                row[4 * x + 2] = b;
                row[4 * x + 3] = 255;
            } else {
                row[3 * x] = r;
                row[3 * x + 1] = g;
                row[3 * x + 2] = b;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write test file " + path.string());
    }
}

void writeTestJpeg(const std::filesystem::path& path, const imaging::Bitmap& image, const TestJpegOptions& options) {
    writeBytes(path, encodeTestJpeg(image, options));
}

std::vector<std::uint8_t> jpegHeaderOnly(int width, int height) {
    // Take a real 8 x 8 file and patch the frame header's size fields.
    std::vector<std::uint8_t> bytes = encodeTestJpeg(makePatternBitmap(8, 8));
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<std::uint8_t>(height);
            bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<std::uint8_t>(width);
            return bytes;
        }
    }
    throw std::runtime_error("no SOF0 marker in the test JPEG");
}

}  // namespace tessaly::testing
