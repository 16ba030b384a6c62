// Colour descriptions come from any photo file: the JPEG APP2 assembly, the PNG iCCP inflate and the Exif colour
// space read whatever they are given, and whatever profile or chromaticities come of them reach Little CMS, whose
// conversion must either be refused or give opaque pixels. The first byte chooses the path:
//   0  APP2 payloads, each led by two bytes of its length (big-endian), joined as a JPEG's profile;
//   1  an iCCP chunk's data, inflated;
//   2  an APP1 payload, asked whether its Exif says Adobe RGB;
//   3  an ICC profile, prepared for every sample layout and run over a small picture;
//   4  chromaticities and a transfer (ten 16-bit numbers), prepared and run likewise.
// Whole photo files carrying these reach the decoders through the per-format targets.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "imaging/colour_profile.h"
#include "imaging/embedded_colour.h"

namespace {

using namespace tessaly::imaging;

constexpr std::size_t kFuzzCap = 64 * 1024;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void runOver(const PhotoColour& colour) {
    for (const SampleLayout layout :
         {SampleLayout::Rgb, SampleLayout::Grey, SampleLayout::Cmyk, SampleLayout::CmykInverted}) {
        Bitmap picture(13, 7);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                // Decoders hand over RGB and grey opaque (laid over white); CMYK samples take all four bytes.
                const auto v = static_cast<std::uint32_t>(x * 19 + y * 37);
                const std::uint32_t mixed = v * 2654435761u;
                const std::uint32_t grey = 0xFF000000u | (v & 0xFF) * 0x010101u;
                const bool cmyk = layout == SampleLayout::Cmyk || layout == SampleLayout::CmykInverted;
                picture.setPixel(x, y, layout == SampleLayout::Grey ? grey : cmyk ? mixed : 0xFF000000u | mixed);
            }
        }
        const PreparedColour prepared = prepareColour(colour, layout);
        require((prepared.handling == ColourHandling::Converted) == (prepared.conversion != nullptr));
        if (prepared.conversion) {
            convertInPlace(*prepared.conversion, picture);
            for (std::size_t i = 0; i < picture.pixelCount(); ++i) {
                require(picture.data()[i] >> 24 == 0xFF);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 5) {
        case 0: {
            std::vector<std::span<const std::uint8_t>> payloads;
            for (std::size_t at = 0; at + 2 <= rest.size();) {
                const std::size_t length = std::min<std::size_t>(rest[at] << 8 | rest[at + 1], rest.size() - at - 2);
                payloads.push_back(rest.subspan(at + 2, length));
                at += 2 + length;
            }
            const std::vector<std::uint8_t> profile = assembleJpegIccProfile(payloads, kFuzzCap);
            require(profile.size() <= kFuzzCap && profile.size() <= rest.size());
            if (!profile.empty()) {
                runOver(PhotoColour{.kind = PhotoColour::Kind::IccProfile, .iccProfile = profile});
            }
            break;
        }
        case 1:
            require(inflatePngIccProfile(rest, kFuzzCap).size() <= kFuzzCap);
            break;
        case 2:
            (void)exifSaysAdobeRgb(rest);
            break;
        case 3:
            runOver(PhotoColour{.kind = PhotoColour::Kind::IccProfile, .iccProfile = {rest.begin(), rest.end()}});
            break;
        default: {
            if (rest.size() < 20) {
                return 0;
            }
            double values[10];
            for (int i = 0; i < 10; ++i) {
                values[i] =
                    (rest[static_cast<std::size_t>(2 * i)] << 8 | rest[static_cast<std::size_t>(2 * i + 1)]) / 65535.0;
            }
            PhotoColour colour;
            colour.kind = PhotoColour::Kind::Chromaticities;
            colour.white = {values[0], values[1]};
            colour.red = {values[2], values[3]};
            colour.green = {values[4], values[5]};
            colour.blue = {values[6], values[7]};
            colour.transfer = static_cast<TransferCurve>(rest[16] % 5);
            colour.gamma = values[9] * 4;
            runOver(colour);
            break;
        }
    }
    return 0;
}
