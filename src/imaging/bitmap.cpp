#include "bitmap.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tessaly::imaging {

namespace {

// Photos are tens of megabytes. Backing them with 2 MB pages turns some 12,000 page faults per 12 MP photo
// into two dozen, which is most of the cost of touching fresh memory.
constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHugePageThreshold = std::size_t{4} << 20;

// The blocks kept while a BitmapMemoryReuse is alive. Four cover a photo and its turned copy on each of two
// cores; a block serves a bitmap that needs at least four fifths of it.
constexpr std::size_t kMaxKeptBlocks = 4;

struct KeptBlocks {
    std::mutex mutex;
    int reuseScopes = 0;
    std::vector<std::pair<std::size_t, void*>> blocks;
};

KeptBlocks& keptBlocks() {
    static auto* const kept = new KeptBlocks;  // never destroyed: bitmaps may go away during the program's exit
    return *kept;
}

struct Allocation {
    std::uint32_t* pixels = nullptr;
    std::size_t blockBytes = 0;
};

Allocation allocatePixels(int width, int height) {
    if (width < 0 || height < 0) {
        throw std::invalid_argument("bitmap size must not be negative");
    }
    if (width == 0 || height == 0) {
        return {};
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t) - kHugePage) {
        throw std::bad_alloc();
    }
    const std::size_t bytes = count * sizeof(std::uint32_t);
    if (bytes < kHugePageThreshold) {
        void* memory = std::malloc(bytes);
        if (memory == nullptr) {
            throw std::bad_alloc();
        }
        return {static_cast<std::uint32_t*>(memory), 0};
    }
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    std::size_t reserved = rounded;
    {
        KeptBlocks& kept = keptBlocks();
        const std::lock_guard lock(kept.mutex);
        const auto fits = std::find_if(kept.blocks.begin(), kept.blocks.end(), [rounded](const auto& block) {
            return block.first >= rounded && block.first / 5 * 4 <= rounded;
        });
        if (fits != kept.blocks.end()) {
            const Allocation taken{static_cast<std::uint32_t*>(fits->second), fits->first};
            kept.blocks.erase(fits);
            return taken;
        }
        // A block that may be kept gets an eighth more address space, so that it also serves the next photo when
        // that one is a little larger (photos of one folder rarely share their size exactly). Pages never
        // written are never made, so the headroom costs no memory.
        if (kept.reuseScopes > 0) {
            reserved = (rounded + rounded / 8 + kHugePage - 1) / kHugePage * kHugePage;
        }
    }
    void* memory = std::aligned_alloc(kHugePage, reserved);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
#ifdef MADV_HUGEPAGE
    ::madvise(memory, reserved, MADV_HUGEPAGE);
#endif
    return {static_cast<std::uint32_t*>(memory), reserved};
}

}  // namespace

void Bitmap::PixelsDeleter::operator()(std::uint32_t* pixels) const {
    if (blockBytes != 0) {
        KeptBlocks& kept = keptBlocks();
        const std::lock_guard lock(kept.mutex);
        if (kept.reuseScopes > 0 && kept.blocks.size() < kMaxKeptBlocks) {
            kept.blocks.emplace_back(blockBytes, pixels);
            return;
        }
    }
    std::free(pixels);
}

BitmapMemoryReuse::BitmapMemoryReuse() {
    KeptBlocks& kept = keptBlocks();
    const std::lock_guard lock(kept.mutex);
    kept.blocks.reserve(kMaxKeptBlocks);  // the deleter, which must not throw, only appends
    ++kept.reuseScopes;
}

BitmapMemoryReuse::~BitmapMemoryReuse() {
    std::vector<std::pair<std::size_t, void*>> released;
    {
        KeptBlocks& kept = keptBlocks();
        const std::lock_guard lock(kept.mutex);
        if (--kept.reuseScopes == 0) {
            released.swap(kept.blocks);
        }
    }
    for (const auto& block : released) {
        std::free(block.second);
    }
}

Bitmap::Bitmap(int width, int height) {
    const Allocation allocation = allocatePixels(width, height);
    mPixels = std::unique_ptr<std::uint32_t[], PixelsDeleter>(allocation.pixels, PixelsDeleter{allocation.blockBytes});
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
