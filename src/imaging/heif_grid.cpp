/*
 * Reads an HEIF file whose primary item is a grid of HEVC tiles and decodes it into one set of
 * 8-bit 4:2:0 planes. readMeta walks the top-level boxes into meta and fills a Meta from pitm,
 * iinf, iloc, iref and iprp; readHevcGrid then checks the grid item, its tiles and their
 * properties and returns a layout made of file ranges. decodeHevcTile feeds one tile's parameter
 * sets and NAL units to libde265 and checks the picture, and decodeHevcGrid runs it over the
 * distinct tiles on several threads, copying each into every cell that names it. All box reads go
 * through Reader or childBoxes, which stop at the end of the bytes they are given, and files
 * libheif would read differently are refused.
 */
#include "imaging/heif_grid.h"

#include <libde265/de265.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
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
    // Once failed, left() is 0, so every later read or take fails as well and loops bounded by
    // left() end.
    [[nodiscard]] std::size_t left() const { return mFailed ? 0 : mBytes.size() - mPosition; }
    std::uint64_t read(int bytes) {
        // Zero bytes give 0 without failing; more than eight would not fit the uint64 result.
        if (bytes < 0 || bytes > 8 || left() < static_cast<std::size_t>(bytes)) {
            mFailed = true;
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            // Big-endian: the bytes 0x01, 0x02 read as 0x0102.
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

// body excludes the size and type header; it is a view into the bytes parsed and lives only as
// long as they do.
struct Box {
    std::uint32_t type = 0;
    std::span<const std::uint8_t> body;
};

// Packs four characters big-endian, as box types are stored, so fourcc("meta") equals the type
// read by read(4).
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
        // A size of 1 means a 64-bit size follows the type; 0 means the box runs to the end of the
        // bytes given.
        if (size == 1) {
            size = reader.read(8);
        } else if (size == 0) {
            size = bytes.size() - start;
        }
        const std::size_t header = reader.position() - start;
        // size counts the header (8 or 16 bytes): one smaller than its header or with a body
        // longer than what is left is damage. Example: size 20 after an 8-byte header needs 12
        // bytes left, and fits exactly when 12 are.
        if (reader.failed() || size < header || size - header > reader.left()) {
            return std::nullopt;
        }
        boxes.push_back({type, reader.take(static_cast<std::size_t>(size - header))});
        // Caps the box count, which eight-byte empty boxes could otherwise drive into the
        // millions.
        if (boxes.size() > 100000) {
            return std::nullopt;
        }
    }
    return boxes;
}

// The first box of the type, or null; later boxes of the same type are not looked at.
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
    std::vector<std::uint16_t> properties;  // ipco indices, 1-based, in ipma order; each in the list (readIprp)
    bool located = false;                   // in this file or its idat box
    // The extents count from the start of the meta's idat box rather than from the start of the
    // file.
    bool inIdat = false;
};

