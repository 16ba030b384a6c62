/*
 * Runs the compose subcommand. Arguments become ComposeInputs, and composeCanvas builds a
 * Composition either from a saved document or by placing photos into a layout. It then applies the
 * slot edits and the undo steps. composeCanvas turns every failure into a ComposeResult that
 * carries an exit code and a message. runCompose then writes a PNG or JPEG print, a document, or
 * both, and with --json prints a one-line summary. takeComposeOption covers only the composing
 * options, while runCompose handles --out, --save, --json and the photo arguments itself.
 */
#include "compose_command.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/command_error.h"
#include "cli/slot_edits.h"
#include "compose/photo_placement.h"
#include "compose/slot_faces.h"
#include "document/composition_document.h"
#include "document/composition_restore.h"
#include "files/durable_write.h"
#include "files/file_bytes.h"
#include "files/json_text.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/png_codec.h"

namespace tessaly::cli {

namespace {

// i points at the option. On success i is moved onto its value, so the caller's ++i steps past the
// value. A trailing option with no value throws an error that names the option.
const std::string& valueAfter(std::span<const std::string> args, std::size_t& i) {
    if (i + 1 >= args.size()) {
        throw CommandError(kExitBadInput, args[i] + " needs a value");
    }
    return args[++i];
}

// The extension is lowercased, so ".JPG" matches ".jpg". Each char goes through unsigned char, so
// bytes above 127 are passed to tolower as valid values. An empty path gives an empty extension.
std::string lowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    return extension;
}

// The order is left, top, right, bottom, the same as the "rect", "crop" and "faces" arrays in the
// JSON.
nlohmann::ordered_json rectJson(const imaging::Rect& r) {
    return nlohmann::ordered_json::array({r.left, r.top, r.right, r.bottom});
}

// A file name as every JSON of ours carries one: a string when it is UTF-8, else {"bytes": hex}.
nlohmann::ordered_json nameJson(const std::string& name) {
    // jsonText returns plain JSON. Its string, or its "bytes" hex, is copied into an ordered_json
    // so it fits the ordered document.
    const nlohmann::json text = files::jsonText(name);
    return text.is_string() ? nlohmann::ordered_json(text.get<std::string>())
                            : nlohmann::ordered_json{{"bytes", text["bytes"].get<std::string>()}};
}

}  // namespace

bool takeComposeOption(std::span<const std::string> args, std::size_t& i, ComposeInputs& inputs) {
    const std::string& option = args[i];
    if (option == "--layout") {
        const std::string& value = valueAfter(args, i);
        int n = 0;
        // from_chars has to consume the whole value, so "" and "3x" are refused.
        // layoutForPhotoCount returning null refuses any count that has no layout.
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        if (error != std::errc() || end != value.data() + value.size() || compose::layoutForPhotoCount(n) == nullptr) {
            throw CommandError(kExitBadInput, "--layout must be a number of photos from 2 to 8, not \"" + value + "\"");
        }
        inputs.layoutPhotoCount = n;
        return true;
    }
    if (option == "--edit") {
        inputs.edits.push_back(valueAfter(args, i));
        return true;
    }
    if (option == "--undo") {
        const std::string& value = valueAfter(args, i);
        int n = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), n);
        // Example: "-1" is refused by n < 0, and any count above kMaxHistorySteps is refused by
        // the bound.
        if (error != std::errc() || end != value.data() + value.size() || n < 0 ||
            static_cast<std::size_t>(n) > document::kMaxHistorySteps) {
            throw CommandError(kExitBadInput, "--undo must be a number of steps, not \"" + value + "\"");
        }
        inputs.undoSteps = n;
        return true;
    }
    if (option == "--crop") {
        const std::string& value = valueAfter(args, i);
        if (value != "centre" && value != "faces") {
            throw CommandError(kExitBadInput, "--crop must be centre or faces, not \"" + value + "\"");
        }
        // Only "centre" and "faces" reach this line, so anything that is not "faces" means
        // Centred.
        inputs.framing = value == "faces" ? compose::FirstFraming::KeepFaces : compose::FirstFraming::Centred;
        return true;
    }
    if (option == "--from") {
        inputs.fromDocument = valueAfter(args, i);
        return true;
    }
    // i is left unchanged, so runCompose can report args[i] as an unknown option.
    return false;
}

