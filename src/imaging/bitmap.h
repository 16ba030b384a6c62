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
        PixelsDeleter() noexcept : blockBytes(0) {}
        explicit PixelsDeleter(std::size_t bytes) noexcept : blockBytes(bytes) {}
        void operator()(std::uint32_t* pixels) const;
        std::size_t blockBytes;  // the block's size when it is a big one (BitmapMemoryReuse), else 0
    };
    int mWidth = 0;
    int mHeight = 0;
    std::unique_ptr<std::uint32_t[], PixelsDeleter> mPixels;
};

// Fresh memory costs: the system clears every new page before the first write, which for a 12 MP photo is more
// than its turn or its brightness step. While one of these is alive anywhere, the big pixel blocks of bitmaps
// that go away are kept (a few, a few hundred megabytes at most) and new bitmaps of about their size take them
// instead of fresh pages; a batch of photos (reopening a composition, composing) then clears pages once per
// thread, not once per photo and step. When the last one ends, the kept blocks go back to the system.
class BitmapMemoryReuse {
   public:
    BitmapMemoryReuse();
    ~BitmapMemoryReuse();
    BitmapMemoryReuse(const BitmapMemoryReuse&) = delete;
    BitmapMemoryReuse& operator=(const BitmapMemoryReuse&) = delete;
};

}  // namespace tessaly::imaging
