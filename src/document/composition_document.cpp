/*
 * Turns a composition into the JSON document text and back. writeDocument builds it with
 * ordered_json so the keys keep their order, and readDocument checks every field against the
 * format, sending each problem through damaged() as one DocumentError. Size, nesting, history,
 * edit and face counts are bounded before or while parsing, so a hostile file cannot make reading
 * costly. documentOf captures a canvas's current state by matching its slot bounds against the
 * layout catalogue.
 */
#include "document/composition_document.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "compose/layout_catalogue.h"
#include "files/json_text.h"

namespace tessaly::document {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr char kFormatName[] = "tessaly-composition";
// Deeper than any document this program writes (root, history, its steps, a step, its slots, a slot's state, the slot,
// edits, crop edit, its edges: 10).
constexpr int kMaxNesting = 12;
// Larger than any photo the decoder accepts on either side.
constexpr std::int64_t kMaxCoordinate = 1 << 20;

// Both reading and writing go through this table, so each kind keeps its name across a save; Crop
// is absent because it is written as an object.
constexpr std::array<std::pair<imaging::PhotoEditKind, std::string_view>, 7> kEditNames{{
    {imaging::PhotoEditKind::TurnClockwise, "cw"},
    {imaging::PhotoEditKind::TurnCounterClockwise, "ccw"},
    {imaging::PhotoEditKind::MirrorHorizontal, "hflip"},
    {imaging::PhotoEditKind::MirrorVertical, "vflip"},
    {imaging::PhotoEditKind::Brighter, "brighter"},
    {imaging::PhotoEditKind::Darker, "darker"},
    {imaging::PhotoEditKind::Revert, "revert"},
}};

// Every reading check ends here with the same message, so a caller never learns which check
// failed.
[[noreturn]] void damaged() {
    throw DocumentError(compose::kDocumentDamagedMessage);
}

// Earlier documents kept a path that is not UTF-8 as base64 under "pathBase64" instead of as a JSON text; such
// documents are still read.
constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string fromBase64(std::string_view text) {
    // Four characters give three bytes, so a length that is not a multiple of 4 cannot be valid; 8
    // characters give at most 6 bytes.
    if (text.size() % 4 != 0) {
        damaged();
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t group = 0;
        int padding = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            std::uint32_t value = 0;
            // "=" is accepted only as the third or fourth character of the last group; any
            // character after it, or "=" anywhere else, is damaged.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++padding;
            } else if (padding > 0) {
                damaged();
            } else if (const char* at = std::char_traits<char>::find(kBase64, 64, c); at != nullptr) {
                value = static_cast<std::uint32_t>(at - kBase64);
            } else {
                damaged();
            }
            // Four 6-bit values make a 24-bit group, with padding counting as 0; one "=" keeps two
            // bytes and two keep one.
            group = (group << 6) | value;
        }
        out += static_cast<char>((group >> 16) & 0xFF);
        if (padding < 2) {
            out += static_cast<char>((group >> 8) & 0xFF);
        }
        if (padding < 1) {
            out += static_cast<char>(group & 0xFF);
        }
    }
    return out;
}

std::string hashText(std::uint64_t hash) {
    std::array<char, 16> digits{};
    for (int i = 15; i >= 0; --i) {
        // Writes the most significant digit first, in lowercase and zero-padded: the hash 0x1f
        // becomes "000000000000001f".
        digits[static_cast<std::size_t>(i)] = "0123456789abcdef"[hash & 0xF];
        hash >>= 4;
    }
    return std::string(digits.data(), digits.size());
}

std::uint64_t parseHash(const std::string& text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    // Exactly 16 digits, all consumed; 16 hexadecimal digits cannot overflow 64 bits, and
    // from_chars also accepts uppercase digits.
    if (text.size() != 16 || error != std::errc() || end != text.data() + text.size()) {
        damaged();
    }
    return value;
}

// Nesting of arrays and objects outside strings, checked before parsing so a hostile text cannot make the parser
// or the value's destruction go deep.
bool nestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash skips the next character, so an escaped quote does not end the string;
            // brackets inside strings are not counted.
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return false;
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

const json& member(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) {
        damaged();
    }
    return *it;
}

std::int64_t integerIn(const json& value, std::int64_t low, std::int64_t high) {
    if (!value.is_number_integer()) {
        damaged();
    }
    // An unsigned value above the int64_t maximum is rejected first, since reading it as int64_t
    // would wrap it to a negative number.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            damaged();
        }
    }
    const auto v = value.get<std::int64_t>();
    if (v < low || v > high) {
        damaged();
    }
    return v;
}

