#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/bitmap.h"

namespace tessaly::testing {

// Decoders other than the code under test, to compare its pixels with. Each returns the picture as 0xAARRGGBB
// with its transparency kept (not laid over anything), and throws std::runtime_error when the tool cannot run or
// fails: a missing oracle fails the test, it never passes it.

// Pillow (python3-pil): PNG in every layout, WebP, and frame `frame` of an animation as Pillow composes it.
[[nodiscard]] imaging::Bitmap pillowPixels(const std::filesystem::path& file, int frame = 0);

// libjpeg-turbo's own command-line decoder: djpeg -scale 1/scale -ppm (the accurate IDCT, fancy upsampling, the
// Exif orientation not applied), opaque.
[[nodiscard]] imaging::Bitmap djpegPixels(const std::filesystem::path& file, int scale = 1);

// libwebp's own command-line decoder: dwebp -pam.
[[nodiscard]] imaging::Bitmap dwebpPixels(const std::filesystem::path& file);

// libheif's own command-line converter: heif-convert to PNG (the primary image, its rotation, mirror and crop
// applied), read back through Pillow.
[[nodiscard]] imaging::Bitmap heifConvertPixels(const std::filesystem::path& file);

// Little CMS's own JPEG converter: jpgicc -t1 (relative colorimetric, no black point compensation) to sRGB at
// quality 100, read back by libjpeg. The file's embedded profile is used, or inputProfile when given (for a file
// without one).
[[nodiscard]] imaging::Bitmap jpgiccPixels(const std::filesystem::path& file,
                                           const std::filesystem::path& inputProfile = {});

// Pillow's pixels converted to sRGB by its ImageCms (Little CMS, relative colorimetric): from the profile the file
// embeds, or from inputProfile when given. Alpha is kept as it is.
[[nodiscard]] imaging::Bitmap pillowSrgbPixels(const std::filesystem::path& file,
                                               const std::filesystem::path& inputProfile = {});

// Runs argv[0] (searched on PATH) with its output to a file; returns the exit status (128 + signal when killed).
int runTool(const std::vector<std::string>& argv, const std::filesystem::path& output);

}  // namespace tessaly::testing
