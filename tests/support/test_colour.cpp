/*
 * Makes colour test material with Little CMS and libjpeg. It builds ICC profiles from white
 * points, primaries and tone curves and saves them as bytes; it makes JPEGs that carry a profile
 * split over APP2 segments, and CMYK JPEGs; it draws a smooth test picture, converts a whole
 * bitmap to sRGB as a reference, and measures two bitmaps against each other in Lab. Profiles and
 * curves sit in unique_ptrs that call Little CMS's own free functions. Each profile maker ends in
 * saved, which writes the profile out and closes it; each failure throws std::runtime_error.
 */
#include "test_colour.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include <jpeglib.h>

namespace tessaly::testing {

namespace {

// cmsHPROFILE is a void pointer, hence unique_ptr<void> with a deleter that calls cmsCloseProfile.
struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfilePtr = std::unique_ptr<void, ProfileDeleter>;
struct CurveDeleter {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};
using CurvePtr = std::unique_ptr<cmsToneCurve, CurveDeleter>;

// Takes ownership of profile and closes it on every path, the throws included. The first save,
// with a null buffer, only reports the size; the second writes that many bytes.
std::vector<std::uint8_t> saved(cmsHPROFILE profile) {
    if (profile == nullptr) {
        throw std::runtime_error("Little CMS made no test profile");
    }
    const ProfilePtr owned(profile);
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size) == 0) {
        throw std::runtime_error("Little CMS cannot save the test profile");
    }
    std::vector<std::uint8_t> bytes(size);
    if (cmsSaveProfileToMem(profile, bytes.data(), &size) == 0) {
        throw std::runtime_error("Little CMS cannot save the test profile");
    }
    return bytes;
}

std::vector<std::uint8_t> rgbProfile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, cmsToneCurve* curve) {
    // The same curve serves red, green and blue.
    cmsToneCurve* curves[3] = {curve, curve, curve};
    return saved(cmsCreateRGBProfile(&white, &primaries, curves));
}

CurvePtr srgbCurve() {
    // Little CMS parametric type 4 is (aX + b) to the power g from X = d up, and cX below; here g
    // is 2.4, a 1/1.055, b 0.055/1.055, c 1/12.92 and d 0.04045.
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return CurvePtr(cmsBuildParametricToneCurve(nullptr, 4, parameters));
}

constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

}  // namespace

std::vector<std::uint8_t> displayP3Profile() {
    return displayP3ProfileWithWhite(kD65.x, kD65.y);
}

std::vector<std::uint8_t> displayP3ProfileWithWhite(double whiteX, double whiteY) {
    // Display P3 primaries with the sRGB curve; only the white point varies.
    return rgbProfile(
        {whiteX, whiteY, 1.0}, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}, srgbCurve().get());
}

std::vector<std::uint8_t> rgbGammaProfile(double whiteX,
                                          double whiteY,
                                          double redX,
                                          double redY,
                                          double greenX,
                                          double greenY,
                                          double blueX,
                                          double blueY,
                                          double gamma) {
    // A pure power curve: with gamma 2.2, an input of 0.5 gives about 0.218.
    const CurvePtr curve(cmsBuildGamma(nullptr, gamma));
    return rgbProfile({whiteX, whiteY, 1}, {{redX, redY, 1}, {greenX, greenY, 1}, {blueX, blueY, 1}}, curve.get());
}

std::vector<std::uint8_t> tabulatedSrgbProfile() {
    const CurvePtr exact = srgbCurve();
    // Samples the exact curve at 1024 evenly spaced inputs i / 1023, clamped and scaled to 16
    // bits, so entry 0 is 0 and entry 1023 is 65535; the profile then holds a table rather than a
    // formula.
    std::vector<cmsUInt16Number> table(1024);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const float value = cmsEvalToneCurveFloat(exact.get(), static_cast<float>(i) / 1023);
        table[i] = static_cast<cmsUInt16Number>(std::lround(std::clamp(value, 0.0f, 1.0f) * 65535));
    }
    const CurvePtr curve(
        cmsBuildTabulatedToneCurve16(nullptr, static_cast<cmsUInt32Number>(table.size()), table.data()));
    return rgbProfile({0.3127, 0.3290, 1}, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}, curve.get());
}

std::vector<std::uint8_t> adobeRgbProfile() {
    // A plain power of 563/256, about 2.199.
    const CurvePtr curve(cmsBuildGamma(nullptr, 563.0 / 256));
    return rgbProfile(kD65, {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}}, curve.get());
}

std::vector<std::uint8_t> bt2020Profile() {
    // Type 4 again: power 1/0.45 (about 2.222) from 0.081 up, and slope 1/4.5 below it.
    const cmsFloat64Number parameters[5] = {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081};
    const CurvePtr curve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
    return rgbProfile(kD65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}, curve.get());
}

