#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "bitmap.h"
#include "colour_profile.h"
#include "decode_limits.h"
#include "image_decode_error.h"

namespace tessaly::imaging {
// A progressive file is a list of scans; legitimate encoders write about ten, scan-optimising ones a few dozen.
// Each scan may cost a pass over the whole image, so hundreds are an attack: at 1000, a crafted 12 MP file kept
// a core busy for 8 s before it was refused.
inline constexpr int kMaxProgressiveScans = 256;

struct JpegDecodeOptions {
    // Called once the header is read, before any pixel is decoded, with the payload of the file's first APP1
    // segment that holds Exif data; not called when there is none. libjpeg keeps APP1 segments only when this is set.
    std::function<void(std::span<const std::uint8_t> exifPayload)> onExifSegment;
    // Called once the header is read, before any pixel is decoded (after onExifSegment), with how the samples will
    // lie (grey, RGB, or CMYK inverted or not as Adobe's APP14 marker says) and the ICC profile the file's APP2
    // segments carry: empty when there is none or its segments do not assemble (embedded_colour.h), at most
    // kMaxColourProfileBytes. Returning true says the samples will be converted through that profile: CMYK samples
    // are then kept as stored (SampleLayout::Cmyk or CmykInverted in the bitmap), and convertRows, when set, is
    // called for them; otherwise the plain CMYK formula gives RGB. libjpeg keeps APP2 segments only when this is set.
    std::function<bool(SampleLayout layout, std::span<const std::uint8_t> iccProfile)> onColour;
    // When onColour returned true: called for bands of rows [firstRow, endRow) of the decoded bitmap, every row
    // once, on a second thread while libjpeg decodes the rows below (the decode runs on one core), the last bands
    // on both; all calls have returned when the decode does. Bands are a few rows of the scaled output each.
    std::function<void(Bitmap& picture, int firstRow, int endRow)> convertRows;
    // Given the stored size, returns 1, 2, 4 or 8: the decoder then produces ceil(size / n) pixels per side
    // (libjpeg's scaled IDCT, far cheaper than decoding at full size and reducing). Called after onExifSegment.
    std::function<int(int width, int height)> chooseScaleDenominator;
    // Faster, slightly less exact IDCT and upsampling; for previews only.
    bool fast = false;
    // decodeJpegFile refuses a larger file before reading any of it; 0 is no limit.
    std::uint64_t maxFileBytes = 0;
    // A header announcing more pixels is refused before any pixel memory is taken.
    std::uint64_t maxPixels = kMaxDecodePixels;
};

// Decodes a JPEG (colour, greyscale, CMYK/YCCK, baseline or progressive) into opaque 0xFFRRGGBB pixels, as stored
// (CMYK through the plain formula unless onColour keeps it): the raw layer beneath photo_decoder.h, which is what
// callers use for a photo, converted to sRGB. Throws ImageDecodeError with
// libjpeg's message on any fault, including a file that ends too early.
[[nodiscard]] Bitmap decodeJpeg(std::span<const std::uint8_t> bytes, const JpegDecodeOptions& options = {});
[[nodiscard]] Bitmap decodeJpegFile(const std::filesystem::path& path, const JpegDecodeOptions& options = {});
// The same for a file its caller has opened (and checked, see photo_file.h), read from its current offset with
// read(2) a large piece at a time. The descriptor stays open.
[[nodiscard]] Bitmap decodeJpegDescriptor(int fd, const JpegDecodeOptions& options = {});

}  // namespace tessaly::imaging