// The meta box's items: type (iinf), where their data lies (iloc, file offsets only) and their properties (ipma).
struct Meta {
    // The item id named by pitm.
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
    // Version 0 has a 16-bit entry count, later versions a 32-bit one.
    const auto count = reader.read(version == 0 ? 2 : 4);
    const std::size_t headerBytes = reader.position();
    const auto entries = childBoxes(box.body.subspan(std::min(headerBytes, box.body.size())));
    // The count must equal the entry boxes actually present.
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
        // infe versions 0 and 1 carry no item type, so a file using them is refused.
        if (infeVersion < 2) {
            return false;
        }
        // Version 2 ids are 16-bit, later versions 32-bit.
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
    // Each field size is a nibble and may say up to 15; read fails above 8, which refuses the box.
    const int offsetSize = static_cast<int>(sizes >> 4);
    const int lengthSize = static_cast<int>(sizes & 0xF);
    const int baseOffsetSize = static_cast<int>(baseAndIndex >> 4);
    // Only versions 1 and 2 carry an index size; version 0 has no index fields.
    const int indexSize = version >= 1 ? static_cast<int>(baseAndIndex & 0xF) : 0;
    const auto count = reader.read(version < 2 ? 2 : 4);
    // Tested after the count is read; any version past 2 is refused.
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
            // The construction method is the low four bits: 0 means file offsets and 1 offsets
            // inside idat; any other leaves the item unlocated.
            method = reader.read(2) & 0xF;
        }
        const auto dataReference = reader.read(2);
        const auto baseOffset = reader.read(baseOffsetSize);
        const auto extentCount = reader.read(2);
        Item& item = meta.items[id];
        // A data reference of 0 means this same file.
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
            // Once unlocated, later extents are still read so the reader stays in step with the
            // entries after them, but they are not kept.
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
    // Skips the version and flags; each child box after them is one reference, its type naming the
    // kind of reference.
    const auto references = childBoxes(box.body.subspan(std::min<std::size_t>(4, box.body.size())));
    if (header.failed() || !references) {
        return false;
    }
    for (const Box& reference : *references) {
        Reader reader(reference.body);
        // Version 0 ids are 16-bit, later versions 32-bit, for the source and every target alike.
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
    // The ipco children are kept in order, so property index n is properties[n - 1].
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
    // Flag bit 0 chooses 15-bit indices over 7-bit ones.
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
            // The top bit of each association marks the property essential and is masked off; only
            // the index is kept.
            const auto index = (flags & 1) != 0 ? reader.read(2) & 0x7FFF : reader.read(1) & 0x7F;
            // Every index is taken from the list, so every index must lie in it.
            if (index > meta.properties.size()) {
                return false;
            }
            // Index 0 means no property and is not kept, so every stored index lies in 1..size,
            // which propertyOf and readHevcGrid rely on when they subtract one.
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
    // meta is a full box: four bytes of version and flags come before its children.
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
    // iref and idat may be absent; the other four are required.
    if (pitm == nullptr || iinf == nullptr || iloc == nullptr || iprp == nullptr) {
        return std::nullopt;
    }
    Reader primary(pitm->body);
    const auto version = primary.read(1);
    primary.read(3);
    // The primary item's id is 16-bit in version 0, 32-bit otherwise.
    meta.primary = static_cast<std::uint32_t>(primary.read(version == 0 ? 2 : 4));
    if (primary.failed() || !readIinf(*iinf, meta) || !readIloc(*iloc, meta) ||
        (iref != nullptr && !readIref(*iref, meta)) || !readIprp(*iprp, meta)) {
        return std::nullopt;
    }
    return meta;
}

// An item's extents as ranges of the file (those in idat moved by where the box lies); nullopt when any lies outside
// what it counts in, or when together they are longer than that: each byte of the item comes from the file once at
// most, whatever its extents say.
std::optional<std::vector<FileRange>> itemRanges(const Meta& meta,
                                                 std::span<const std::uint8_t> file,
                                                 const Item& item) {
    if (!item.located || item.extents.empty()) {
        return std::nullopt;
    }
    const std::span<const std::uint8_t> source = item.inIdat ? meta.idat : file;
    // Where the source begins in the file, so that idat offsets become file offsets.
    const auto sourceStart = static_cast<std::size_t>(source.data() - file.data());
    std::vector<FileRange> ranges;
    std::uint64_t total = 0;
    for (const Extent& extent : item.extents) {
        // Three tests that cannot overflow: the offset inside the source, the extent's end inside
        // it, and the running total never past the source's size. Example: a 100-byte source with
        // extents {0, 60} twice fails on the second, as 60 > 100 - 60.
        if (extent.offset > source.size() || extent.length > source.size() - extent.offset ||
            extent.length > source.size() - total) {
            return std::nullopt;
        }
        total += extent.length;
        ranges.push_back(
            {sourceStart + static_cast<std::size_t>(extent.offset), static_cast<std::size_t>(extent.length)});
    }
    return ranges;
}

