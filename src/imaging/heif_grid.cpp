#include "imaging/heif_grid.h"

#include <libde265/de265.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/parallel_items.h"

namespace tessaly::imaging {

namespace {

// Reads big-endian fields inside a span; any read past its end sets failed and yields 0.
class Reader {
   public:
    explicit Reader(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}
    [[nodiscard]] bool failed() const { return mFailed; }
    [[nodiscard]] std::size_t position() const { return mPosition; }
    [[nodiscard]] std::size_t left() const { return mFailed ? 0 : mBytes.size() - mPosition; }
    std::uint64_t read(int bytes) {
        if (bytes < 0 || bytes > 8 || left() < static_cast<std::size_t>(bytes)) {
            mFailed = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = value << 8 | mBytes[mPosition++];
        }
        return value;
    }
    std::span<const std::uint8_t> take(std::size_t bytes) {
        if (left() < bytes) {
            mFailed = true;
            return {};
        }
        const auto part = mBytes.subspan(mPosition, bytes);
        mPosition += bytes;
        return part;
    }

   private:
    std::span<const std::uint8_t> mBytes;
    std::size_t mPosition = 0;
    bool mFailed = false;
};

struct Box {
    std::uint32_t type = 0;
    std::span<const std::uint8_t> body;
};

constexpr std::uint32_t fourcc(std::string_view code) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// The boxes one after another in bytes; empty when any is damaged.
std::optional<std::vector<Box>> childBoxes(std::span<const std::uint8_t> bytes) {
    std::vector<Box> boxes;
    Reader reader(bytes);
    while (reader.left() > 0) {
        const std::size_t start = reader.position();
        std::uint64_t size = reader.read(4);
        const auto type = static_cast<std::uint32_t>(reader.read(4));
        if (size == 1) {
            size = reader.read(8);
        } else if (size == 0) {
            size = bytes.size() - start;
        }
        const std::size_t header = reader.position() - start;
        if (reader.failed() || size < header || size - header > reader.left()) {
            return std::nullopt;
        }
        boxes.push_back({type, reader.take(static_cast<std::size_t>(size - header))});
        if (boxes.size() > 100000) {
            return std::nullopt;
        }
    }
    return boxes;
}

const Box* findBox(const std::vector<Box>& boxes, std::uint32_t type) {
    const auto found = std::find_if(boxes.begin(), boxes.end(), [type](const Box& box) { return box.type == type; });
    return found == boxes.end() ? nullptr : &*found;
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct Item {
    std::uint32_t type = 0;
    std::vector<Extent> extents;
    std::vector<std::uint16_t> properties;  // ipco indices, 1-based, in ipma order
    bool located = false;                   // in this file or its idat box
    bool inIdat = false;
};

// The meta box's items: type (iinf), where their data lies (iloc, file offsets only) and their properties (ipma).
struct Meta {
    std::uint32_t primary = 0;
    std::map<std::uint32_t, Item> items;
    std::vector<Box> properties;  // ipco children
    std::span<const std::uint8_t> idat;
    std::map<std::uint32_t, std::vector<std::uint32_t>> tiles;  // dimg references
};

bool readIinf(const Box& box, Meta& meta) {
    Reader reader(box.body);
    const auto version = reader.read(1);
    reader.read(3);
    const auto count = reader.read(version == 0 ? 2 : 4);
    const std::size_t headerBytes = reader.position();
    const auto entries = childBoxes(box.body.subspan(std::min(headerBytes, box.body.size())));
    if (reader.failed() || !entries || entries->size() != count) {
        return false;
    }
    // libheif keeps an item's first entry: a file that describes an item twice would be read otherwise here.
    std::set<std::uint32_t> described;
    for (const Box& entry : *entries) {
        if (entry.type != fourcc("infe")) {
            continue;
        }
        Reader infe(entry.body);
        const auto infeVersion = infe.read(1);
        infe.read(3);
        if (infeVersion < 2) {
            return false;
        }
        const auto id = static_cast<std::uint32_t>(infe.read(infeVersion == 2 ? 2 : 4));
        infe.read(2);  // protection index
        const auto type = static_cast<std::uint32_t>(infe.read(4));
        if (infe.failed() || !described.insert(id).second) {
            return false;
        }
        meta.items[id].type = type;
    }
    return true;
}

bool readIloc(const Box& box, Meta& meta) {
    Reader reader(box.body);
    const auto version = reader.read(1);
    reader.read(3);
    const auto sizes = reader.read(1);
    const auto baseAndIndex = reader.read(1);
    const int offsetSize = static_cast<int>(sizes >> 4);
    const int lengthSize = static_cast<int>(sizes & 0xF);
    const int baseOffsetSize = static_cast<int>(baseAndIndex >> 4);
    const int indexSize = version >= 1 ? static_cast<int>(baseAndIndex & 0xF) : 0;
    const auto count = reader.read(version < 2 ? 2 : 4);
    if (version > 2) {
        return false;
    }
    std::set<std::uint32_t> located;
    for (std::uint64_t i = 0; i < count && !reader.failed(); ++i) {
        const auto id = static_cast<std::uint32_t>(reader.read(version < 2 ? 2 : 4));
        // libheif takes an item's first entry and ignores the rest: a file that locates an item twice would be
        // read otherwise here, and is refused.
        if (!located.insert(id).second) {
            return false;
        }
        std::uint64_t method = 0;
        if (version >= 1) {
            method = reader.read(2) & 0xF;
        }
        const auto dataReference = reader.read(2);
        const auto baseOffset = reader.read(baseOffsetSize);
        const auto extentCount = reader.read(2);
        Item& item = meta.items[id];
        item.located = (method == 0 || method == 1) && dataReference == 0;
        item.inIdat = method == 1;
        for (std::uint64_t e = 0; e < extentCount && !reader.failed(); ++e) {
            if (indexSize > 0) {
                reader.read(indexSize);
            }
            const auto offset = reader.read(offsetSize);
            const auto length = reader.read(lengthSize);
            // An empty extent (to the end of the file, for some writers) or an offset past 64 bits is not used.
            // Only extents of at least a byte are kept, so that they take no more memory than the box.
            if (length == 0 || offset > std::numeric_limits<std::uint64_t>::max() - baseOffset) {
                item.located = false;
            }
            if (item.located) {
                item.extents.push_back({baseOffset + offset, length});
            }
        }
    }
    return !reader.failed();
}

bool readIref(const Box& box, Meta& meta) {
    Reader header(box.body);
    const auto version = header.read(1);
    header.read(3);
    const auto references = childBoxes(box.body.subspan(std::min<std::size_t>(4, box.body.size())));
    if (header.failed() || !references) {
        return false;
    }
    for (const Box& reference : *references) {
        Reader reader(reference.body);
        const auto from = static_cast<std::uint32_t>(reader.read(version == 0 ? 2 : 4));
        const auto count = reader.read(2);
        std::vector<std::uint32_t> to;
        for (std::uint64_t i = 0; i < count && !reader.failed(); ++i) {
            to.push_back(static_cast<std::uint32_t>(reader.read(version == 0 ? 2 : 4)));
        }
        if (reader.failed()) {
            return false;
        }
        // libheif takes an item's first reference of a type: a second one for a grid's tiles is refused.
        if (reference.type == fourcc("dimg") && !meta.tiles.emplace(from, std::move(to)).second) {
            return false;
        }
    }
    return true;
}

bool readIprp(const Box& box, Meta& meta) {
    const auto children = childBoxes(box.body);
    if (!children) {
        return false;
    }
    const Box* ipco = findBox(*children, fourcc("ipco"));
    if (ipco == nullptr) {
        return false;
    }
    const auto properties = childBoxes(ipco->body);
    if (!properties) {
        return false;
    }
    meta.properties = *properties;
    // libheif, which decodes whatever is refused here, reads only the first ipma box and only an item's first entry
    // in it: a file that says more would be read otherwise here, and is refused.
    if (std::count_if(
            children->begin(), children->end(), [](const Box& child) { return child.type == fourcc("ipma"); }) > 1) {
        return false;
    }
    const Box* ipma = findBox(*children, fourcc("ipma"));
    if (ipma == nullptr) {
        return true;
    }
    Reader reader(ipma->body);
    const auto version = reader.read(1);
    const auto flags = reader.read(3);
    const auto count = reader.read(4);
    std::set<std::uint32_t> associated;
    for (std::uint64_t i = 0; i < count && !reader.failed(); ++i) {
        const auto id = static_cast<std::uint32_t>(reader.read(version < 1 ? 2 : 4));
        if (!associated.insert(id).second) {
            return false;
        }
        const auto associations = reader.read(1);
        for (std::uint64_t a = 0; a < associations && !reader.failed(); ++a) {
            const auto index = (flags & 1) != 0 ? reader.read(2) & 0x7FFF : reader.read(1) & 0x7F;
            // Every index is taken from the list, so every index must lie in it.
            if (index > meta.properties.size()) {
                return false;
            }
            if (index != 0) {
                meta.items[id].properties.push_back(static_cast<std::uint16_t>(index));
            }
        }
    }
    return !reader.failed();
}

std::optional<Meta> readMeta(std::span<const std::uint8_t> file) {
    const auto top = childBoxes(file);
    if (!top) {
        return std::nullopt;
    }
    const Box* metaBox = findBox(*top, fourcc("meta"));
    if (metaBox == nullptr || metaBox->body.size() < 4) {
        return std::nullopt;
    }
    const auto children = childBoxes(metaBox->body.subspan(4));
    if (!children) {
        return std::nullopt;
    }
    Meta meta;
    const Box* pitm = findBox(*children, fourcc("pitm"));
    const Box* iinf = findBox(*children, fourcc("iinf"));
    const Box* iloc = findBox(*children, fourcc("iloc"));
    const Box* iref = findBox(*children, fourcc("iref"));
    const Box* iprp = findBox(*children, fourcc("iprp"));
    if (const Box* idat = findBox(*children, fourcc("idat"))) {
        meta.idat = idat->body;
    }
    if (pitm == nullptr || iinf == nullptr || iloc == nullptr || iprp == nullptr) {
        return std::nullopt;
    }
    Reader primary(pitm->body);
    const auto version = primary.read(1);
    primary.read(3);
    meta.primary = static_cast<std::uint32_t>(primary.read(version == 0 ? 2 : 4));
    if (primary.failed() || !readIinf(*iinf, meta) || !readIloc(*iloc, meta) ||
        (iref != nullptr && !readIref(*iref, meta)) || !readIprp(*iprp, meta)) {
        return std::nullopt;
    }
    return meta;
}

// An item's data: a span of the file (or its idat box) when it is one extent, else its extents joined.
class ItemData {
   public:
    explicit ItemData(std::span<const std::uint8_t> whole) : mWhole(whole) {}
    explicit ItemData(std::vector<std::uint8_t> joined) : mJoined(std::move(joined)) {}
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return mJoined.empty() ? mWhole : mJoined; }

   private:
    std::span<const std::uint8_t> mWhole;
    std::vector<std::uint8_t> mJoined;
};

// Empty when any extent lies outside what it counts in, or when together they are longer than that: each byte of
// the item comes from the file once at most, whatever the file's extents say.
std::optional<ItemData> itemData(const Meta& meta, std::span<const std::uint8_t> wholeFile, const Item& item) {
    if (!item.located || item.extents.empty()) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> file = item.inIdat ? meta.idat : wholeFile;
    std::uint64_t total = 0;
    for (const Extent& extent : item.extents) {
        if (extent.offset > file.size() || extent.length > file.size() - extent.offset ||
            extent.length > file.size() - total) {
            return std::nullopt;
        }
        total += extent.length;
    }
    const auto part = [file](const Extent& extent) {
        return file.subspan(static_cast<std::size_t>(extent.offset), static_cast<std::size_t>(extent.length));
    };
    if (item.extents.size() == 1) {
        return ItemData(part(item.extents.front()));
    }
    std::vector<std::uint8_t> joined;
    joined.reserve(static_cast<std::size_t>(total));
    for (const Extent& extent : item.extents) {
        const auto bytes = part(extent);
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    return ItemData(std::move(joined));
}

const Box* propertyOf(const Meta& meta, const Item& item, std::uint32_t type) {
    for (const std::uint16_t index : item.properties) {
        if (index <= meta.properties.size() && meta.properties[index - 1u].type == type) {
            return &meta.properties[index - 1u];
        }
    }
    return nullptr;
}

struct DecoderDeleter {
    void operator()(de265_decoder_context* decoder) const { de265_free_decoder(decoder); }
};
using DecoderPtr = std::unique_ptr<de265_decoder_context, DecoderDeleter>;

// The parameter sets of an hvcC box as NAL units, and the size of the length field before each NAL of the data.
struct HevcConfig {
    std::vector<std::span<const std::uint8_t>> parameterSets;
    int lengthSize = 4;
};

std::optional<HevcConfig> readHvcc(const Box& box) {
    Reader reader(box.body);
    reader.take(21);
    HevcConfig config;
    config.lengthSize = static_cast<int>(reader.read(1) & 3) + 1;
    const auto arrays = reader.read(1);
    for (std::uint64_t a = 0; a < arrays && !reader.failed(); ++a) {
        reader.read(1);
        const auto count = reader.read(2);
        for (std::uint64_t n = 0; n < count && !reader.failed(); ++n) {
            const auto length = reader.read(2);
            config.parameterSets.push_back(reader.take(static_cast<std::size_t>(length)));
        }
    }
    if (reader.failed() || config.lengthSize == 3) {
        return std::nullopt;
    }
    return config;
}

// Where a decoded tile's planes go and what it must be.
struct TileTarget {
    int width = 0;  // the tile's coded size, from its ispe
    int height = 0;
    int chroma = 0;  // de265_chroma of the first tile; every tile must match
};

}  // namespace

std::optional<HevcGrid> decodeHevcGrid(std::span<const std::uint8_t> file,
                                       std::uint64_t maxPixels,
                                       unsigned tileThreads) {
    const std::optional<Meta> meta = readMeta(file);
    if (!meta) {
        return std::nullopt;
    }
    const auto primaryAt = meta->items.find(meta->primary);
    const auto tilesAt = meta->tiles.find(meta->primary);
    if (primaryAt == meta->items.end() || primaryAt->second.type != fourcc("grid") || tilesAt == meta->tiles.end() ||
        tilesAt->second.empty()) {
        return std::nullopt;
    }
    const Item& grid = primaryAt->second;
    // Only the transformations taken here: a rotation. Crops, mirrors and anything unknown are libheif's.
    int turns = 0;
    for (const std::uint16_t index : grid.properties) {
        if (index > meta->properties.size()) {
            return std::nullopt;
        }
        const Box& property = meta->properties[index - 1u];
        if (property.type == fourcc("irot")) {
            if (property.body.empty()) {
                return std::nullopt;
            }
            turns = property.body[0] & 3;
        } else if (property.type != fourcc("ispe") && property.type != fourcc("colr") &&
                   property.type != fourcc("pixi")) {
            return std::nullopt;
        }
    }

    const std::optional<ItemData> gridData = itemData(*meta, file, grid);
    if (!gridData) {
        return std::nullopt;
    }
    Reader gridReader(gridData->bytes());
    gridReader.read(1);  // version
    const auto gridFlags = gridReader.read(1);
    const int rows = static_cast<int>(gridReader.read(1)) + 1;
    const int columns = static_cast<int>(gridReader.read(1)) + 1;
    const int fieldBytes = (gridFlags & 1) != 0 ? 4 : 2;
    const auto outputWidth = gridReader.read(fieldBytes);
    const auto outputHeight = gridReader.read(fieldBytes);
    const std::vector<std::uint32_t>& tileIds = tilesAt->second;
    if (gridReader.failed() || static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) != tileIds.size() ||
        outputWidth == 0 || outputHeight == 0 || outputWidth > 65535 || outputHeight > 65535 ||
        outputWidth * outputHeight > maxPixels) {
        return std::nullopt;
    }

