/*
 * Builds the malformed and unusual JPEGs that decoder tests feed in, each flagged with whether it
 * should decode. hostileJpegs encodes pattern pictures through encodeTestJpeg, cuts or repeats
 * their bytes, and adds noise and a header-only file. writeHostileJpegs saves that same list to a
 * folder.
 */
#include "support/hostile_jpegs.h"

#include <random>
#include <stdexcept>

#include "support/test_jpeg.h"

namespace tessaly::testing {

std::vector<std::uint8_t> repeatFirstScan(const std::vector<std::uint8_t>& jpeg, int repeats) {
    // Find the first SOS marker and the marker that ends its entropy-coded data.
    std::size_t sos = 0;
    // Starts past the two start-of-image bytes, so sos 0 can only mean that no FF DA marker was
    // found.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) {
            sos = i;
            break;
        }
    }
    if (sos == 0) {
        throw std::runtime_error("no scan in the JPEG");
    }
    const std::size_t headerLength = (static_cast<std::size_t>(jpeg[sos + 2]) << 8) | jpeg[sos + 3];
    // The scan header's length counts its own two bytes, so end starts at the first entropy-coded
    // byte.
    std::size_t end = sos + 2 + headerLength;
    // Passes over FF 00 (a stuffed FF) and FF D0 to FF D7 (restart markers), which belong to the
    // scan data; any other marker ends the scan.
    while (end + 1 < jpeg.size() &&
           !(jpeg[end] == 0xFF && jpeg[end + 1] != 0x00 && !(jpeg[end + 1] >= 0xD0 && jpeg[end + 1] <= 0xD7))) {
        ++end;
    }
    // The result is everything up to the end of the first scan, then that many copies of the scan
    // with marker and header, then the rest of the file.
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    for (int i = 0; i < repeats; ++i) {
        out.insert(out.end(),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(sos),
                   jpeg.begin() + static_cast<std::ptrdiff_t>(end));
    }
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(end), jpeg.end());
    return out;
}

std::vector<HostileJpeg> hostileJpegs() {
    std::vector<HostileJpeg> files;
    const std::vector<std::uint8_t> photo = encodeTestJpeg(makePatternBitmap(640, 480), {.quality = 90});
    for (int tenth = 1; tenth <= 9; ++tenth) {
        // For a 50000-byte photo, tenth 3 cuts at 15000 bytes and is named truncated-30pct.
        const auto cut = photo.size() * static_cast<std::size_t>(tenth) / 10;
        files.push_back({"truncated-" + std::to_string(tenth * 10) + "pct",
                         std::vector<std::uint8_t>(photo.begin(), photo.begin() + static_cast<std::ptrdiff_t>(cut)),
                         false});
    }
    files.push_back({"zero-bytes", {}, false});
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(20261211);
    std::vector<std::uint8_t> noise(4096);
    for (auto& b : noise) {
        b = static_cast<std::uint8_t>(random());
    }
    files.push_back({"random-bytes", noise, false});
    files.push_back({"header-65000x65000", jpegHeaderOnly(65000, 65000), false});
    const auto progressive = encodeTestJpeg(makePatternBitmap(64, 48), {.progressive = true});
    files.push_back({"scan-bomb", repeatFirstScan(progressive, 5000), false});
    files.push_back({"cmyk", encodeTestJpeg(makePatternBitmap(600, 400), {.cmyk = true}), true});
    files.push_back({"greyscale", encodeTestJpeg(makePatternBitmap(600, 400), {.greyscale = true}), true});
    files.push_back({"one-pixel", encodeTestJpeg(makePatternBitmap(1, 1)), true});
    return files;
}

void writeHostileJpegs(const std::filesystem::path& folder) {
    for (const HostileJpeg& file : hostileJpegs()) {
        writeBytes(folder / (file.name + ".jpg"), file.bytes);
    }
}

}  // namespace tessaly::testing