bool inFile(std::span<const std::uint8_t> file, const FileRange& range) {
    // The length is compared only after the offset is known to be inside, so the subtraction
    // cannot wrap.
    return range.offset <= file.size() && range.length <= file.size() - range.offset;
}

// Data in ranges of the file: a span of it when there is one range, else the ranges joined.
class RangesData {
   public:
    // One range is viewed in place; more are copied into mJoined and viewed there, which is why
    // copying is deleted: a copy's mBytes would point into the original's vector.
    RangesData(std::span<const std::uint8_t> file, const std::vector<FileRange>& ranges) {
        if (ranges.size() == 1) {
            mBytes = file.subspan(ranges.front().offset, ranges.front().length);
            return;
        }
        for (const FileRange& range : ranges) {
            const auto part = file.subspan(range.offset, range.length);
            mJoined.insert(mJoined.end(), part.begin(), part.end());
        }
        mBytes = mJoined;
    }
    RangesData(const RangesData&) = delete;
    RangesData& operator=(const RangesData&) = delete;
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return mBytes; }

   private:
    std::vector<std::uint8_t> mJoined;
    std::span<const std::uint8_t> mBytes;
};

// The item's first property of a type. (A tile's size is checked against its stream: libheif takes its last ispe,
// and with two that differ shows a picture partly of memory it never wrote.)
const Box* propertyOf(const Meta& meta, const Item& item, std::uint32_t type) {
    for (const std::uint16_t index : item.properties) {
        // index is at least 1 and at most the property count, as readIprp kept only such indices.
        if (meta.properties[index - 1u].type == type) {
            return &meta.properties[index - 1u];
        }
    }
    return nullptr;
}

// Reads an hvcC box's contents: each NAL unit of its arrays (the parameter sets) goes to parameterSet in order.
// Gives the size of the length before each NAL unit of the item's data, or nullopt when the box is damaged.
template <typename ParameterSet>
std::optional<int> readHvcc(std::span<const std::uint8_t> hvcc, const ParameterSet& parameterSet) {
    Reader reader(hvcc);
    // Skips the 21 fixed bytes of the configuration record that come before the length-size byte.
    reader.take(21);
    // The low two bits plus one: 1, 2, 3 or 4 bytes; 3 is refused below.
    const int lengthSize = static_cast<int>(reader.read(1) & 3) + 1;
    const auto arrays = reader.read(1);
    for (std::uint64_t a = 0; a < arrays && !reader.failed(); ++a) {
        // Each array's header byte is skipped; every NAL of every array is handed on, whatever its
        // type.
        reader.read(1);
        const auto count = reader.read(2);
        for (std::uint64_t n = 0; n < count && !reader.failed(); ++n) {
            const auto length = reader.read(2);
            const auto nal = reader.take(static_cast<std::size_t>(length));
            // A NAL is handed on only when it lies wholly in the box; a read failure still ends
            // the loop and gives nullopt.
            if (!reader.failed()) {
                parameterSet(nal);
            }
        }
    }
    if (reader.failed() || lengthSize == 3) {
        return std::nullopt;
    }
    return lengthSize;
}

}  // namespace