    // Every tile an hvc1 item of one coded size, together covering the output.
    TileTarget target;
    std::vector<const Item*> tiles;
    std::vector<HevcConfig> configs;
    for (const std::uint32_t id : tileIds) {
        const auto at = meta->items.find(id);
        if (at == meta->items.end() || at->second.type != fourcc("hvc1")) {
            return std::nullopt;
        }
        const Box* ispe = propertyOf(*meta, at->second, fourcc("ispe"));
        const Box* hvcc = propertyOf(*meta, at->second, fourcc("hvcC"));
        if (ispe == nullptr || hvcc == nullptr) {
            return std::nullopt;
        }
        for (const std::uint16_t index : at->second.properties) {
            const std::uint32_t type = meta->properties[index - 1u].type;
            if (type == fourcc("irot") || type == fourcc("imir") || type == fourcc("clap")) {
                return std::nullopt;
            }
        }
        Reader size(ispe->body);
        size.read(4);
        const auto width = static_cast<int>(size.read(4));
        const auto height = static_cast<int>(size.read(4));
        std::optional<HevcConfig> config = readHvcc(*hvcc);
        if (size.failed() || !config || width <= 0 || height <= 0 ||
            (target.width != 0 && (width != target.width || height != target.height))) {
            return std::nullopt;
        }
        target.width = width;
        target.height = height;
        tiles.push_back(&at->second);
        configs.push_back(std::move(*config));
    }
    if (static_cast<std::uint64_t>(target.width) * static_cast<std::uint64_t>(columns) < outputWidth ||
        static_cast<std::uint64_t>(target.height) * static_cast<std::uint64_t>(rows) < outputHeight ||
        static_cast<std::uint64_t>(target.width) * static_cast<std::uint64_t>(target.height) > maxPixels) {
        return std::nullopt;
    }

