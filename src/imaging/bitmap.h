#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessaly::imaging {

// A 32-bit ARGB image: each pixel a uint32_t 0xAARRGGBB, rows top to bottom, stride == width.
// 0 x 0 is the empty image. Copies are deep; moves are cheap.
class Bitmap {
   public:
    Bitmap() = default;
    // Pixels are left uninitialised: the caller writes every one (saves touching fresh pages twice).
    Bitmap(int width, int height);
    Bitmap(int width, int height, std::uint32_t fillColour);

    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    ~Bitmap() = default;

    [[nodiscard]] int width() const { return mWidth; }
    [[nodiscard]] int height() const { return mHeight; }
    [[nodiscard]] bool isEmpty() const { return mWidth == 0 || mHeight == 0; }
    [[nodiscard]] std::size_t pixelCount() const {
        return static_cast<std::size_t>(mWidth) * static_cast<std::size_t>(mHeight);
    }

    [[nodiscard]] std::uint32_t* data() { return mPixels.get(); }
    [[nodiscard]] const std::uint32_t* data() const { return mPixels.get(); }
    [[nodiscard]] std::uint32_t* row(int y) { return mPixels.get() + static_cast<std::size_t>(y) * mWidth; }
    [[nodiscard]] const std::uint32_t* row(int y) const { return mPixels.get() + static_cast<std::size_t>(y) * mWidth; }
    [[nodiscard]] std::uint32_t pixel(int x, int y) const { return row(y)[x]; }
    void setPixel(int x, int y, std::uint32_t colour) { row(y)[x] = colour; }

    void fill(std::uint32_t colour);

    friend bool operator==(const Bitmap& a, const Bitmap& b);

   private:
    struct PixelsDeleter {
        void operator()(std::uint32_t* pixels) const;
    };
    int mWidth = 0;
    int mHeight = 0;
    std::unique_ptr<std::uint32_t[], PixelsDeleter> mPixels;
};

}  // namespace tessaly::imaging