const std::string& stringOf(const json& value) {
    if (!value.is_string()) {
        damaged();
    }
    return value.get_ref<const std::string&>();
}

std::string pathOf(const json& value) {
    try {
        return files::bytesOfJsonText(value);
    } catch (const std::invalid_argument&) {
        damaged();
    }
}

imaging::Rect readBox(const json& edges) {
    if (!edges.is_array() || edges.size() != 4) {
        damaged();
    }
    // The edges are left, top, right and bottom, the order editJson and slotJson write; each lies
    // in 0 to kMaxCoordinate.
    const imaging::Rect box{static_cast<std::int32_t>(integerIn(edges[0], 0, kMaxCoordinate)),
                            static_cast<std::int32_t>(integerIn(edges[1], 0, kMaxCoordinate)),
                            static_cast<std::int32_t>(integerIn(edges[2], 0, kMaxCoordinate)),
                            static_cast<std::int32_t>(integerIn(edges[3], 0, kMaxCoordinate))};
    // A box that Rect reports as empty is damaged, both for crops and for faces.
    if (box.isEmpty()) {
        damaged();
    }
    return box;
}

imaging::PhotoEdit readEdit(const json& value) {
    if (value.is_string()) {
        const std::string& name = value.get_ref<const std::string&>();
        for (const auto& [kind, text] : kEditNames) {
            if (name == text) {
                return {kind, {}};
            }
        }
        damaged();
    }
    // Otherwise the edit must be an object with one member, which member() then requires to be
    // "crop".
    if (!value.is_object() || value.size() != 1) {
        damaged();
    }
    return {imaging::PhotoEditKind::Crop, readBox(member(value, "crop"))};
}

SlotRecord readSlot(const json& value) {
    if (!value.is_object()) {
        damaged();
    }
    SlotRecord slot;
    const auto text = value.find("path");
    const auto base64 = value.find("pathBase64");
    // Exactly one of "path" and "pathBase64" must be present: both missing or both present is
    // damaged.
    if ((text == value.end()) == (base64 == value.end())) {
        damaged();
    }
    slot.path = text != value.end() ? pathOf(*text) : fromBase64(stringOf(*base64));
    // An empty path or one holding a NUL byte cannot name a file.
    if (slot.path.empty() || slot.path.find('\0') != std::string::npos) {
        damaged();
    }
    slot.history.source.size =
        static_cast<std::uint64_t>(integerIn(member(value, "size"), 0, std::numeric_limits<std::int64_t>::max()));
    slot.history.source.modifiedNs = integerIn(
        member(value, "modified"), std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    slot.history.source.hash = parseHash(stringOf(member(value, "xxh3")));
    const json& edits = member(value, "edits");
    if (!edits.is_array() || edits.size() > kMaxEditsPerSlot) {
        damaged();
    }
    slot.history.edits.reserve(edits.size());
    for (const json& edit : edits) {
        slot.history.edits.push_back(readEdit(edit));
    }
    // Documents written before faces were looked for have none.
    if (const auto faces = value.find("faces"); faces != value.end()) {
        if (!faces->is_array() || faces->size() > kMaxFacesPerSlot) {
            damaged();
        }
        for (const json& face : *faces) {
            slot.history.faces.push_back(readBox(face));
        }
    }
    return slot;
}

// A layout's slot count; damaged for a layout no button has.
std::size_t slotCountOf(int layoutPhotoCount) {
    // The photo count is already limited to 2..kMaxSlots by its callers; a count in that range
    // that has no catalogue layout is still damaged here.
    const compose::Layout* layout = compose::layoutForPhotoCount(layoutPhotoCount);
    if (layout == nullptr) {
        damaged();
    }
    return layout->slotRects.size();
}

std::optional<int> selectionIn(const json& value, std::size_t slotCount) {
    if (value.is_null()) {
        return std::nullopt;
    }
    // With 4 slots a selection must be 0 to 3; null means no slot is selected.
    return static_cast<int>(integerIn(value, 0, static_cast<std::int64_t>(slotCount) - 1));
}

// [index, slot or null] pairs of slots of a layout, each slot once, in rising order.
std::vector<SlotState> readSlotStates(const json& value, std::size_t slotCount) {
    if (!value.is_array() || value.size() > slotCount) {
        damaged();
    }
    std::vector<SlotState> states;
    for (const json& pair : value) {
        if (!pair.is_array() || pair.size() != 2) {
            damaged();
        }
        SlotState state;
        state.index = static_cast<int>(integerIn(pair[0], 0, static_cast<std::int64_t>(slotCount) - 1));
        // Indices must rise strictly: [[0, …], [2, null]] is accepted, while a repeated or falling
        // index such as [[1, …], [1, …]] is damaged.
        if (!states.empty() && state.index <= states.back().index) {
            damaged();
        }
        if (!pair[1].is_null()) {
            state.record = readSlot(pair[1]);
        }
        states.push_back(std::move(state));
    }
    return states;
}

HistoryStep readStep(const json& value) {
    if (!value.is_object()) {
        damaged();
    }
    const json& layouts = member(value, "layout");
    const json& selected = member(value, "selected");
    if (!layouts.is_array() || layouts.size() != 2 || !selected.is_array() || selected.size() != 2) {
        damaged();
    }
    HistoryStep step;
    step.layoutBefore = static_cast<int>(integerIn(layouts[0], 2, compose::kMaxSlots));
    step.layoutAfter = static_cast<int>(integerIn(layouts[1], 2, compose::kMaxSlots));
    const std::size_t slotsBefore = slotCountOf(step.layoutBefore);
    const std::size_t slotsAfter = slotCountOf(step.layoutAfter);
    step.before = readSlotStates(member(value, "before"), slotsBefore);
    step.after = readSlotStates(member(value, "after"), slotsAfter);
    // A step that chose another layout holds every slot of both.
    if (step.layoutBefore != step.layoutAfter &&
        (step.before.size() != slotsBefore || step.after.size() != slotsAfter)) {
        damaged();
    }
    step.selectedBefore = selectionIn(selected[0], slotsBefore);
    step.selectedAfter = selectionIn(selected[1], slotsAfter);
    return step;
}

std::vector<HistoryStep> readSteps(const json& value) {
    // The count is checked before any step is read or memory reserved.
    if (!value.is_array() || value.size() > kMaxHistorySteps) {
        damaged();
    }
    std::vector<HistoryStep> steps;
    steps.reserve(value.size());
    for (const json& step : value) {
        steps.push_back(readStep(step));
    }
    return steps;
}

ordered_json editJson(const imaging::PhotoEdit& edit) {
    if (edit.kind == imaging::PhotoEditKind::Crop) {
        ordered_json crop = ordered_json::object();
        // Saved as {"crop": [left, top, right, bottom]}, the shape readEdit expects.
        crop["crop"] = {edit.crop.left, edit.crop.top, edit.crop.right, edit.crop.bottom};
        return crop;
    }
    for (const auto& [kind, text] : kEditNames) {
        if (kind == edit.kind) {
            return std::string(text);
        }
    }
    return nullptr;
}

}  // namespace

