/*
 * Builds JPEG test inputs without going through the code under test. makePatternBitmap draws a
 * gradient-and-checker picture, encodeTestJpeg compresses a bitmap into memory with libjpeg as
 * TestJpegOptions asks, and writeTestJpeg and writeBytes put the bytes on disk. jpegHeaderOnly
 * patches the frame header of a small real file so that it announces any size. exifPayload lays
 * out an Exif APP1 payload (TIFF header, one IFD, trailing data) through TiffWriter,
 * exifOrientationPayload fills it with a camera-like IFD0, and withApp1 and withExifOrientation
 * splice such a payload in right after the SOI marker.
 */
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
            // Red climbs from 0 at the left to 255 at the right: for width 5, x = 2 gives 2 * 255
            // / 4 = 127 and x = 4 gives 255. A width of 1 divides by 1 instead of 0, so its single
            // column is 0.
            std::uint32_t r = static_cast<std::uint32_t>(x * 255 / (width > 1 ? width - 1 : 1));
            std::uint32_t g = static_cast<std::uint32_t>(y * 255 / (height > 1 ? height - 1 : 1));
            // Blue alternates in 8 x 8 tiles, so a turn or mirror moves visible edges: pixel (0,
            // 0) is in tile sum 0 and gets 40, pixel (8, 0) is in tile sum 1 and gets 200.
            std::uint32_t b = ((x / 8 + y / 8) % 2) ? 200u : 40u;
            image.setPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
        }
    }
    return image;
}