std::optional<HevcGridLayout> readHevcGrid(std::span<const std::uint8_t> file, std::uint64_t maxPixels) {
    const std::optional<Meta> meta = readMeta(file);
    if (!meta) {
        return std::nullopt;
    }
    const auto primaryAt = meta->items.find(meta->primary);
    const auto tilesAt = meta->tiles.find(meta->primary);
    // The primary item must be a grid with at least one dimg reference.
    if (primaryAt == meta->items.end() || primaryAt->second.type != fourcc("grid") || tilesAt == meta->tiles.end() ||
        tilesAt->second.empty()) {
        return std::nullopt;
    }
    const Item& grid = primaryAt->second;
    HevcGridLayout layout;
    // Only the transformations taken here: one rotation (libheif refuses two). Crops, mirrors and anything unknown
    // are libheif's.
    bool turned = false;
    for (const std::uint16_t index : grid.properties) {
        const Box& property = meta->properties[index - 1u];
        if (property.type == fourcc("irot")) {
            if (property.body.empty() || turned) {
                return std::nullopt;
            }
            turned = true;
            // The low two bits are the count of quarter turns.
            layout.counterClockwiseTurns = property.body[0] & 3;
        } else if (property.type != fourcc("ispe") && property.type != fourcc("colr") &&
                   property.type != fourcc("pixi")) {
            return std::nullopt;
        }
    }

    const std::optional<std::vector<FileRange>> gridRanges = itemRanges(*meta, file, grid);
    if (!gridRanges) {
        return std::nullopt;
    }
    const RangesData gridData(file, *gridRanges);
    Reader gridReader(gridData.bytes());
    gridReader.read(1);  // version
    const auto gridFlags = gridReader.read(1);
    // Row and column counts are stored less one: a byte of 0 means one row.
    layout.rows = static_cast<int>(gridReader.read(1)) + 1;
    layout.columns = static_cast<int>(gridReader.read(1)) + 1;
    // Flag bit 0 chooses 32-bit output sizes over 16-bit ones.
    const int fieldBytes = (gridFlags & 1) != 0 ? 4 : 2;
    const auto outputWidth = gridReader.read(fieldBytes);
    const auto outputHeight = gridReader.read(fieldBytes);
    const std::vector<std::uint32_t>& tileIds = tilesAt->second;
    // The cells must match the dimg references one for one. Both sizes are at most 65535, so their
    // product cannot overflow before it is compared with maxPixels.
    if (gridReader.failed() ||
        static_cast<std::size_t>(layout.rows) * static_cast<std::size_t>(layout.columns) != tileIds.size() ||
        outputWidth == 0 || outputHeight == 0 || outputWidth > 65535 || outputHeight > 65535 ||
        outputWidth * outputHeight > maxPixels) {
        return std::nullopt;
    }
    layout.width = static_cast<int>(outputWidth);
    layout.height = static_cast<int>(outputHeight);

    // Every tile an hvc1 item of one coded size; each told once however many cells name it.
    std::map<std::uint32_t, std::size_t> tileOfId;
    std::map<const Box*, int> nalLengthSizes;  // of each hvcC box read: tiles share them
    for (const std::uint32_t id : tileIds) {
        // tileOfId maps a tile item to its place in layout.tiles; a repeated id gives its cell the
        // existing place and is not checked again. Example: ids 7, 9, 7 give tileOfCell 0, 1, 0
        // and two tiles.
        const auto [known, added] = tileOfId.emplace(id, layout.tiles.size());
        layout.tileOfCell.push_back(known->second);
        if (!added) {
            continue;
        }
        const auto at = meta->items.find(id);
        if (at == meta->items.end() || at->second.type != fourcc("hvc1")) {
            return std::nullopt;
        }
        const Item& tile = at->second;
        const Box* ispe = propertyOf(*meta, tile, fourcc("ispe"));
        const Box* hvcc = propertyOf(*meta, tile, fourcc("hvcC"));
        if (ispe == nullptr || hvcc == nullptr) {
            return std::nullopt;
        }
        for (const std::uint16_t index : tile.properties) {
            const std::uint32_t type = meta->properties[index - 1u].type;
            // A tile that is turned, mirrored or cropped by itself is refused.
            if (type == fourcc("irot") || type == fourcc("imir") || type == fourcc("clap")) {
                return std::nullopt;
            }
        }
        Reader size(ispe->body);
        size.read(4);
        // ispe holds four bytes of version and flags, then 32-bit width and height; a value too
        // large for int becomes negative and fails the test below.
        const auto width = static_cast<int>(size.read(4));
        const auto height = static_cast<int>(size.read(4));
        // Tiles sharing one hvcC box have it parsed once; a damaged box is never stored, so the
        // contains test below refuses it.
        if (!nalLengthSizes.contains(hvcc)) {
            if (const std::optional<int> lengthSize = readHvcc(hvcc->body, [](std::span<const std::uint8_t>) {})) {
                nalLengthSizes[hvcc] = *lengthSize;
            }
        }
        std::optional<std::vector<FileRange>> data = itemRanges(*meta, file, tile);
        if (size.failed() || !nalLengthSizes.contains(hvcc) || !data || width <= 0 || height <= 0 ||
            (layout.tileWidth != 0 && (width != layout.tileWidth || height != layout.tileHeight))) {
            return std::nullopt;
        }
        layout.tileWidth = width;
        layout.tileHeight = height;
        // The hvcC body is a view into file, so its place is kept as a file range for
        // decodeHevcTile.
        const FileRange configuration{static_cast<std::size_t>(hvcc->body.data() - file.data()), hvcc->body.size()};
        layout.tiles.push_back({std::move(*data), configuration, nalLengthSizes[hvcc]});
    }
    // The tiles cover the output, and every cell begins inside it.
    const auto tileWidth = static_cast<std::uint64_t>(layout.tileWidth);
    const auto tileHeight = static_cast<std::uint64_t>(layout.tileHeight);
    const auto columns = static_cast<std::uint64_t>(layout.columns);
    const auto rows = static_cast<std::uint64_t>(layout.rows);
    // Example: an output 1000 wide in 512-wide tiles needs 2 columns: 1024 covers 1000, and the
    // second begins at 512, inside; a third would begin at 1024, outside. One tile's pixels must
    // also be within maxPixels.
    if (tileWidth * columns < outputWidth || tileHeight * rows < outputHeight ||
        tileWidth * (columns - 1) >= outputWidth || tileHeight * (rows - 1) >= outputHeight ||
        tileWidth * tileHeight > maxPixels) {
        return std::nullopt;
    }
    return layout;
}

