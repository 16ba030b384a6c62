#include "photo_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace tessaly::imaging {

namespace {

using namespace std::string_view_literals;

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t at = 0) {
    return bytes.size() >= at + prefix.size() && std::memcmp(bytes.data() + at, prefix.data(), prefix.size()) == 0;
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 | static_cast<std::uint32_t>(bytes[at + 3]);
}

// The brands of a leading "ftyp" box (major first, then the compatible ones), as far as head holds them; empty
// when head does not start with one.
std::string_view ftypBrands(std::span<const std::uint8_t> head) {
    if (!startsWith(head, "ftyp", 4)) {
        return {};
    }
    const std::uint32_t size = bigEndian32(head, 0);
    // Size 0 runs to the end of the file; 1 puts a 64-bit size after the type, which no image writer uses for ftyp.
    std::size_t start = 8;
    std::size_t end = size == 0 ? head.size() : size;
    if (size == 1) {
        start = 16;
        end = head.size();
    }
    end = std::min(end, head.size());
    if (end < start + 4) {
        return {};
    }
    return {reinterpret_cast<const char*>(head.data()) + start, end - start};
}

bool isHeifBrand(std::string_view brand) {
    static constexpr std::array<std::string_view, 9> kBrands = {
        "heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1", "avif"};
    return std::find(kBrands.begin(), kBrands.end(), brand) != kBrands.end();
}

bool hasHeifBrand(std::string_view brands) {
    // The major brand, then the minor version (four bytes that are no brand), then the compatible brands.
    for (std::size_t at = 0; at + 4 <= brands.size(); at += 4) {
        if (at != 4 && isHeifBrand(brands.substr(at, 4))) {
            return true;
        }
    }
    return false;
}

// A brand as text, its unprintable bytes as '?'.
std::string printable(std::string_view brand) {
    std::string out(brand);
    for (char& c : out) {
        if (c < 0x20 || c > 0x7E) {
            c = '?';
        }
    }
    return out;
}

// Formats people meet that are no photo we read, by their signatures.
std::string knownOtherFormat(std::span<const std::uint8_t> head) {
    if (startsWith(head, "GIF87a") || startsWith(head, "GIF89a")) {
        return "GIF 그림";
    }
    if (startsWith(head, "BM")) {
        return "BMP 그림";
    }
    if (startsWith(head, "II*\0"sv) || startsWith(head, "MM\0*"sv)) {
        return "TIFF 그림 또는 카메라 RAW 파일";
    }
    if (startsWith(head, "\xFF\x0A"sv) || startsWith(head, "\0\0\0\x0CJXL "sv)) {
        return "JPEG XL 그림";
    }
    if (startsWith(head, "8BPS")) {
        return "Photoshop 문서";
    }
    if (startsWith(head, "%PDF")) {
        return "PDF 문서";
    }
    if (startsWith(head, "RIFF") && head.size() >= 12) {
        return "RIFF 파일 (" + printable({reinterpret_cast<const char*>(head.data()) + 8, 4}) + ")";
    }
    const std::string_view brands = ftypBrands(head);
    if (!brands.empty()) {
        // A phone's video (a Live Photo's .mov, an .mp4) or an image whose brands we do not read.
        return "ISO-BMFF 파일 (브랜드 " + printable(brands.substr(0, 4)) + ")";
    }
    return {};
}

}  // namespace

PhotoFormat sniffPhotoFormat(std::span<const std::uint8_t> head) noexcept {
    if (startsWith(head, "\xFF\xD8")) {
        return PhotoFormat::Jpeg;
    }
    if (startsWith(head, "\x89PNG\r\n\x1A\n")) {
        return PhotoFormat::Png;
    }
    if (startsWith(head, "RIFF") && startsWith(head, "WEBP", 8)) {
        return PhotoFormat::WebP;
    }
    if (hasHeifBrand(ftypBrands(head))) {
        return PhotoFormat::Heif;
    }
    return PhotoFormat::Unknown;
}

std::string_view photoMimeType(std::span<const std::uint8_t> head) noexcept {
    switch (sniffPhotoFormat(head)) {
        case PhotoFormat::Jpeg:
            return "image/jpeg";
        case PhotoFormat::Png:
            return "image/png";
        case PhotoFormat::WebP:
            return "image/webp";
        case PhotoFormat::Heif: {
            const std::string_view major = ftypBrands(head).substr(0, 4);
            return major == "avif" || major == "avis" ? "image/avif" : "image/heic";
        }
        case PhotoFormat::Unknown:
            break;
    }
    return "application/octet-stream";
}

std::string unsupportedPhotoText(std::span<const std::uint8_t> head) {
    std::string found;
    if (head.empty()) {
        found = "빈 파일입니다";
    } else if (std::string other = knownOtherFormat(head); !other.empty()) {
        found = other + "입니다";
    } else {
        found = "처음 바이트:";
        for (std::size_t i = 0; i < std::min<std::size_t>(head.size(), 8); ++i) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", head[i]);
            found += hex;
        }
    }
    return "지원하지 않는 사진 형식입니다 (" + found + "). JPEG, PNG, WebP, HEIC/HEIF, AVIF 사진을 읽을 수 있습니다.";
}

}  // namespace tessaly::imaging