    HevcGrid result;
    HeifPlanes& planes = result.planes;
    planes.width = static_cast<int>(outputWidth);
    planes.height = static_cast<int>(outputHeight);
    result.counterClockwiseTurns = turns;

    // The first tile tells the chroma format; the planes are laid out for it, and every other tile must agree.
    std::atomic<int> chroma{-1};
    std::atomic<bool> usable{true};
    std::atomic<int> matrixCode{-1};
    std::atomic<int> fullRange{-1};
    std::unique_ptr<std::uint8_t[]>& samples = result.samples;
    const auto lumaBytes = static_cast<std::size_t>(outputWidth) * static_cast<std::size_t>(outputHeight);
    std::once_flag layout;

    const auto decodeTile = [&](std::size_t index) {
        if (!usable.load()) {
            return;
        }
        const std::optional<ItemData> data = itemData(*meta, file, *tiles[index]);
        DecoderPtr decoder(de265_new_decoder());
        if (!data || !decoder) {
            usable = false;
            return;
        }
        const HevcConfig& config = configs[index];
        for (const auto& parameterSet : config.parameterSets) {
            de265_push_NAL(decoder.get(), parameterSet.data(), static_cast<int>(parameterSet.size()), 0, nullptr);
        }
        Reader nals(data->bytes());
        while (nals.left() > 0) {
            const auto length = nals.read(config.lengthSize);
            const auto nal = nals.take(static_cast<std::size_t>(length));
            if (nals.failed()) {
                usable = false;
                return;
            }
            de265_push_NAL(decoder.get(), nal.data(), static_cast<int>(nal.size()), 0, nullptr);
        }
        de265_flush_data(decoder.get());
        // Decoded until the tile's one picture is out; a stream that neither gives it nor ends is refused.
        int more = 1;
        for (int step = 0; more != 0 && de265_peek_next_picture(decoder.get()) == nullptr; ++step) {
            const de265_error error = de265_decode(decoder.get(), &more);
            if ((!de265_isOK(error) && error != DE265_ERROR_WAITING_FOR_INPUT_DATA) ||
                error == DE265_ERROR_WAITING_FOR_INPUT_DATA || step > 1000000) {
                break;
            }
        }
        const de265_image* image = de265_get_next_picture(decoder.get());
        if (image == nullptr || de265_get_image_width(image, 0) != target.width ||
            de265_get_image_height(image, 0) != target.height) {
            usable = false;
            return;
        }
        const int format = de265_get_chroma_format(image);
        int expected = -1;
        chroma.compare_exchange_strong(expected, format);
        int expectedMatrix = -1;
        matrixCode.compare_exchange_strong(expectedMatrix, de265_get_image_matrix_coefficients(image));
        int expectedRange = -1;
        fullRange.compare_exchange_strong(expectedRange, de265_get_image_full_range_flag(image));
        if (chroma.load() != format || format != de265_chroma_420 || de265_get_image_full_range_flag(image) == 0 ||
            matrixCode.load() != de265_get_image_matrix_coefficients(image) ||
            fullRange.load() != de265_get_image_full_range_flag(image)) {
            usable = false;
            return;
        }
        const int shiftX = format == de265_chroma_444 ? 0 : 1;
        const int shiftY = format == de265_chroma_420 ? 1 : 0;
        std::call_once(layout, [&] {
            const std::size_t chromaBytes = static_cast<std::size_t>((planes.width + shiftX) >> shiftX) *
                                            static_cast<std::size_t>((planes.height + shiftY) >> shiftY);
            // Not zeroed: the tiles cover every sample.
            samples = std::make_unique_for_overwrite<std::uint8_t[]>(lumaBytes + 2 * chromaBytes);
            planes.chromaShiftX = shiftX;
            planes.chromaShiftY = shiftY;
            planes.plane[0] = samples.get();
            planes.plane[1] = samples.get() + lumaBytes;
            planes.plane[2] = samples.get() + lumaBytes + chromaBytes;
            planes.stride[0] = planes.width;
            planes.stride[1] = planes.stride[2] = (planes.width + shiftX) >> shiftX;
        });
        const int left = static_cast<int>(index % static_cast<std::size_t>(columns)) * target.width;
        const int top = static_cast<int>(index / static_cast<std::size_t>(columns)) * target.height;
        for (int c = 0; c < 3; ++c) {
            if (de265_get_bits_per_pixel(image, c) != 8) {
                usable = false;
                return;
            }
            const int sx = c == 0 ? 0 : shiftX;
            const int sy = c == 0 ? 0 : shiftY;
            const int planeWidth = (planes.width + sx) >> sx;
            const int planeHeight = (planes.height + sy) >> sy;
            const int x0 = left >> sx;
            const int y0 = top >> sy;
            const int copyWidth = std::min((target.width + sx) >> sx, planeWidth - x0);
            const int copyHeight = std::min((target.height + sy) >> sy, planeHeight - y0);
            int stride = 0;
            const std::uint8_t* in = de265_get_image_plane(image, c, &stride);
            if (in == nullptr || copyWidth <= 0 || copyHeight <= 0 || de265_get_image_width(image, c) < copyWidth ||
                de265_get_image_height(image, c) < copyHeight) {
                usable = false;
                return;
            }
            auto* out = const_cast<std::uint8_t*>(planes.plane[c]);
            for (int y = 0; y < copyHeight; ++y) {
                std::memcpy(out + static_cast<std::ptrdiff_t>(y0 + y) * planes.stride[c] + x0,
                            in + static_cast<std::ptrdiff_t>(y) * stride,
                            static_cast<std::size_t>(copyWidth));
            }
        }
    };
    forEachItemOnAllCores(tiles.size(), decodeTile, tileThreads);
    if (!usable.load() || !samples) {
        return std::nullopt;
    }
    planes.matrix = ycbcrMatrixFor(matrixCode.load(), fullRange.load() != 0);
    return result;
}

}  // namespace tessaly::imaging
