#include "bitmap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tessaly::imaging {

namespace {

std::unique_ptr<std::uint32_t[]> allocatePixels(int width, int height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("bitmap size must not be negative");
    }
    if (width == 0 || height == 0) {
        return nullptr;
    }
    return std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<std::size_t>(width) *
                                                           static_cast<std::size_t>(height));
}

}  // namespace

Bitmap::Bitmap(int width, int height) : mPixels(allocatePixels(width, height)) {
    if (mPixels) {
        mWidth = width;
        mHeight = height;
    }
}

Bitmap::Bitmap(int width, int height, std::uint32_t fillColour) : Bitmap(width, height) { fill(fillColour); }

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

void Bitmap::fill(std::uint32_t colour) { std::fill_n(mPixels.get(), pixelCount(), colour); }

bool operator==(const Bitmap& a, const Bitmap& b) {
    return a.mWidth == b.mWidth && a.mHeight == b.mHeight &&
           (a.pixelCount() == 0 ||
            std::memcmp(a.mPixels.get(), b.mPixels.get(), a.pixelCount() * sizeof(std::uint32_t)) == 0);
}

}  // namespace tessaly::imaging