std::optional<CompositionDocument> documentOf(const compose::CompositionCanvas& canvas) {
    if (!canvas.hasLayout()) {
        return std::nullopt;
    }
    const std::vector<compose::PhotoSlot>& slots = canvas.slotList();
    // The first catalogue layout whose slot rectangles equal the canvas's slot bounds, in the same
    // order, gives the layout; a canvas matching none gives nullopt.
    for (const compose::Layout& layout : compose::layoutCatalogue()) {
        const std::span<const imaging::Rect> rects = layout.slotRects;
        bool same = rects.size() == slots.size();
        for (std::size_t i = 0; same && i < rects.size(); ++i) {
            same = rects[i] == slots[i].bounds();
        }
        if (!same) {
            continue;
        }
        // Only layout, selection and slots are filled here; the undo and redo steps stay empty.
        CompositionDocument document;
        document.layoutPhotoCount = layout.photoCount;
        document.selectedSlot = canvas.selectedSlot();
        for (const compose::PhotoSlot& slot : slots) {
            if (slot.hasPhoto()) {
                document.slotRecords.emplace_back(SlotRecord{slot.fileName, slot.history});
            } else {
                document.slotRecords.emplace_back(std::nullopt);
            }
        }
        return document;
    }
    return std::nullopt;
}

