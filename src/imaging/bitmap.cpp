#include "bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace tessaly::imaging {

namespace {

// Photos are tens of megabytes. Backing them with 2 MB pages turns some 12,000 page faults per 12 MP photo
// into two dozen, which is most of the cost of touching fresh memory.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugePageThreshold = std::size_t{4} << 20;

std::uint32_t* allocatePixels(int width, int height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("bitmap size must not be negative");
    }
    if (width == 0 || height == 0) {
        return nullptr;
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t) - kHugePage) {
        throw std::bad_alloc();
    }
    const std::size_t bytes = count * sizeof(std::uint32_t);
    void* memory = nullptr;
    if (bytes >= kHugePageThreshold) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        memory = std::aligned_alloc(kHugePage, rounded);
#ifdef MADV_HUGEPAGE
        if (memory != nullptr) {
            ::madvise(memory, rounded, MADV_HUGEPAGE);
        }
#endif
    } else {
        memory = std::malloc(bytes);
    }
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return static_cast<std::uint32_t*>(memory);
}

}  // namespace

void Bitmap::PixelsDeleter::operator()(std::uint32_t* pixels) const {
    std::free(pixels);
}

Bitmap::Bitmap(int width, int height) : mPixels(allocatePixels(width, height)) {
    if (mPixels) {
        mWidth = width;
        mHeight = height;
    }
}

Bitmap::Bitmap(int width, int height, std::uint32_t fillColour) : Bitmap(width, height) {
    fill(fillColour);
}

Bitmap::Bitmap(const Bitmap& other) : Bitmap(other.mWidth, other.mHeight) {
    if (mPixels) {
        std::memcpy(mPixels.get(), other.mPixels.get(), pixelCount() * sizeof(std::uint32_t));
    }
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this != &other) {
        Bitmap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : mWidth(other.mWidth), mHeight(other.mHeight), mPixels(std::move(other.mPixels)) {
    other.mWidth = 0;
    other.mHeight = 0;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        mWidth = other.mWidth;
        mHeight = other.mHeight;
        mPixels = std::move(other.mPixels);
        other.mWidth = 0;
        other.mHeight = 0;
    }
    return *this;
}

void Bitmap::fill(std::uint32_t colour) {
    std::fill_n(mPixels.get(), pixelCount(), colour);
}

bool operator==(const Bitmap& a, const Bitmap& b) {
    return a.mWidth == b.mWidth && a.mHeight == b.mHeight &&
           (a.pixelCount() == 0 ||
            std::memcmp(a.mPixels.get(), b.mPixels.get(), a.pixelCount() * sizeof(std::uint32_t)) == 0);
}

}  // namespace tessaly::imaging
