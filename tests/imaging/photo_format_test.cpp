#include "imaging/photo_format.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::imaging {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

// An ISO-BMFF "ftyp" box: its size, the type, the major brand, a minor version of zeros, the compatible brands.
std::string ftyp(std::string_view major, std::string_view compatible, std::string_view minor = "\0\0\0\0"sv) {
    const std::size_t size = 16 + compatible.size();
    std::string box = {'\0', '\0', static_cast<char>(size >> 8), static_cast<char>(size)};
    return box + "ftyp" + std::string(major) + std::string(minor) + std::string(compatible);
}

struct SniffCase {
    const char* name;
    std::string head;
    PhotoFormat format;
};

class SniffPhotoFormat : public ::testing::TestWithParam<SniffCase> {};

TEST_P(SniffPhotoFormat, TellsTheFormatFromTheFirstBytes) {
    const std::string& head = GetParam().head;
    const std::vector<std::uint8_t> bytes(head.begin(), head.end());
    EXPECT_EQ(sniffPhotoFormat(bytes), GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(
    Heads,
    SniffPhotoFormat,
    ::testing::Values(SniffCase{"JpegJfif", "\xFF\xD8\xFF\xE0\0\x10JFIF"s, PhotoFormat::Jpeg},
                      SniffCase{"JpegExif", "\xFF\xD8\xFF\xE1"s, PhotoFormat::Jpeg},
                      // libjpeg reads anything that starts with the start-of-image marker; so does the decoder.
                      SniffCase{"JpegStartOfImageOnly", "\xFF\xD8"s, PhotoFormat::Jpeg},
                      SniffCase{"JpegHalfAMarker", "\xFF"s, PhotoFormat::Unknown},
                      SniffCase{"Png", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s, PhotoFormat::Png},
                      SniffCase{"PngSignatureCut", "\x89PNG\r\n\x1A"s, PhotoFormat::Unknown},
                      SniffCase{"PngSignatureMangledByTextMode", "\x89PNG\n\x1A\n\0"s, PhotoFormat::Unknown},
                      SniffCase{"WebP", "RIFF\x24\0\0\0WEBPVP8 "s, PhotoFormat::WebP},
                      SniffCase{"RiffOfAnotherKind", "RIFF\x24\0\0\0AVI LIST"s, PhotoFormat::Unknown},
                      SniffCase{"WebPCut", "RIFF\x24\0\0\0WEB"s, PhotoFormat::Unknown},
                      SniffCase{"HeicFromAPhone", ftyp("heic", "mif1MiHEmiafMiHBheic"), PhotoFormat::Heif},
                      SniffCase{"HeifByCompatibleBrandOnly", ftyp("isom", "mif1"), PhotoFormat::Heif},
                      SniffCase{"HeifSequence", ftyp("msf1", "iso8"), PhotoFormat::Heif},
                      SniffCase{"HeicExtendedRange", ftyp("heix", ""), PhotoFormat::Heif},
                      SniffCase{"Avif", ftyp("avif", "mif1miaf"), PhotoFormat::Heif},
                      SniffCase{"QuickTimeVideo", ftyp("qt  ", "qt  "), PhotoFormat::Unknown},
                      SniffCase{"Mp4Video", ftyp("mp42", "isommp41"), PhotoFormat::Unknown},
                      // The four bytes after the major brand are a version number, whatever they spell.
                      SniffCase{"BrandInTheMinorVersionOnly", ftyp("mp42", "isom", "heic"), PhotoFormat::Unknown},
                      // A brand past the box's own end belongs to the next box.
                      SniffCase{"BrandPastTheBoxEnd", ftyp("mp42", "") + "heic", PhotoFormat::Unknown},
                      SniffCase{"BoxToTheEndOfTheFile", "\0\0\0\0ftypmp42\0\0\0\0mif1"s, PhotoFormat::Heif},
                      SniffCase{"BoxWithALargeSize",
                                "\0\0\0\x01"
                                "ftyp\0\0\0\0\0\0\0\x18heic\0\0\0\0"s,
                                PhotoFormat::Heif},
                      SniffCase{"BoxTooShortForABrand",
                                "\0\0\0\x0A"
                                "ftypheic"s,
                                PhotoFormat::Unknown},
                      SniffCase{"Gif", "GIF89a"s, PhotoFormat::Unknown},
                      SniffCase{"Empty", ""s, PhotoFormat::Unknown}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The type the desktop's thumbnail cache records: AVIF apart from the phones' HEIC by its major brand only, since
// HEIC files list avif-compatible brands too and AVIF files list mif1.
TEST(PhotoMimeType, FollowsTheFirstBytes) {
    const auto mimeOf = [](const std::string& head) {
        return std::string(photoMimeType(std::vector<std::uint8_t>(head.begin(), head.end())));
    };
    EXPECT_EQ(mimeOf("\xFF\xD8\xFF\xE1"s), "image/jpeg");
    EXPECT_EQ(mimeOf("\x89PNG\r\n\x1A\n\0"s), "image/png");
    EXPECT_EQ(mimeOf("RIFF\x24\0\0\0WEBPVP8 "s), "image/webp");
    EXPECT_EQ(mimeOf(ftyp("heic", "mif1MiHEmiafMiHBheic")), "image/heic");
    EXPECT_EQ(mimeOf(ftyp("mif1", "avifmiaf")), "image/heic");
    EXPECT_EQ(mimeOf(ftyp("avif", "mif1miaf")), "image/avif");
    EXPECT_EQ(mimeOf(ftyp("avis", "msf1avif")), "image/avif");
    EXPECT_EQ(mimeOf("GIF89a"s), "application/octet-stream");
    EXPECT_EQ(mimeOf(""s), "application/octet-stream");
}

}  // namespace
}  // namespace tessaly::imaging
