/*
 * Checks the fixed layout catalogue: its seven entries, their titles and photo counts, that every
 * slot stays inside the print margins without overlapping, the exact rectangles of sample slots in
 * their selection order, and the eight-entry list the canvas is given. Rectangles are read as
 * left, top, right, bottom, with the right and bottom edges exclusive.
 */
#include "compose/layout_catalogue.h"

#include <string>

#include <gtest/gtest.h>

namespace tessaly::compose {
namespace {

using imaging::Rect;

TEST(LayoutCatalogue, HasSevenLayoutsOfTwoToEightPhotosWithTheirTitles) {
    const auto& catalogue = layoutCatalogue();
    // Index, tag and photo count line up: the entry at index tag holds tag + 2 photos, so index 0
    // is the two-photo layout and index 6 the eight-photo one.
    ASSERT_EQ(catalogue.size(), 7u);
    for (int tag = 0; tag < kLayoutCount; ++tag) {
        const Layout& layout = catalogue[static_cast<std::size_t>(tag)];
        const std::string n = std::to_string(tag + 2);
        EXPECT_EQ(layout.tag, tag);
        EXPECT_EQ(layout.photoCount, tag + 2);
        EXPECT_EQ(layout.slotRects.size(), static_cast<std::size_t>(tag + 2));
        EXPECT_EQ(layout.title, n + "장 분할사진");
        EXPECT_EQ(layout.buttonCaption, n + "장 분할");
        // layoutForPhotoCount hands back the catalogue's own entry, so the addresses must match.
        EXPECT_EQ(layoutForPhotoCount(tag + 2), &layout);
    }
    // Counts outside two to eight give no layout, so callers must check for null before
    // dereferencing.
    EXPECT_EQ(layoutForPhotoCount(1), nullptr);
    EXPECT_EQ(layoutForPhotoCount(9), nullptr);
}

TEST(LayoutCatalogue, SlotsKeepTheMarginAndNeverOverlap) {
    for (const Layout& layout : layoutCatalogue()) {
        for (std::size_t i = 0; i < layout.slotRects.size(); ++i) {
            const Rect& a = layout.slotRects[i];
            EXPECT_FALSE(a.isEmpty()) << layout.title;
            // Every slot lies within 100 to 2000 across and 100 to 1400 down, leaving a margin
            // around it.
            EXPECT_GE(a.left, 100) << layout.title << " slot " << i + 1;
            EXPECT_GE(a.top, 100) << layout.title << " slot " << i + 1;
            EXPECT_LE(a.right, 2000) << layout.title << " slot " << i + 1;
            EXPECT_LE(a.bottom, 1400) << layout.title << " slot " << i + 1;
            for (std::size_t j = i + 1; j < layout.slotRects.size(); ++j) {
                const Rect& b = layout.slotRects[j];
                // Slots whose edges merely touch count as apart, since with exclusive right and
                // bottom edges they share no pixel.
                const bool apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
                EXPECT_TRUE(apart) << layout.title << " slots " << i + 1 << " and " << j + 1;
            }
        }
    }
}

TEST(LayoutCatalogue, SlotsInSelectionOrder) {
    struct Case {
        int photos;
        std::size_t slot;
        Rect expected;
    };
    // The two-photo slots are 925 x 1300 each, with a 50-pixel gap between them from 1025 to 1075.
    const Case cases[] = {
        {2, 0, {100, 100, 1025, 1400}},
        {2, 1, {1075, 100, 2000, 1400}},
        {3, 1, {1075, 100, 2000, 725}},
        {3, 2, {1075, 775, 2000, 1400}},
        // The 4-photo grid goes by columns.
        {4, 0, {100, 100, 1025, 725}},
        {4, 1, {100, 775, 1025, 1400}},
        {4, 2, {1075, 100, 2000, 725}},
        {4, 3, {1075, 775, 2000, 1400}},
        // Two small slots of 350 x 288 with a 49-pixel gap (1063 to 1112).
        {5, 2, {1075, 775, 1600, 1400}},
        {5, 3, {1650, 775, 2000, 1063}},
        {5, 4, {1650, 1112, 2000, 1400}},
        {6, 0, {100, 100, 1269, 800}},
        {6, 1, {1319, 100, 2000, 800}},
        {6, 3, {587, 850, 1025, 1400}},
        {6, 5, {1562, 850, 2000, 1400}},
        // The large slot ends at 1512, the third of the row at 1513.
        {7, 0, {100, 100, 1512, 950}},
        {7, 2, {1562, 550, 2000, 950}},
        {7, 5, {1075, 1000, 1513, 1400}},
        // The 8-photo grid goes by rows.
        {8, 0, {100, 100, 538, 725}},
        {8, 3, {1562, 100, 2000, 725}},
        {8, 4, {100, 775, 538, 1400}},
        {8, 7, {1562, 775, 2000, 1400}},
    };
    for (const Case& c : cases) {
        const Layout* layout = layoutForPhotoCount(c.photos);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->slotRects[c.slot], c.expected) << c.photos << " photos, slot " << c.slot + 1;
    }
}

// For five photos the list still has eight entries: the layout's slots first, then three empty
// rectangles at the origin.
TEST(LayoutCatalogue, PaddedListHasTheSlotsThenEmptyRectangles) {
    const Layout& five = *layoutForPhotoCount(5);
    const auto rects = paddedSlotRects(five);
    ASSERT_EQ(rects.size(), 8u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(rects[i], five.slotRects[i]);
    }
    for (std::size_t i = 5; i < 8; ++i) {
        EXPECT_EQ(rects[i], (Rect{0, 0, 0, 0}));
    }
    const auto eight = paddedSlotRects(*layoutForPhotoCount(8));
    // With eight photos nothing is padded, so the last entry is a real slot.
    EXPECT_FALSE(eight[7].isEmpty());
}

}  // namespace
}  // namespace tessaly::compose