std::vector<std::uint8_t> srgbProfile() {
    return saved(cmsCreate_sRGBProfile());
}

std::vector<std::uint8_t> greyProfile(double gamma) {
    const CurvePtr curve(cmsBuildGamma(nullptr, gamma));
    // The grey profile sits on Little CMS's D50 white point.
    return saved(cmsCreateGrayProfile(cmsD50_xyY(), curve.get()));
}

std::vector<std::uint8_t> pressProfile() {
    const char* path = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A missing or unreadable file reads as zero bytes; anything shorter than the 128-byte ICC
    // header counts as missing and fails the test.
    if (bytes.size() < 128) {
        throw std::runtime_error(std::string("no press profile at ") + path + " (Debian's libgs-common)");
    }
    return bytes;
}

std::vector<std::vector<std::uint8_t>> iccSegments(const std::vector<std::uint8_t>& profile, std::size_t partBytes) {
    static constexpr char kHeader[] = "ICC_PROFILE";  // and its NUL
    // Parts are held to 1..65519 bytes: the length field holds at most 65535, minus its own 2
    // bytes, the 12 of "ICC_PROFILE" with its NUL, and the 2 sequence bytes.
    partBytes = std::min<std::size_t>(std::max<std::size_t>(partBytes, 1), 65519);
    // Rounded up: a 3000-byte profile in 1000-byte parts gives 3 segments of length 1016, each
    // 1018 bytes in all; an empty profile gives none.
    const std::size_t count = (profile.size() + partBytes - 1) / partBytes;
    std::vector<std::vector<std::uint8_t>> segments;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t begin = i * partBytes;
        const std::size_t end = std::min(profile.size(), begin + partBytes);
        // The length covers itself, the identifier, the sequence number and count, and the data,
        // but not the FF E2 marker.
        const std::size_t length = 2 + sizeof kHeader + 2 + (end - begin);
        std::vector<std::uint8_t> segment(2 + length);
        segment[0] = 0xFF;
        segment[1] = 0xE2;
        // Big-endian, as JPEG stores segment lengths.
        segment[2] = static_cast<std::uint8_t>(length >> 8);
        segment[3] = static_cast<std::uint8_t>(length);
        std::copy(kHeader, kHeader + sizeof kHeader, segment.begin() + 4);
        // Sequence numbers start at 1, and the total count follows them.
        segment[4 + sizeof kHeader] = static_cast<std::uint8_t>(i + 1);
        segment[5 + sizeof kHeader] = static_cast<std::uint8_t>(count);
        std::copy(profile.begin() + static_cast<std::ptrdiff_t>(begin),
                  profile.begin() + static_cast<std::ptrdiff_t>(end),
                  segment.begin() + static_cast<std::ptrdiff_t>(6 + sizeof kHeader));
        segments.push_back(std::move(segment));
    }
    return segments;
}

std::vector<std::uint8_t> withSegments(const std::vector<std::uint8_t>& jpeg,
                                       const std::vector<std::vector<std::uint8_t>>& segments) {
    // The segments go right after the first two bytes, the start-of-image marker, ahead of every
    // existing segment.
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    for (const std::vector<std::uint8_t>& segment : segments) {
        out.insert(out.end(), segment.begin(), segment.end());
    }
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

std::vector<std::uint8_t> withIccProfile(const std::vector<std::uint8_t>& jpeg,
                                         const std::vector<std::uint8_t>& profile,
                                         std::size_t partBytes,
                                         bool reversed) {
    std::vector<std::vector<std::uint8_t>> segments = iccSegments(profile, partBytes);
    if (reversed) {
        // When reversed, the last segment comes first in the file and segment 1 comes last.
        std::reverse(segments.begin(), segments.end());
    }
    return withSegments(jpeg, segments);
}

std::vector<std::uint8_t> encodeCmykJpeg(int width, int height, CmykJpegKind kind) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates buffer and sets size as it writes; the bytes are copied out after
    // finishing, and the buffer is then freed with free.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    // Defaults are set for CMYK input, then the stored space is chosen: YCCK for AdobeYcck, CMYK
    // otherwise. Every kind except Plain writes an Adobe marker.
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, kind == CmykJpegKind::AdobeYcck ? JCS_YCCK : JCS_CMYK);
    cinfo.write_Adobe_marker = kind == CmykJpegKind::Plain ? FALSE : TRUE;
    jpeg_set_quality(&cinfo, 95, TRUE);
    // One-by-one sampling for all four components, so no channel is subsampled.
    for (int c = 0; c < cinfo.num_components; ++c) {
        cinfo.comp_info[c].h_samp_factor = 1;
        cinfo.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 4);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            // Cyan ramps across, magenta down, yellow along the diagonal, and black grows with the
            // distance from it up to about 160; max(..., 1) keeps a 1-pixel side from dividing by
            // zero. In a 256 x 256 picture, pixel (255, 0) gets inks 255, 0, 127, 159.
            const int ink[4] = {x * 255 / std::max(width - 1, 1),
                                y * 255 / std::max(height - 1, 1),
                                (x + y) * 255 / std::max(width + height - 2, 1),
                                std::abs(x - y) * 160 / std::max(width, height)};
            for (int c = 0; c < 4; ++c) {
                // Every kind except Plain stores 255 minus the ink.
                row[static_cast<std::size_t>(4 * x + c)] =
                    static_cast<JSAMPLE>(kind == CmykJpegKind::Plain ? ink[c] : 255 - ink[c]);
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

imaging::Bitmap makeColourfulBitmap(int width, int height) {
    imaging::Bitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // u and v run from 0 to 1 across and down. Blue falls from 255 at the top left to 128
            // at the bottom right, where 0.5 * 255 rounds to 128.
            const double u = static_cast<double>(x) / std::max(width - 1, 1);
            const double v = static_cast<double>(y) / std::max(height - 1, 1);
            const auto channel = [](double value) {
                return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
            };
            const std::uint32_t r = channel(u);
            const std::uint32_t g = channel(v);
            const std::uint32_t b = channel(1 - 0.5 * (u + v));
            picture.setPixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
        }
    }
    return picture;
}

