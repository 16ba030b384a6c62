#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "compose/photo_placement.h"
#include "composition/composition.h"

namespace tessaly::cli {

// What composing needs: the layout of the "N장 분할" button, the photos in placing order and the edits.
struct ComposeInputs {
    int layoutPhotoCount = 0;
    std::vector<std::string> photos;
    std::vector<std::string> edits;  // "--edit K=OP" values, applied after placing
    std::string fromDocument;        // "--from FILE.tessaly": the composition comes from the document instead
    int undoSteps = 0;               // "--undo N": that many steps of its history undone, last of all
    // "--crop centre|faces": how placed photos are first framed; faces unless told.
    compose::FirstFraming framing = compose::FirstFraming::KeepFaces;
};

// Takes the composing option at args[i] (--layout N, --edit K=OP, --from FILE, --undo N or --crop HOW) into inputs and
// moves i onto its value. Returns false when args[i] is no such option. Throws CommandError (bad input) for a missing
// or bad value.
bool takeComposeOption(std::span<const std::string> args, std::size_t& i, ComposeInputs& inputs);

// The outcome of composing: the composition, or why there is none (exit code and message).
struct ComposeResult {
    std::unique_ptr<composition::Composition> composition;
    int exitCode = 0;
    std::string message;

    [[nodiscard]] bool ok() const { return composition != nullptr; }
};

// Chooses the layout and places the photos in the slots in order, as a drop of them onto the canvas does, or opens
// the document of --from; then applies the edits, as the trimming dialog would, and undoes --undo steps of the
// history (the document's, then the edits'). More photos than slots, an unreadable
// or undecodable photo, one under a slot's minimum size (the first such photo is named), a document that cannot be
// read or whose photos have moved, changed or vanished is bad input.
[[nodiscard]] ComposeResult composeCanvas(const ComposeInputs& inputs);

// {"layout":N,"title":"...","slots":[{"rect":[l,t,r,b],"photo":"path" or null,"size":[w,h],"crop":[l,t,r,b],
// "faces":[[l,t,r,b],...],"facesCut":n},...]} (the faces in the edited photo, as the crop is)
// in slot order, then "undo" and "redo": the steps of history there are to undo and to redo; on one line. A path
// that is not UTF-8 is {"bytes":"<hex>"}, as in every JSON of ours.
[[nodiscard]] std::string compositionJson(const composition::Composition& composition);

// tessaly-cli compose (--layout N PHOTO... | --from FILE.tessaly) [--out FILE] [--save FILE.tessaly] [--json]
// [--edit K=OP ...] [--undo N]
int runCompose(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tessaly::cli
