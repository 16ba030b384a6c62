#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/bitmap.h"

namespace tessaly::imaging {
namespace {

// 12 MP: a big block (several huge pages).
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

TEST(BitmapMemoryReuse, ABigBlockFreedInsideAScopeServesTheNextBitmapOfAboutItsSize) {
    const BitmapMemoryReuse reuse;
    const std::uint32_t* first = nullptr;
    {
        Bitmap photo(kWidth, kHeight, 0xFF102030u);
        first = photo.data();
    }
    // Turned the other way, the same number of pixels: the kept block.
    Bitmap turned(kHeight, kWidth, 0xFF405060u);
    EXPECT_EQ(turned.data(), first);
    EXPECT_EQ(turned.pixel(kHeight - 1, kWidth - 1), 0xFF405060u);  // written through its whole length

    // Far smaller bitmaps take fresh memory rather than hold a 48 MB block.
    const std::uint32_t* second = turned.data();
    turned = Bitmap();
    const Bitmap small(kWidth / 2, kHeight / 2, 0u);
    EXPECT_NE(small.data(), second);
}

TEST(BitmapMemoryReuse, NestedScopesKeepBlocksUntilTheLastEndsAndCopiesStayIndependent) {
    const std::uint32_t* kept = nullptr;
    {
        const BitmapMemoryReuse outer;
        {
            const BitmapMemoryReuse inner;
            Bitmap photo(kWidth, kHeight, 1u);
            kept = photo.data();
        }
        const Bitmap original(kWidth, kHeight, 7u);
        EXPECT_EQ(original.data(), kept);
        Bitmap copy = original;
        copy.setPixel(0, 0, 9u);
        EXPECT_EQ(original.pixel(0, 0), 7u);
        EXPECT_NE(copy.data(), original.data());
    }
    // Without a scope nothing is kept: many photos made and dropped one after another each get their own block
    // back from the system, and the program keeps running within its memory.
    for (int i = 0; i < 4; ++i) {
        const Bitmap photo(kWidth, kHeight, static_cast<std::uint32_t>(i));
        EXPECT_EQ(photo.pixel(kWidth - 1, kHeight - 1), static_cast<std::uint32_t>(i));
    }
}

}  // namespace
}  // namespace tessaly::imaging