imaging::Bitmap convertedWhole(const imaging::Bitmap& samples,
                               const std::vector<std::uint8_t>& profile,
                               imaging::SampleLayout layout) {
    const ProfilePtr from(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    const ProfilePtr srgb(cmsCreate_sRGBProfile());
    // Colour input is read as the format names it, B, G, R, A bytes per pixel; the CMYK layouts
    // read the same four bytes as inks, and the inverted one reads 255 minus each.
    cmsUInt32Number format = TYPE_BGRA_8;
    if (layout == imaging::SampleLayout::Grey) {
        // The blue byte of each B, G, R, A pixel, the three after it skipped.
        format = COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(3);
    } else if (layout == imaging::SampleLayout::Cmyk) {
        format = TYPE_CMYK_8;
    } else if (layout == imaging::SampleLayout::CmykInverted) {
        format = TYPE_CMYK_8_REV;
    }
    // A profile that does not open leaves from null, so no transform is made and the code below
    // throws.
    const cmsHTRANSFORM transform =
        from ? cmsCreateTransform(from.get(), format, srgb.get(), TYPE_BGRA_8, INTENT_RELATIVE_COLORIMETRIC, 0)
             : nullptr;
    if (transform == nullptr) {
        throw std::runtime_error("Little CMS cannot convert from the test profile");
    }
    imaging::Bitmap out(samples.width(), samples.height());
    cmsDoTransform(transform, samples.data(), out.data(), static_cast<cmsUInt32Number>(samples.pixelCount()));
    cmsDeleteTransform(transform);
    // Every output pixel is made opaque, whatever alpha the input had.
    for (std::size_t i = 0; i < out.pixelCount(); ++i) {
        out.data()[i] |= 0xFF000000u;
    }
    return out;
}

ColourDifference colourDifference(const imaging::Bitmap& a, const imaging::Bitmap& b) {
    // Sizes must match and must not be empty, or the percentile index below would point into
    // nothing.
    if (a.width() != b.width() || a.height() != b.height() || a.isEmpty()) {
        throw std::runtime_error("pictures of different sizes have no colour difference");
    }
    const ProfilePtr srgb(cmsCreate_sRGBProfile());
    const ProfilePtr lab(cmsCreateLab4Profile(nullptr));
    // Both pictures go from sRGB to Lab (v4, D50), and each pixel pair gives a cmsDeltaE, the CIE
    // 1976 distance in Lab.
    const cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb.get(), TYPE_BGRA_8, lab.get(), TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    if (toLab == nullptr) {
        throw std::runtime_error("Little CMS cannot make Lab");
    }
    const std::size_t count = a.pixelCount();
    std::vector<cmsCIELab> labA(count);
    std::vector<cmsCIELab> labB(count);
    cmsDoTransform(toLab, a.data(), labA.data(), static_cast<cmsUInt32Number>(count));
    cmsDoTransform(toLab, b.data(), labB.data(), static_cast<cmsUInt32Number>(count));
    cmsDeleteTransform(toLab);
    std::vector<double> differences(count);
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        differences[i] = cmsDeltaE(&labA[i], &labB[i]);
        sum += differences[i];
    }
    std::sort(differences.begin(), differences.end());
    // Returns the mean, the difference at 95% of count, and the largest. With 10 pixels the index
    // is min(9, 9) = 9, with 200 it is 190, and with 1 it is 0.
    return {sum / static_cast<double>(count), differences[std::min(count - 1, count * 95 / 100)], differences.back()};
}

}  // namespace tessaly::testing
