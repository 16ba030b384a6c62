#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "compose/composition_canvas.h"
#include "compose/messages.h"
#include "imaging/photo_history.h"

namespace tessaly::document {

// The file name ending and MIME type of a saved composition.
inline constexpr char kDocumentExtension[] = ".tessaly";
inline constexpr char kDocumentMimeType[] = "application/x-tessaly-composition";
// The format this program writes; a document of a higher version is refused rather than half read.
inline constexpr int kFormatVersion = 1;

// A document that cannot be used: damaged, truncated, of a newer format or with values no composition has.
// what() is the Korean text to show; nothing has been changed when it is thrown.
class DocumentError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

// A filled slot as a document keeps it: the photo's path (the file system's bytes), the file's stamp when it was
// placed and the edits made to it since.
struct SlotRecord {
    std::string path;
    imaging::PhotoHistory history;

    friend bool operator==(const SlotRecord&, const SlotRecord&) = default;
};

// A slot as a history step keeps it: its index and what it held (nothing: empty).
struct SlotState {
    int index = 0;
    std::optional<SlotRecord> record;

    friend bool operator==(const SlotState&, const SlotState&) = default;
};

// One change of the composition as its history keeps it, parameters and no pixels: the slots the change touched as
// they were before it and after it (every slot of each layout when it chose another layout), and the selection
// around it. Undone, the slots are made again from their files, as reopening a document makes them.
struct HistoryStep {
    int layoutBefore = 0;  // the "N장 분할" layouts; the same when the layout stayed
    int layoutAfter = 0;
    std::vector<SlotState> before;
    std::vector<SlotState> after;
    std::optional<int> selectedBefore;
    std::optional<int> selectedAfter;

    friend bool operator==(const HistoryStep&, const HistoryStep&) = default;
};

// A composition without pixels, with the history of how it came to be.
struct CompositionDocument {
    int layoutPhotoCount = 0;                            // the "N장 분할" layout, 2..8
    std::vector<std::optional<SlotRecord>> slotRecords;  // in layout order, one per slot; empty slots are nullopt
    std::optional<int> selectedSlot;
    std::vector<HistoryStep> undoSteps;  // the oldest first: the last is undone first
    std::vector<HistoryStep> redoSteps;  // the last undone last: the last is redone first

    friend bool operator==(const CompositionDocument&, const CompositionDocument&) = default;
};

// The document of a canvas; nullopt when the canvas has no layout of the catalogue.
[[nodiscard]] std::optional<CompositionDocument> documentOf(const compose::CompositionCanvas& canvas);

// The JSON text of a document (UTF-8, one object, a trailing newline). A path that is not UTF-8 is kept as
// {"bytes": hex} of its bytes (files/json_text.h), so every file name comes back exactly.
[[nodiscard]] std::string writeDocument(const CompositionDocument& document);

// Reads a JSON text written by writeDocument (or by hand, or by an earlier version, which kept a path that is not
// UTF-8 as base64 under "pathBase64"). Throws DocumentError for anything else: not JSON,
// truncated, too large or deep, a newer format version, a layout or slot that does not exist, a crop or edit
// that no trimming makes.
[[nodiscard]] CompositionDocument readDocument(std::string_view text);

// The most a document may hold: bigger texts, longer edit lists and histories are refused as hostile.
inline constexpr std::size_t kMaxDocumentBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxEditsPerSlot = 4096;
inline constexpr std::size_t kMaxFacesPerSlot = 256;
inline constexpr std::size_t kMaxHistorySteps = 1000;

}  // namespace tessaly::document
