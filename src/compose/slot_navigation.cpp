/*
 * Chooses the slot an arrow key moves to. Every other slot that lies wholly past the facing edge
 * of slot `from` gets a score, and the lowest score wins. On equal scores the slot earlier in the
 * list wins, because a later one must score strictly lower to replace it.
 */
#include "slot_navigation.h"

#include <cstdlib>
#include <limits>
#include <tuple>

namespace tessaly::compose {

std::optional<int> neighbourSlot(const std::vector<PhotoSlot>& slotList, int from, Direction direction) {
    // A `from` outside the list has no neighbour, so nothing is indexed past the end.
    if (from < 0 || static_cast<std::size_t>(from) >= slotList.size()) {
        return std::nullopt;
    }
    const imaging::Rect a = slotList[static_cast<std::size_t>(from)].bounds();
    const bool horizontal = direction == Direction::Left || direction == Direction::Right;
    std::optional<int> best;
    // Ordered: not overlapping across (1) after overlapping (0); then the gap; then the offset of the centres.
    std::tuple<int, long, long> bestScore{2, 0, 0};
    for (int i = 0; i < static_cast<int>(slotList.size()); ++i) {
        if (i == from) {
            continue;
        }
        const imaging::Rect b = slotList[static_cast<std::size_t>(i)].bounds();
        // gap is the distance from a's edge to b's facing edge. A negative gap means b starts
        // before that edge, so b is skipped. For example, going Right from a right edge of 500, b
        // at left 520 has gap 20, while b at left 480 is skipped.
        long gap = 0;
        switch (direction) {
            case Direction::Right:
                gap = b.left - a.right;
                break;
            case Direction::Left:
                gap = a.left - b.right;
                break;
            case Direction::Down:
                gap = b.top - a.bottom;
                break;
            case Direction::Up:
                gap = a.top - b.bottom;
                break;
        }
        if (gap < 0) {
            continue;
        }
        // Overlap is tested on the other axis with exclusive edges, so two slots that only touch
        // there do not share a row or column.
        const bool overlaps =
            horizontal ? (b.top < a.bottom && a.top < b.bottom) : (b.left < a.right && a.left < b.right);
        // Sums of opposite edges stand for doubled centres, which keeps the comparison in whole
        // numbers.
        const long across = horizontal ? std::labs(static_cast<long>(b.top + b.bottom) - (a.top + a.bottom))
                                       : std::labs(static_cast<long>(b.left + b.right) - (a.left + a.right));
        const std::tuple<int, long, long> score{overlaps ? 0 : 1, gap, across};
        // Tuples compare element by element, so any slot that shares a row or column beats every
        // slot that does not, however far away it is.
        if (!best || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

}  // namespace tessaly::compose
