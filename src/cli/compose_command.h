#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"

namespace tessaly::cli {

// What composing needs: the layout of the "N장 분할" button, the photos in placing order and the edits.
struct ComposeInputs {
    int layoutPhotoCount = 0;
    std::vector<std::string> photos;
    std::vector<std::string> edits;  // "--edit K=OP" values, applied after placing
    std::string fromDocument;        // "--from FILE.tessaly": the composition comes from the document instead
};

// Takes the composing option at args[i] (--layout N, --edit K=OP or --from FILE) into inputs and moves i onto its
// value. Returns false when args[i] is no such option. Throws CommandError (bad input) for a missing or bad value.
bool takeComposeOption(std::span<const std::string> args, std::size_t& i, ComposeInputs& inputs);

// The outcome of composing: the canvas, or why there is none (exit code and message).
struct ComposeResult {
    std::optional<compose::CompositionCanvas> canvas;
    const compose::Layout* layout = nullptr;
    int exitCode = 0;
    std::string message;

    [[nodiscard]] bool ok() const { return canvas.has_value(); }
};

// Lays out the canvas and places the photos one after another, as choosing thumbnails in turn does (the
// selection moves on), or reopens the document of --from, then applies the edits. More photos than slots, an
// unreadable or undecodable photo, one under a slot's minimum size, a document that cannot be read or whose photos
// have moved, changed or vanished is bad input.
[[nodiscard]] ComposeResult composeCanvas(const ComposeInputs& inputs);

// {"layout": N, "title": "...", "slots": [{"rect": [l,t,r,b], "photo": "path" or null, "size": [w,h],
// "crop": [l,t,r,b]}, ...]} in slot order, on one line.
[[nodiscard]] std::string compositionJson(const compose::CompositionCanvas& canvas, const compose::Layout& layout);

// tessaly-cli compose (--layout N PHOTO... | --from FILE.tessaly) [--out FILE] [--save FILE.tessaly] [--json]
// [--edit K=OP ...]
int runCompose(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tessaly::cli