namespace {

// The result for a composition that cannot be made.
ComposeResult failed(int exitCode, std::string message) {
    // composition stays null, so ok() is false and the caller reads exitCode and message.
    ComposeResult result;
    result.exitCode = exitCode;
    result.message = std::move(message);
    return result;
}

// The composition of a saved document: every photo must come back, or there is nothing to compose.
void openDocument(composition::Composition& made, const ComposeInputs& inputs) {
    // A document brings its own layout and photos, so any --layout or photo given with --from is
    // refused instead of being ignored.
    if (inputs.layoutPhotoCount != 0 || !inputs.photos.empty()) {
        throw CommandError(kExitBadInput,
                           "--from takes the layout and the photos from the document: give no --layout or photos");
    }
    // A failed read here is not a CommandError. composeCanvas reports it as bad input because
    // fromDocument is set.
    const std::vector<std::uint8_t> bytes = files::readFileBytes(inputs.fromDocument);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    document::RestoredComposition restored;
    try {
        restored = document::restoreComposition(document::readDocument(text));
    } catch (const document::DocumentError& e) {
        throw CommandError(kExitBadInput, inputs.fromDocument + ": " + e.what());
    }
    // A single missing photo makes the whole document unusable, and every missing photo is named
    // together.
    if (!restored.missingPhotos.empty()) {
        throw CommandError(kExitBadInput, document::missingPhotosMessage(restored.missingPhotos));
    }
    (void)made.open(std::move(restored));
}

// The photos placed into the layout's slots in order, as a drop of them does.
void placePhotos(composition::Composition& made, const ComposeInputs& inputs) {
    const compose::Layout* layout = compose::layoutForPhotoCount(inputs.layoutPhotoCount);
    if (layout == nullptr) {
        throw CommandError(kExitBadInput, "--layout must be a number of photos from 2 to 8");
    }
    // Fewer photos than slots is allowed. Example: 3 photos in a 4-slot layout give the targets
    // (0,a), (1,b), (2,c).
    if (inputs.photos.size() > layout->slotRects.size()) {
        throw CommandError(kExitBadInput,
                           std::to_string(inputs.photos.size()) + " photos given, but the " +
                               std::string(layout->title) + " layout has " + std::to_string(layout->slotRects.size()) +
                               " slots");
    }
    made.chooseLayout(*layout);
    std::vector<std::pair<int, std::string>> targets;
    for (std::size_t i = 0; i < inputs.photos.size(); ++i) {
        targets.emplace_back(static_cast<int>(i), inputs.photos[i]);
    }
    // Each photo is decoded for the bounds of its own target slot, so framing knows the shape it
    // has to fill. outcome.index points at the first photo that failed.
    const composition::PlaceOutcome outcome =
        made.place(targets, compose::decodePhotoFiles(inputs.photos, made.slotBoundsOf(targets), inputs.framing));
    switch (outcome.kind) {
        case composition::PlaceOutcome::Kind::Placed:
            return;
        case composition::PlaceOutcome::Kind::TooSmall:
            throw CommandError(kExitBadInput, inputs.photos[outcome.index] + ": " + compose::kTooSmallMessage);
        case composition::PlaceOutcome::Kind::Unreadable:
            // Running out of memory is not the photo's fault, so it exits 1. Any other unreadable
            // photo is bad input and carries the decoder's reason.
            throw CommandError(
                outcome.outOfMemory ? kExitFailure : kExitBadInput,
                inputs.photos[outcome.index] + ": " +
                    (outcome.outOfMemory ? std::string("not enough memory to decode the photo") : outcome.reason));
    }
}

// The last `count` steps of the history undone, each as the window undoes one: its slots made from their files.
void undoSteps(composition::Composition& made, int count) {
    // done counts the steps already undone. Example: --undo 5 with 3 steps available undoes 3 and
    // then reports "has 3 steps to undo".
    for (int done = 0; done < count; ++done) {
        if (!made.canUndo()) {
            throw CommandError(
                kExitBadInput,
                "--undo " + std::to_string(count) + ": the composition has " + std::to_string(done) + " steps to undo");
        }
        // The slots of the step being undone are rebuilt from their files, and a file that is gone
        // stops the undo.
        const std::vector<std::string> missing = made.undo(composition::makeSlots(made.undoWork()));
        if (!missing.empty()) {
            throw CommandError(kExitBadInput, document::missingPhotosMessage(missing));
        }
    }
}

}  // namespace

ComposeResult composeCanvas(const ComposeInputs& inputs) {
    // The composition moves into the result only on success. On failure the unique_ptr frees it.
    auto made = std::make_unique<composition::Composition>();
    try {
        if (!inputs.fromDocument.empty()) {
            openDocument(*made, inputs);
        } else {
            placePhotos(*made, inputs);
        }
        applySlotEdits(*made, inputs.edits);
        // Undoing comes after the edits, so the edits' steps are the first ones taken back.
        undoSteps(*made, inputs.undoSteps);
    } catch (const CommandError& e) {
        return failed(e.exitCode(), e.what());
    } catch (const std::bad_alloc&) {
        return failed(kExitFailure, "not enough memory");
    } catch (const std::exception& e) {
        // With --from, any other error comes from reading the document and counts as bad input.
        // Without it, the error is not the input's fault.
        return failed(inputs.fromDocument.empty() ? kExitFailure : kExitBadInput, e.what());
    }
    ComposeResult result;
    result.composition = std::move(made);
    return result;
}