std::vector<std::uint8_t> encodeTestJpeg(const imaging::Bitmap& image, const TestJpegOptions& options) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    // The standard error manager's error_exit prints the message and ends the process, so a
    // libjpeg failure here never comes back as an exception.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer itself and sets size once compression finishes; the
    // buffer belongs to this function and is released with free below.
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
    // jpeg_set_defaults derives the component setup from in_color_space, so the colour space has
    // to be set before this call; everything after it adjusts those defaults.
    jpeg_set_defaults(&cinfo);
    if (options.cmyk) {
        // Keeps the four channels stored as given instead of converting them, and the Adobe marker
        // tells readers how those channels are stored.
        jpeg_set_colorspace(&cinfo, JCS_CMYK);
        cinfo.write_Adobe_marker = TRUE;
    }
    // TRUE forces baseline-compatible quantisation tables, clamping every entry to 1..255 whatever
    // the quality.
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    // libjpeg's defaults sample the first component 2 x 2 against 1 x 1 for the others (4:2:0);
    // setting every component to 1 x 1 gives 4:4:4. This must follow set_defaults and
    // set_colorspace, which reset comp_info.
    if (options.fullResolutionChroma) {
        for (int c = 0; c < cinfo.num_components; ++c) {
            cinfo.comp_info[c].h_samp_factor = 1;
            cinfo.comp_info[c].v_samp_factor = 1;
        }
    }
    if (options.progressive) {
        // The progressive scan script is built for the current component count, so it is made
        // after the colour space is final.
        jpeg_simple_progression(&cinfo);
    }
    jpeg_start_compress(&cinfo, TRUE);
    // Sized for four samples a pixel, the largest case; greyscale fills the first width entries
    // and RGB the first 3 * width.
    std::vector<JSAMPLE> row(static_cast<std::size_t>(image.width()) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint32_t* src = image.row(static_cast<int>(cinfo.next_scanline));
        for (int x = 0; x < image.width(); ++x) {
            std::uint32_t p = src[x];
            // Each cast keeps the low eight bits: for 0xFF336699, r = 0x33, g = 0x66, b = 0x99,
            // and alpha is dropped.
            JSAMPLE r = static_cast<JSAMPLE>(p >> 16), g = static_cast<JSAMPLE>(p >> 8), b = static_cast<JSAMPLE>(p);
            if (options.greyscale) {
                // Integer luma with weights summing to 1000: white gives 255 * 1000 / 1000 = 255,
                // pure red gives 255 * 299 / 1000 = 76.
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
    // The size is final only after jpeg_finish_compress, and the copy must be taken before the
    // buffer is freed.
    std::vector<std::uint8_t> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays failed through write, so this one check covers both
    // opening and writing.
    if (!out) {
        throw std::runtime_error("cannot write test file " + path.string());
    }
}

void writeTestJpeg(const std::filesystem::path& path, const imaging::Bitmap& image, const TestJpegOptions& options) {
    writeBytes(path, encodeTestJpeg(image, options));
}

std::vector<std::uint8_t> jpegHeaderOnly(int width, int height, bool progressive) {
    // Take a real 8 x 8 file and patch the frame header's size fields.
    std::vector<std::uint8_t> bytes = encodeTestJpeg(makePatternBitmap(8, 8), {.progressive = progressive});
    // 0xC0 is the baseline frame marker (SOF0) and 0xC2 the progressive one (SOF2).
    const std::uint8_t frame = progressive ? 0xC2 : 0xC0;
    // Stopping at i + 8 keeps every patched byte inside the file. After the marker come a two-byte
    // length and a precision byte, then height and width as big-endian 16-bit values at i + 5 and
    // i + 7: a width of 300 becomes 0x01, 0x2C. Only the low 16 bits of each size are stored.
    for (std::size_t i = 0; i + 8 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == frame) {
            bytes[i + 5] = static_cast<std::uint8_t>(height >> 8);
            bytes[i + 6] = static_cast<std::uint8_t>(height);
            bytes[i + 7] = static_cast<std::uint8_t>(width >> 8);
            bytes[i + 8] = static_cast<std::uint8_t>(width);
            return bytes;
        }
    }
    throw std::runtime_error("no frame header in the test JPEG");
}

namespace {

// Appends TIFF integers in the block's byte order.
class TiffWriter {
   public:
    // Motorola order writes the most significant byte first, Intel the least significant first.
    TiffWriter(std::vector<std::uint8_t>& out, ExifByteOrder order)
        : mOut(out), mBig(order == ExifByteOrder::Motorola) {}
    void u16(std::uint32_t value) { put(value, 2); }
    void u32(std::uint32_t value) { put(value, 4); }

   private:
    void put(std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            // For u16(42), Intel gives 0x2A 0x00 and Motorola gives 0x00 0x2A.
            const int shift = 8 * (mBig ? bytes - 1 - i : i);
            mOut.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    // Refers to the caller's vector, which must outlive the writer.
    std::vector<std::uint8_t>& mOut;
    bool mBig;
};

}  // namespace

std::vector<std::uint8_t> exifPayload(ExifByteOrder order,
                                      const std::vector<IfdEntry>& entries,
                                      std::uint32_t nextIfd,
                                      const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
    if (order == ExifByteOrder::Motorola) {
        out.insert(out.end(), {'M', 'M'});
    } else {
        out.insert(out.end(), {'I', 'I'});
    }
    TiffWriter tiff(out, order);
    // The TIFF magic number, followed by IFD0's offset 8: the IFD starts right after the 8-byte
    // header, with offsets counted from the byte-order mark.
    tiff.u16(42);
    tiff.u32(8);
    // Each entry takes 12 bytes: tag 2, type 2, count 4, value 4.
    tiff.u16(static_cast<std::uint32_t>(entries.size()));
    for (const IfdEntry& entry : entries) {
        tiff.u16(entry.tag);
        tiff.u16(entry.type);
        tiff.u32(entry.count);
        // A single SHORT sits in the first two bytes of the value field and is padded with zeros,
        // so it reads right in both byte orders.
        if (entry.type == 3 && entry.count == 1) {
            tiff.u16(entry.value);
            tiff.u16(0);
        } else {
            tiff.u32(entry.value);
        }
    }
    // A next-IFD offset of 0 ends the chain.
    tiff.u32(nextIfd);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<std::uint8_t> exifOrientationPayload(int orientation, ExifByteOrder order) {
    // Five entries: the data after the IFD starts at TIFF offset 8 + 2 + 5 * 12 + 4 = 74.
    constexpr std::uint32_t kData = 74;
    // The six-byte make string with its NUL lies at TIFF offset 74, matching the Make entry's
    // count of 6.
    std::vector<std::uint8_t> data = {'C', 'a', 'n', 'o', 'n', 0};
    // The rationals are written in the block's byte order, like the IFD, at offsets 80 and 88
    // (kData + 6 and kData + 14); each is a numerator followed by a denominator.
    TiffWriter values(data, order);
    values.u32(72);  // XResolution 72/1
    values.u32(1);
    values.u32(72);  // YResolution 72/1
    values.u32(1);
    const std::vector<IfdEntry> entries = {
        {0x010F, 2, 6, kData},                                    // Make
        {0x0112, 3, 1, static_cast<std::uint32_t>(orientation)},  // Orientation
        {0x011A, 5, 1, kData + 6},                                // XResolution
        {0x011B, 5, 1, kData + 14},                               // YResolution
        {0x0128, 3, 1, 2},                                        // ResolutionUnit: inches
    };
    return exifPayload(order, entries, 0, data);
}

std::vector<std::uint8_t> withApp1(const std::vector<std::uint8_t>& jpeg, const std::vector<std::uint8_t>& payload) {
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) {
        throw std::runtime_error("not a JPEG: no SOI marker");
    }
    // The 16-bit segment length counts its own two bytes, so 65533 + 2 = 65535 is the most it can
    // hold. The orientation payload is 102 bytes, which gives a length field of 104 (0x00 0x68).
    if (payload.size() > 65533) {
        throw std::runtime_error("an APP1 segment holds at most 65533 bytes");
    }
    const std::size_t length = payload.size() + 2;
    std::vector<std::uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1};
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), payload.begin(), payload.end());
    // Skips the input's own SOI; any APP segments it already had now follow the new one.
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<std::uint8_t> withExifOrientation(const std::vector<std::uint8_t>& jpeg,
                                              int orientation,
                                              ExifByteOrder order) {
    return withApp1(jpeg, exifOrientationPayload(orientation, order));
}

}  // namespace tessaly::testing