void DecodedHevcTile::DecoderFree::operator()(void* decoder) const {
    // Frees the libde265 decoder held by DecodedHevcTile.
    de265_free_decoder(decoder);
}

std::optional<DecodedHevcTile> decodeHevcTile(const HevcGridLayout& layout,
                                              std::span<const std::uint8_t> file,
                                              std::size_t tile) {
    if (tile >= layout.tiles.size()) {
        return std::nullopt;
    }
    // The layout is the file's own, checked when it was read; a layout or file from elsewhere is checked again.
    const HevcTileSource& source = layout.tiles[tile];
    std::size_t dataLength = 0;
    for (const FileRange& range : source.data) {
        // Each range must lie in the file and their sum never pass its size, which bounds the
        // joined copy RangesData makes.
        if (!inFile(file, range) || range.length > file.size() - dataLength) {
            return std::nullopt;
        }
        dataLength += range.length;
    }
    if (source.data.empty() || !inFile(file, source.configuration)) {
        return std::nullopt;
    }
    DecodedHevcTile decoded;
    // The decoder is owned by decoded from here, so every early return frees it.
    decoded.mDecoder.reset(de265_new_decoder());
    de265_decoder_context* decoder = decoded.mDecoder.get();
    if (decoder == nullptr) {
        return std::nullopt;
    }
    // The parameter sets are pushed first, as NAL units, before any of the tile's data.
    const std::optional<int> lengthSize =
        readHvcc(file.subspan(source.configuration.offset, source.configuration.length),
                 [decoder](std::span<const std::uint8_t> nal) {
                     de265_push_NAL(decoder, nal.data(), static_cast<int>(nal.size()), 0, nullptr);
                 });
    // Also nullopt when the box is damaged, and when it gives another length size than the layout
    // recorded.
    if (lengthSize != source.nalLengthSize) {
        return std::nullopt;
    }
    const RangesData data(file, source.data);
    Reader nals(data.bytes());
    while (nals.left() > 0) {
        // Each NAL is its length, lengthSize bytes big-endian, then that many bytes.
        const auto length = nals.read(*lengthSize);
        const auto nal = nals.take(static_cast<std::size_t>(length));
        if (nals.failed()) {
            return std::nullopt;
        }
        de265_push_NAL(decoder, nal.data(), static_cast<int>(nal.size()), 0, nullptr);
    }
    // Marks the end of input, so the decoder can put out its last picture.
    de265_flush_data(decoder);
    // Decoded until the tile's one picture is out; a stream that neither gives it nor ends is refused.
    int more = 1;
    // Runs until a picture is ready or the decoder has no more to do, leaving the loop on any
    // error, on waiting for input after the flush, or past a million steps.
    for (int step = 0; more != 0 && de265_peek_next_picture(decoder) == nullptr; ++step) {
        const de265_error error = de265_decode(decoder, &more);
        if ((!de265_isOK(error) && error != DE265_ERROR_WAITING_FOR_INPUT_DATA) ||
            error == DE265_ERROR_WAITING_FOR_INPUT_DATA || step > 1000000) {
            break;
        }
    }
    const de265_image* image = de265_get_next_picture(decoder);
    // The picture must have the tile's coded size, be 4:2:0 and full range; anything else is
    // refused rather than converted.
    if (image == nullptr || de265_get_image_width(image, 0) != layout.tileWidth ||
        de265_get_image_height(image, 0) != layout.tileHeight || de265_get_chroma_format(image) != de265_chroma_420 ||
        de265_get_image_full_range_flag(image) == 0) {
        return std::nullopt;
    }
    for (int c = 0; c < 3; ++c) {
        int stride = 0;
        // The planes belong to the decoder's picture, which is why decoded keeps the decoder alive
        // with them.
        decoded.mPlane[c] = de265_get_image_plane(image, c, &stride);
        decoded.mStride[c] = stride;
        decoded.mWidth[c] = de265_get_image_width(image, c);
        decoded.mHeight[c] = de265_get_image_height(image, c);
        if (de265_get_bits_per_pixel(image, c) != 8 || decoded.mPlane[c] == nullptr) {
            return std::nullopt;
        }
    }
    // Kept so decodeHevcGrid can require one matrix for all tiles.
    decoded.mMatrixCoefficients = de265_get_image_matrix_coefficients(image);
    return decoded;
}