std::string compositionJson(const composition::Composition& composition) {
    // This needs a composition that has a layout, which composeCanvas provides whether it placed
    // photos or opened a document.
    const compose::Layout& layout = *composition.layout();
    nlohmann::ordered_json slots = nlohmann::ordered_json::array();
    for (const compose::PhotoSlot& slot : composition.canvas().slotList()) {
        nlohmann::ordered_json faces = nlohmann::ordered_json::array();
        for (const imaging::Rect& face : compose::facesInSlotPhoto(slot)) {
            faces.push_back(rectJson(face));
        }
        // An empty slot reports a null photo and a zero crop, so every slot object has the same
        // keys.
        slots.push_back({{"rect", rectJson(slot.bounds())},
                         {"photo", slot.hasPhoto() ? nameJson(slot.fileName) : nlohmann::ordered_json(nullptr)},
                         {"size", nlohmann::ordered_json::array({slot.photoSize.width, slot.photoSize.height})},
                         {"crop", rectJson(slot.hasPhoto() ? slot.cropRect : imaging::Rect{})},
                         {"faces", std::move(faces)},
                         {"facesCut", compose::facesCutInSlot(slot)}});
    }
    const nlohmann::ordered_json json = {{"layout", layout.photoCount},
                                         {"title", std::string(layout.title)},
                                         {"slots", std::move(slots)},
                                         {"undo", composition.undoCount()},
                                         {"redo", composition.redoCount()}};
    // dump() with no indent writes the whole object on a single line.
    return json.dump();
}

int runCompose(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
    ComposeInputs inputs;
    std::string outputPath;
    std::string documentPath;
    bool json = false;
    try {
        bool optionsDone = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& arg = args[i];
            // These count as photos: an empty argument, a bare "-", anything that does not start
            // with '-', and everything after "--". Example: "-- -x.jpg" makes -x.jpg a photo.
            if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
                inputs.photos.push_back(arg);
            } else if (arg == "--") {
                optionsDone = true;
            } else if (arg == "--out") {
                outputPath = valueAfter(args, i);
            } else if (arg == "--save") {
                documentPath = valueAfter(args, i);
            } else if (arg == "--json") {
                json = true;
            } else if (!takeComposeOption(args, i, inputs)) {
                throw CommandError(kExitBadInput, "unknown option " + arg);
            }
        }
        if (inputs.layoutPhotoCount == 0 && inputs.fromDocument.empty()) {
            throw CommandError(kExitBadInput, "--layout N (N from 2 to 8) or --from FILE.tessaly is required");
        }
        if (outputPath.empty() && documentPath.empty()) {
            throw CommandError(kExitBadInput, "--out FILE (a .png or .jpg file) or --save FILE.tessaly is required");
        }
        // When outputPath is empty the extension is "", and the !outputPath.empty() test skips the
        // check.
        const std::string extension = lowerExtension(outputPath);
        if (!outputPath.empty() && extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
            throw CommandError(kExitBadInput, "the output file must end in .png or .jpg: " + outputPath);
        }
    } catch (const CommandError& e) {
        // The usage text is printed only for argument errors. Composing errors further on print
        // just their message.
        err << "tessaly-cli compose: " << e.what() << "\n"
            << "usage: tessaly-cli compose (--layout N PHOTO... | --from FILE.tessaly) [--out FILE.png|FILE.jpg]\n"
               "       [--save FILE.tessaly] [--json] [--edit K=OP ...] [--undo N] [--crop centre|faces]\n";
        return e.exitCode();
    }

    ComposeResult composed = composeCanvas(inputs);
    if (!composed.ok()) {
        err << "tessaly-cli compose: " << composed.message << "\n";
        return composed.exitCode;
    }
    try {
        if (!outputPath.empty()) {
            const imaging::Bitmap print = composed.composition->print();
            // A .jpg is the order's own JPEG, byte for byte what the upload stores.
            const std::string extension = lowerExtension(outputPath);
            // Anything that is not ".png" is JPEG here, which covers both ".jpg" and ".jpeg" since
            // the earlier check let only those through.
            const std::vector<std::uint8_t> bytes =
                extension == ".png" ? imaging::encodePng(print) : imaging::encodeJpeg(print);
            // An atomic write leaves the file either whole or unchanged when a run fails part way.
            files::writeFileAtomically(outputPath, bytes.data(), bytes.size());
        }
        if (!documentPath.empty()) {
            const std::string text = composed.composition->documentText();
            files::writeFileAtomically(documentPath, text.data(), text.size());
        }
    } catch (const std::exception& e) {
        err << "tessaly-cli compose: " << e.what() << "\n";
        return kExitFailure;
    }
    // The summary is printed only after every requested file has been written.
    if (json) {
        out << compositionJson(*composed.composition) << "\n";
    }
    return kExitDone;
}

}  // namespace tessaly::cli