namespace {

ordered_json slotJson(const std::optional<SlotRecord>& slot) {
    if (!slot) {
        return nullptr;
    }
    ordered_json entry = ordered_json::object();
    // Always written as a JSON text through jsonText; "pathBase64" is only read, never written.
    entry["path"] = files::jsonText(slot->path);
    entry["size"] = slot->history.source.size;
    entry["modified"] = slot->history.source.modifiedNs;
    entry["xxh3"] = hashText(slot->history.source.hash);
    ordered_json edits = ordered_json::array();
    for (const imaging::PhotoEdit& edit : slot->history.edits) {
        edits.push_back(editJson(edit));
    }
    entry["edits"] = std::move(edits);
    if (!slot->history.faces.empty()) {
        ordered_json faces = ordered_json::array();
        for (const imaging::Rect& face : slot->history.faces) {
            faces.push_back({face.left, face.top, face.right, face.bottom});
        }
        entry["faces"] = std::move(faces);
    }
    return entry;
}

ordered_json selectionJson(const std::optional<int>& selected) {
    return selected ? ordered_json(*selected) : ordered_json(nullptr);
}

ordered_json stepJson(const HistoryStep& step) {
    const auto states = [](const std::vector<SlotState>& slots) {
        ordered_json list = ordered_json::array();
        for (const SlotState& state : slots) {
            list.push_back(ordered_json::array({state.index, slotJson(state.record)}));
        }
        return list;
    };
    ordered_json entry = ordered_json::object();
    entry["layout"] = ordered_json::array({step.layoutBefore, step.layoutAfter});
    entry["selected"] = ordered_json::array({selectionJson(step.selectedBefore), selectionJson(step.selectedAfter)});
    entry["before"] = states(step.before);
    entry["after"] = states(step.after);
    return entry;
}

}  // namespace

std::string writeDocument(const CompositionDocument& document) {
    ordered_json root = ordered_json::object();
    root["format"] = kFormatName;
    root["version"] = kFormatVersion;
    root["layout"] = document.layoutPhotoCount;
    root["selected"] = selectionJson(document.selectedSlot);
    ordered_json slots = ordered_json::array();
    for (const std::optional<SlotRecord>& slot : document.slotRecords) {
        slots.push_back(slotJson(slot));
    }
    root["slots"] = std::move(slots);
    // "history" is left out when both lists are empty, and readDocument then leaves them empty
    // too.
    if (!document.undoSteps.empty() || !document.redoSteps.empty()) {
        ordered_json undo = ordered_json::array();
        for (const HistoryStep& step : document.undoSteps) {
            undo.push_back(stepJson(step));
        }
        ordered_json redo = ordered_json::array();
        for (const HistoryStep& step : document.redoSteps) {
            redo.push_back(stepJson(step));
        }
        root["history"] = {{"undo", std::move(undo)}, {"redo", std::move(redo)}};
    }
    // The document ends with a newline.
    return root.dump() + "\n";
}

CompositionDocument readDocument(std::string_view text) {
    // Size and nesting are checked before parsing, so an oversized or deeply nested text never
    // reaches the parser.
    if (text.size() > kMaxDocumentBytes || !nestingWithin(text, kMaxNesting)) {
        damaged();
    }
    // Parsed without exceptions: invalid JSON comes back discarded rather than throwing.
    const json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        damaged();
    }
    if (stringOf(member(root, "format")) != kFormatName) {
        damaged();
    }
    // A later version may change anything but where its number stands: it is checked before the rest.
    const json& version = member(root, "version");
    // A negative, fractional or zero version is damaged; only a positive whole number is accepted.
    if (!version.is_number_unsigned() || version.get<std::uint64_t>() < 1) {
        damaged();
    }
    if (version.get<std::uint64_t>() > static_cast<std::uint64_t>(kFormatVersion)) {
        // A newer version gets its own message, as its content may follow rules this reader does
        // not know.
        throw DocumentError(compose::kDocumentNewerMessage);
    }

    CompositionDocument document;
    document.layoutPhotoCount = static_cast<int>(integerIn(member(root, "layout"), 2, compose::kMaxSlots));
    const compose::Layout* layout = compose::layoutForPhotoCount(document.layoutPhotoCount);
    if (layout == nullptr) {
        damaged();
    }
    const std::size_t slotCount = layout->slotRects.size();
    const json& selected = member(root, "selected");
    if (!selected.is_null()) {
        document.selectedSlot = static_cast<int>(integerIn(selected, 0, static_cast<std::int64_t>(slotCount) - 1));
    }
    const json& slots = member(root, "slots");
    // The slot list must have exactly the layout's slot count, with null for an empty slot.
    if (!slots.is_array() || slots.size() != slotCount) {
        damaged();
    }
    for (const json& slot : slots) {
        if (slot.is_null()) {
            document.slotRecords.emplace_back(std::nullopt);
        } else {
            document.slotRecords.emplace_back(readSlot(slot));
        }
    }
    // Documents written before histories were kept have none.
    if (const auto history = root.find("history"); history != root.end()) {
        if (!history->is_object()) {
            damaged();
        }
        document.undoSteps = readSteps(member(*history, "undo"));
        document.redoSteps = readSteps(member(*history, "redo"));
    }
    return document;
}

}  // namespace tessaly::document