std::optional<HevcGrid> decodeHevcGrid(std::span<const std::uint8_t> file,
                                       std::uint64_t maxPixels,
                                       unsigned tileThreads) {
    const std::optional<HevcGridLayout> layout = readHevcGrid(file, maxPixels);
    if (!layout) {
        return std::nullopt;
    }
    HevcGrid result;
    result.counterClockwiseTurns = layout->counterClockwiseTurns;
    HeifPlanes& planes = result.planes;
    planes.width = layout->width;
    planes.height = layout->height;
    // 4:2:0, as every tile must be.
    planes.chromaShiftX = 1;
    planes.chromaShiftY = 1;
    // Bytes of the luma plane, one per sample.
    const auto lumaBytes = static_cast<std::size_t>(planes.width) * static_cast<std::size_t>(planes.height);
    // Each chroma plane is half in each direction, rounded up: a 1001 x 7 picture has 501 x 4
    // chroma.
    const auto chromaBytes =
        static_cast<std::size_t>((planes.width + 1) >> 1) * static_cast<std::size_t>((planes.height + 1) >> 1);
    // Not zeroed: the tiles cover every sample.
    result.samples = std::make_unique_for_overwrite<std::uint8_t[]>(lumaBytes + 2 * chromaBytes);
    // The three planes lie one after another in the one buffer, luma first.
    planes.plane[0] = result.samples.get();
    planes.plane[1] = result.samples.get() + lumaBytes;
    planes.plane[2] = result.samples.get() + lumaBytes + chromaBytes;
    planes.stride[0] = planes.width;
    planes.stride[1] = planes.stride[2] = (planes.width + 1) >> 1;

    // The inverse of tileOfCell: for each distinct tile, the cells it fills.
    std::vector<std::vector<std::size_t>> cellsOfTile(layout->tiles.size());
    for (std::size_t cell = 0; cell < layout->tileOfCell.size(); ++cell) {
        cellsOfTile[layout->tileOfCell[cell]].push_back(cell);
    }
    // The first tile decoded tells the matrix; every other tile must agree.
    std::atomic<bool> usable{true};
    std::atomic<int> matrixCode{-1};
    // Runs on several threads; each tile writes only its own cells, which do not overlap, so the
    // copies take no lock and only the failure flag and matrix code are shared.
    const auto decodeTile = [&](std::size_t tile) {
        // Once any tile has failed, tiles not yet begun are skipped.
        if (!usable.load()) {
            return;
        }
        const std::optional<DecodedHevcTile> decoded = decodeHevcTile(*layout, file, tile);
        if (!decoded) {
            usable = false;
            return;
        }
        int expectedMatrix = -1;
        // The first tile to get here replaces -1 with its code; each tile then compares with
        // whatever code is stored. Example: tiles giving codes 1, 1, 6 leave usable false.
        matrixCode.compare_exchange_strong(expectedMatrix, decoded->matrixCoefficients());
        if (matrixCode.load() != decoded->matrixCoefficients()) {
            usable = false;
            return;
        }
        // Decoded once, copied into every cell that names it.
        for (const std::size_t cell : cellsOfTile[tile]) {
            // Cells run row by row: cell 5 of a 3-column grid is column 2, row 1.
            const int left = static_cast<int>(cell % static_cast<std::size_t>(layout->columns)) * layout->tileWidth;
            const int top = static_cast<int>(cell / static_cast<std::size_t>(layout->columns)) * layout->tileHeight;
            for (int c = 0; c < 3; ++c) {
                const int shift = c == 0 ? 0 : 1;
                const int planeWidth = (planes.width + shift) >> shift;
                const int planeHeight = (planes.height + shift) >> shift;
                const int x0 = left >> shift;
                const int y0 = top >> shift;
                // Clipped to the plane, since the last column and row of tiles reach past the
                // output. Example: output 1000 wide in 512-wide tiles: the chroma plane is 500
                // wide, the second tile starts at 256 and copies min(256, 244) = 244.
                const int copyWidth = std::min((layout->tileWidth + shift) >> shift, planeWidth - x0);
                const int copyHeight = std::min((layout->tileHeight + shift) >> shift, planeHeight - y0);
                if (copyWidth <= 0 || copyHeight <= 0 || decoded->width(c) < copyWidth ||
                    decoded->height(c) < copyHeight) {
                    usable = false;
                    return;
                }
                // The buffer is result.samples, which this function owns and may write.
                auto* out = const_cast<std::uint8_t*>(planes.plane[c]);
                for (int y = 0; y < copyHeight; ++y) {
                    std::memcpy(out + static_cast<std::ptrdiff_t>(y0 + y) * planes.stride[c] + x0,
                                decoded->plane(c) + static_cast<std::ptrdiff_t>(y) * decoded->stride(c),
                                static_cast<std::size_t>(copyWidth));
                }
            }
        }
    };
    // Calls decodeTile for each distinct tile index; a tile named by several cells is decoded
    // once.
    forEachItemOnAllCores(layout->tiles.size(), decodeTile, tileThreads);
    if (!usable.load()) {
        return std::nullopt;
    }
    // Full range is passed as true because decodeHevcTile refused every other picture.
    planes.matrix = ycbcrMatrixFor(matrixCode.load(), true);
    return result;
}

}  // namespace tessaly::imaging
