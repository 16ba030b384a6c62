#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "bitmap.h"

namespace tessaly::imaging {

// Every photo is converted from the colour space its file describes to sRGB, which is what the print service, the
// screen and the shared thumbnail cache take untagged numbers to be. Little CMS does all the colour arithmetic:
// relative colorimetric intent, no black point compensation, 8 bits per channel. The decoders find the
// description (jpeg_decoder.h, png_codec.h, webp_photo.h, heif_photo.h); this converts their pixels after any
// reduction they make, in bands on all cores.

// Profiles larger than this are not used: the largest press profiles hold a few megabytes.
inline constexpr std::size_t kMaxColourProfileBytes = 4u * 1024 * 1024;

// How a decoded photo's samples lie in its bitmap until they are brought to sRGB.
enum class SampleLayout {
    Rgb,           // 0xAARRGGBB
    Grey,          // 0xAARRGGBB with R = G = B: a grey photo's samples, repeated
    Cmyk,          // C, M, Y, K bytes in memory order, 0 = no ink
    CmykInverted,  // C, M, Y, K bytes in memory order, 255 = no ink (Adobe's CMYK and YCCK JPEGs)
};

struct CieXy {
    double x = 0;
    double y = 0;
};

// How the stored numbers of a colour space given by its chromaticities become light.
enum class TransferCurve {
    Srgb,   // IEC 61966-2-1
    Gamma,  // a pure power: light = number ^ gamma
    Bt709,  // ITU-R BT.709 and BT.2020 SDR video (the inverse of their camera curve)
    Pq,     // SMPTE ST 2084 (HDR): light relative to a 203 cd/m2 white, brighter light clipped to white
    Hlg,    // ARIB STD-B67 (HDR): signal 0.75 as white, brighter light clipped to white
};

// What a photo file says its numbers mean.
struct PhotoColour {
    enum class Kind {
        Unstated,        // nothing: the numbers are sRGB
        Srgb,            // said to be sRGB without a profile (the PNG sRGB chunk, a HEIF nclx box)
        IccProfile,      // an embedded ICC profile
        AdobeRgb,        // Adobe RGB (1998), said only by a DCF camera's Exif block
        Chromaticities,  // primaries, white and transfer (PNG cHRM with gAMA, a HEIF nclx box)
        Unusable,        // something that cannot be used: a profile past the cap, a transfer not read here
    };
    Kind kind = Kind::Unstated;
    std::vector<std::uint8_t> iccProfile;  // IccProfile
    CieXy white, red, green, blue;         // Chromaticities
    TransferCurve transfer = TransferCurve::Srgb;
    double gamma = 1.0;  // TransferCurve::Gamma
};

// What was done to bring a photo's numbers to sRGB.
enum class ColourHandling {
    AsStored,   // untagged or sRGB: the stored numbers are used as they are, no conversion ran
    Converted,  // converted from the photo's own colour space
    Unusable,   // the file described its colours in a way that cannot be used; its numbers are taken as sRGB
};

// A conversion to sRGB built for one colour description and sample layout. Built once per distinct description
// (a folder of a thousand phone photos builds one) and shared by every thread.
class ColourConversion;

struct PreparedColour {
    ColourHandling handling = ColourHandling::AsStored;
    std::shared_ptr<const ColourConversion> conversion;  // set exactly when handling is Converted
};

// The conversion for photos described so, from the shared cache or built now. Never throws for anything the file
// said: a profile that Little CMS refuses, one of another colour space than the samples, past
// kMaxColourProfileBytes or otherwise inconsistent gives ColourHandling::Unusable. sRGB gives
// ColourHandling::AsStored, also as a profile of colorants and curves alone equal to Little CMS's own sRGB
// profile within what 8-bit samples can show.
[[nodiscard]] PreparedColour prepareColour(const PhotoColour& colour, SampleLayout layout);

// Converts picture, whose samples lie as the conversion was prepared for, to opaque sRGB 0xFFRRGGBB in place, in
// bands on all cores. With fitBound above 0 only a picture that fits fitBound x fitBound is wanted (a thumbnail):
// one larger is first reduced to that fit by the draft box filter, so that converting costs in proportion to the
// pixels kept. A picture that is not converted is not reduced either: reducing it is left to its caller.
void convertInPlace(const ColourConversion& conversion, Bitmap& picture, int fitBound = 0);

// Converts rows [firstRow, endRow) of picture in place on the calling thread, for a decoder that converts a picture
// band by band while it decodes the rest (jpeg_decoder.h). The band that ends at the last row counts the picture
// among colourCounters().picturesConverted. Every pixel comes out as convertInPlace makes it.
void convertRowsInPlace(const ColourConversion& conversion, Bitmap& picture, int firstRow, int endRow);

// Converts count pixels in place on the calling thread, for a decoder that converts a picture piece by piece (the
// tiles of a phone's grid); it then counts the picture once, by notePictureConverted. Every pixel comes out as
// convertInPlace makes it.
void convertPixelsInPlace(const ColourConversion& conversion, std::uint32_t* pixels, std::size_t count);
void notePictureConverted();

// prepareColour and convertInPlace in one. An Rgb or Grey picture that is not converted stays as it is.
ColourHandling bringToSrgb(Bitmap& picture, const PhotoColour& colour, SampleLayout layout, int fitBound = 0);

// How many distinct conversions have been built and how many pictures converted since the program started.
struct ColourCounters {
    std::uint64_t conversionsBuilt = 0;
    std::uint64_t picturesConverted = 0;
};
[[nodiscard]] ColourCounters colourCounters();

}  // namespace tessaly::imaging
