#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/colour_profile.h"

namespace tessaly::testing {

// ICC profiles made with Little CMS from the chromaticities their standards publish, independently of the code
// under test (which builds its own from what files say).
[[nodiscard]] std::vector<std::uint8_t> displayP3Profile();  // SMPTE EG 432-1 primaries, D65, sRGB curve
[[nodiscard]] std::vector<std::uint8_t> adobeRgbProfile();   // Adobe RGB (1998): its primaries, D65, gamma 563/256
[[nodiscard]] std::vector<std::uint8_t> bt2020Profile();     // ITU-R BT.2020 primaries, D65, the BT.709 curve
[[nodiscard]] std::vector<std::uint8_t> srgbProfile();       // Little CMS's own sRGB
// A grey profile: D50 white and a pure power curve.
[[nodiscard]] std::vector<std::uint8_t> greyProfile(double gamma);
// An RGB profile of a pure power curve: what a PNG's cHRM and gAMA chunks describe.
[[nodiscard]] std::vector<std::uint8_t> rgbGammaProfile(double whiteX,
                                                        double whiteY,
                                                        double redX,
                                                        double redY,
                                                        double greenX,
                                                        double greenY,
                                                        double blueX,
                                                        double blueY,
                                                        double gamma);
// sRGB as many cameras and editors embed it: colorants and a 1024-entry curve sampled from sRGB's, which equal Little
// CMS's own sRGB within what 8 bits show but not to the byte.
[[nodiscard]] std::vector<std::uint8_t> tabulatedSrgbProfile();
// P3 primaries with another white, so that each test that counts conversions built has a profile of its own.
[[nodiscard]] std::vector<std::uint8_t> displayP3ProfileWithWhite(double whiteX, double whiteY);
// Ghostscript's press profile, "Artifex CMYK SWOP Profile" (Debian's libgs-common), read from where Debian puts it.
[[nodiscard]] std::vector<std::uint8_t> pressProfile();

// The JPEG with APP2 "ICC_PROFILE" segments carrying profile inserted right after SOI, in parts of at most
// partBytes, their segments in reverse order when asked (a reader must order them by their sequence numbers).
[[nodiscard]] std::vector<std::uint8_t> withIccProfile(const std::vector<std::uint8_t>& jpeg,
                                                       const std::vector<std::uint8_t>& profile,
                                                       std::size_t partBytes = 65519,
                                                       bool reversed = false);
// APP2 segments as withIccProfile writes them, as whole segments (marker and length included), for building broken
// ones by hand.
[[nodiscard]] std::vector<std::vector<std::uint8_t>> iccSegments(const std::vector<std::uint8_t>& profile,
                                                                 std::size_t partBytes);
// The JPEG with these whole segments inserted after SOI.
[[nodiscard]] std::vector<std::uint8_t> withSegments(const std::vector<std::uint8_t>& jpeg,
                                                     const std::vector<std::vector<std::uint8_t>>& segments);

enum class CmykJpegKind {
    Plain,          // CMYK as ink, no Adobe marker
    AdobeInverted,  // CMYK stored as 255 - ink, with Adobe's APP14 marker (transform 0)
    AdobeYcck,      // YCCK from inverted CMYK, with Adobe's APP14 marker (transform 2)
};
// A width x height CMYK JPEG (quality 95, full-resolution chroma) whose ink changes across it in all four
// channels, written with libjpeg.
[[nodiscard]] std::vector<std::uint8_t> encodeCmykJpeg(int width, int height, CmykJpegKind kind);

// A smooth picture: gradients that reach saturated colours, which lossy formats keep well, so that what differs
// after a round trip is the colour conversion and not the coding.
[[nodiscard]] imaging::Bitmap makeColourfulBitmap(int width, int height);

// samples (lying as layout says, the raw decoder's bitmap) converted from profile to sRGB by Little CMS in a single
// call over the whole picture, with a transform made here (relative colorimetric, no black point compensation,
// Little CMS's own caching), opaque: what the decoder's conversion must give to the bit.
[[nodiscard]] imaging::Bitmap convertedWhole(const imaging::Bitmap& samples,
                                             const std::vector<std::uint8_t>& profile,
                                             imaging::SampleLayout layout);

// A Bitmap's numbers taken as sRGB, in CIELAB (D50) by Little CMS; the mean and the 95th percentile of the CIE76
// colour difference of two pictures of one size.
struct ColourDifference {
    double mean = 0;
    double p95 = 0;
    double max = 0;
};
[[nodiscard]] ColourDifference colourDifference(const imaging::Bitmap& a, const imaging::Bitmap& b);

}  // namespace tessaly::testing
