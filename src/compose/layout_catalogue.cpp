/*
 * Holds the seven fixed slot tables in canvas pixels and answers lookups on them. Each Layout's
 * span refers to one of these static arrays, so the pointers and spans it returns stay valid as
 * long as the program runs.
 */
#include "layout_catalogue.h"

namespace tessaly::compose {

namespace {

using imaging::Rect;

// Canvas pixels, in the order the selection moves through the slots. Every layout keeps a 100-pixel margin.
constexpr Rect kTwo[] = {{100, 100, 1025, 1400}, {1075, 100, 2000, 1400}};
// Neighbouring slots are about 49 to 50 pixels apart, for example 1025 to 1075 here.
constexpr Rect kThree[] = {{100, 100, 1025, 1400}, {1075, 100, 2000, 725}, {1075, 775, 2000, 1400}};
constexpr Rect kFour[] = {
    {100, 100, 1025, 725}, {100, 775, 1025, 1400}, {1075, 100, 2000, 725}, {1075, 775, 2000, 1400}};
constexpr Rect kFive[] = {{100, 100, 1025, 1400},
                          {1075, 100, 2000, 725},
                          {1075, 775, 1600, 1400},
                          {1650, 775, 2000, 1063},
                          {1650, 1112, 2000, 1400}};
constexpr Rect kSix[] = {{100, 100, 1269, 800},
                         {1319, 100, 2000, 800},
                         {100, 850, 538, 1400},
                         {587, 850, 1025, 1400},
                         {1075, 850, 1513, 1400},
                         {1562, 850, 2000, 1400}};
constexpr Rect kSeven[] = {{100, 100, 1512, 950},
                           {1562, 100, 2000, 500},
                           {1562, 550, 2000, 950},
                           {100, 1000, 538, 1400},
                           {587, 1000, 1025, 1400},
                           {1075, 1000, 1513, 1400},
                           {1562, 1000, 2000, 1400}};
constexpr Rect kEight[] = {{100, 100, 538, 725},
                           {587, 100, 1025, 725},
                           {1075, 100, 1513, 725},
                           {1562, 100, 2000, 725},
                           {100, 775, 538, 1400},
                           {587, 775, 1025, 1400},
                           {1075, 775, 1513, 1400},
                           {1562, 775, 2000, 1400}};

// Each tag equals its index, so layoutCatalogue()[tag] is that button's layout, and each
// photoCount equals its table's length.
constexpr std::array<Layout, kLayoutCount> kCatalogue = {{
    {0, 2, "2장 분할", "2장 분할사진", kTwo},
    {1, 3, "3장 분할", "3장 분할사진", kThree},
    {2, 4, "4장 분할", "4장 분할사진", kFour},
    {3, 5, "5장 분할", "5장 분할사진", kFive},
    {4, 6, "6장 분할", "6장 분할사진", kSix},
    {5, 7, "7장 분할", "7장 분할사진", kSeven},
    {6, 8, "8장 분할", "8장 분할사진", kEight},
}};

}  // namespace

const std::array<Layout, kLayoutCount>& layoutCatalogue() {
    return kCatalogue;
}

// Photo counts are unique from 2 to 8, so at most one layout matches: 5 gives the five-slot
// layout, and 1 or 9 gives nullptr.
const Layout* layoutForPhotoCount(int photoCount) {
    for (const Layout& layout : kCatalogue) {
        if (layout.photoCount == photoCount) {
            return &layout;
        }
    }
    return nullptr;
}

std::array<imaging::Rect, kMaxSlots> paddedSlotRects(const Layout& layout) {
    // Value-initialised, so the entries past the layout's slots stay empty rectangles, which
    // applyLayout lays no slot over.
    std::array<imaging::Rect, kMaxSlots> rects{};
    for (std::size_t i = 0; i < layout.slotRects.size() && i < rects.size(); ++i) {
        rects[i] = layout.slotRects[i];
    }
    return rects;
}

}  // namespace tessaly::compose
