#include "thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "imaging/jpeg_decoder.h"

namespace tessaly::browse {

namespace {

class FileDescriptor {
   public:
    explicit FileDescriptor(int fd) : mFd(fd) {}
    ~FileDescriptor() {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return mFd; }

   private:
    int mFd;
};

// Reads a regular file whole. Opened non-blocking so that a pipe put in a file's place cannot stall a thread.
std::optional<std::vector<std::uint8_t>> readRegularFile(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) > kMaxThumbnailFileBytes) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // shrunk meanwhile: decode what there is; the decoder refuses a cut-off photo
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

}  // namespace

ThumbnailSize fitThumbnailSize(int width, int height, int bound) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    if (width <= bound && height <= bound) {
        return {width, height};
    }
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    const auto b = static_cast<std::int64_t>(bound);
    if (w >= h) {
        return {bound, static_cast<int>(std::max<std::int64_t>(1, (h * b + w / 2) / w))};
    }
    return {static_cast<int>(std::max<std::int64_t>(1, (w * b + h / 2) / h)), bound};
}

int chooseThumbnailScale(int width, int height, int bound) {
    const ThumbnailSize target = fitThumbnailSize(width, height, bound);
    for (int denominator : {8, 4, 2}) {
        const int scaledWidth = (width + denominator - 1) / denominator;
        const int scaledHeight = (height + denominator - 1) / denominator;
        if (scaledWidth >= target.width && scaledHeight >= target.height) {
            return denominator;
        }
    }
    return 1;
}

imaging::Bitmap boxReduce(const imaging::Bitmap& source, int width, int height) {
    if (width <= 0 || height <= 0 || source.isEmpty()) {
        return {};
    }
    width = std::min(width, source.width());
    height = std::min(height, source.height());
    const int sw = source.width();
    const int sh = source.height();
    // Block edges: target column x covers source columns [xs[x], xs[x + 1]).
    std::vector<int> xs(static_cast<std::size_t>(width) + 1);
    for (int x = 0; x <= width; ++x) {
        xs[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * sw / width);
    }
    imaging::Bitmap out(width, height);
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(width) * 4);
    for (int y = 0; y < height; ++y) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * sh / height);
        const int y1 = static_cast<int>(static_cast<std::int64_t>(y + 1) * sh / height);
        std::fill(sums.begin(), sums.end(), 0u);
        for (int sy = y0; sy < y1; ++sy) {
            const std::uint32_t* row = source.row(sy);
            for (int x = 0; x < width; ++x) {
                std::uint32_t a = 0, r = 0, g = 0, b = 0;
                for (int sx = xs[static_cast<std::size_t>(x)]; sx < xs[static_cast<std::size_t>(x) + 1]; ++sx) {
                    const std::uint32_t p = row[sx];
                    a += p >> 24;
                    r += (p >> 16) & 0xFFu;
                    g += (p >> 8) & 0xFFu;
                    b += p & 0xFFu;
                }
                std::uint32_t* s = &sums[static_cast<std::size_t>(x) * 4];
                s[0] += a;
                s[1] += r;
                s[2] += g;
                s[3] += b;
            }
        }
        std::uint32_t* outRow = out.row(y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t count =
                static_cast<std::uint32_t>(y1 - y0) *
                static_cast<std::uint32_t>(xs[static_cast<std::size_t>(x) + 1] - xs[static_cast<std::size_t>(x)]);
            const std::uint32_t half = count / 2;
            const std::uint32_t* s = &sums[static_cast<std::size_t>(x) * 4];
            outRow[x] = (((s[0] + half) / count) << 24) | (((s[1] + half) / count) << 16) |
                        (((s[2] + half) / count) << 8) | ((s[3] + half) / count);
        }
    }
    return out;
}

std::optional<imaging::Bitmap> makeThumbnailFromBytes(std::span<const std::uint8_t> bytes, int bound) {
    try {
        imaging::JpegDecodeOptions options;
        options.chooseScaleDenominator = [bound](int width, int height) {
            return chooseThumbnailScale(width, height, bound);
        };
        options.fast = true;
        const imaging::JpegSize size = imaging::readJpegSize(bytes);
        const ThumbnailSize target = fitThumbnailSize(size.width, size.height, bound);
        imaging::Bitmap decoded = imaging::decodeJpeg(bytes, options);
        if (decoded.isEmpty() || target.width <= 0 || target.height <= 0) {
            return std::nullopt;
        }
        if (decoded.width() == target.width && decoded.height() == target.height) {
            return decoded;
        }
        return boxReduce(decoded, target.width, target.height);
    } catch (const std::exception&) {
        // Undecodable or out of memory: either way this file gets the placeholder, the listing goes on.
        return std::nullopt;
    }
}

std::optional<imaging::Bitmap> makeThumbnail(const std::string& path, int bound) {
    try {
        std::optional<std::vector<std::uint8_t>> bytes = readRegularFile(path);
        if (!bytes) {
            return std::nullopt;
        }
        return makeThumbnailFromBytes(*bytes, bound);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tessaly::browse
