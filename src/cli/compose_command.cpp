#include "compose_command.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <sstream>

#include "cli/command_error.h"
#include "cli/slot_edits.h"
#include "compose/photo_placement.h"
#include "document/composition_document.h"
#include "document/composition_restore.h"
#include "files/durable_write.h"
#include "files/file_bytes.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/png_codec.h"

namespace tessaly::cli {

namespace {

const std::string& valueAfter(std::span<const std::string> args, std::size_t& i) {
    if (i + 1 >= args.size()) {
        throw CommandError(kExitBadInput, args[i] + " needs a value");
    }
    return args[++i];
}

std::string lowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        return static_cast<char>(std::tolower(c));
    });
    return extension;
}

void appendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else if (c < 0x80) {
                    out += static_cast<char>(c);
                } else {
                    // Keep well-formed UTF-8 as it is; a byte that is not part of one becomes U+FFFD, so the
                    // output stays valid JSON whatever bytes a file name holds.
                    const int length = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
                    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
                    for (int k = 1; valid && k < length; ++k) {
                        valid = (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) >> 6) == 0x2;
                    }
                    if (valid) {
                        out.append(text, i, static_cast<std::size_t>(length));
                        i += static_cast<std::size_t>(length) - 1;
                    } else {
                        out += "\\ufffd";
                    }
                }
        }
    }
    out += '"';
}

void appendRect(std::string& out, const imaging::Rect& r) {
    out += '[' + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ']';
}

}  // namespace

bool takeComposeOption(std::span<const std::string> args, std::size_t& i, ComposeInputs& inputs) {
    const std::string& option = args[i];
    if (option == "--layout") {
        const std::string& value = valueAfter(args, i);
        int n = 0;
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
    if (option == "--from") {
        inputs.fromDocument = valueAfter(args, i);
        return true;
    }
    return false;
}

namespace {

// The composition of a saved document: every photo must come back, or there is nothing to compose.
ComposeResult reopenDocument(const ComposeInputs& inputs) {
    ComposeResult result;
    auto fail = [&result](int exitCode, std::string message) {
        result.canvas.reset();
        result.exitCode = exitCode;
        result.message = std::move(message);
        return std::move(result);
    };
    if (inputs.layoutPhotoCount != 0 || !inputs.photos.empty()) {
        return fail(kExitBadInput,
                    "--from takes the layout and the photos from the document: give no --layout or photos");
    }
    try {
        const std::vector<std::uint8_t> bytes = files::readFileBytes(inputs.fromDocument);
        const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        document::RestoredComposition restored = document::restoreComposition(document::readDocument(text));
        if (!restored.missingPhotos.empty()) {
            return fail(kExitBadInput, document::missingPhotosMessage(restored.missingPhotos));
        }
        result.layout = compose::layoutForPhotoCount(restored.layoutPhotoCount);
        document::applyRestored(result.canvas.emplace(), std::move(restored));
        applySlotEdits(*result.canvas, inputs.edits);
    } catch (const document::DocumentError& e) {
        return fail(kExitBadInput, inputs.fromDocument + ": " + e.what());
    } catch (const CommandError& e) {
        return fail(e.exitCode(), e.what());
    } catch (const std::bad_alloc&) {
        return fail(kExitFailure, "not enough memory");
    } catch (const std::exception& e) {
        return fail(kExitBadInput, e.what());
    }
    return result;
}

}  // namespace

ComposeResult composeCanvas(const ComposeInputs& inputs) {
    if (!inputs.fromDocument.empty()) {
        return reopenDocument(inputs);
    }
    ComposeResult result;
    auto fail = [&result](int exitCode, std::string message) {
        result.canvas.reset();
        result.exitCode = exitCode;
        result.message = std::move(message);
        return std::move(result);
    };
    result.layout = compose::layoutForPhotoCount(inputs.layoutPhotoCount);
    if (result.layout == nullptr) {
        return fail(kExitBadInput, "--layout must be a number of photos from 2 to 8");
    }
    if (inputs.photos.size() > result.layout->slotRects.size()) {
        return fail(kExitBadInput,
                    std::to_string(inputs.photos.size()) + " photos given, but the " +
                        std::string(result.layout->title) + " layout has " +
                        std::to_string(result.layout->slotRects.size()) + " slots");
    }
    try {
        compose::CompositionCanvas& canvas = result.canvas.emplace();
        canvas.applyLayout(compose::paddedSlotRects(*result.layout));
        std::vector<imaging::Rect> slotBounds;
        for (std::size_t i = 0; i < inputs.photos.size(); ++i) {
            slotBounds.push_back(canvas.slot(static_cast<int>(i)).bounds());
        }
        std::vector<compose::DecodedPhotoFile> decoded = compose::decodePhotoFiles(inputs.photos, slotBounds);
        // Reported in order: a photo too small for its slot comes before a later one that cannot be read.
        const std::optional<std::size_t> unreadable = compose::firstFailedPhoto(decoded);
        const std::size_t readable = unreadable.value_or(decoded.size());
        std::vector<std::pair<int, std::string>> targets;
        std::vector<compose::DecodedPhotoFile> photos;
        for (std::size_t i = 0; i < readable; ++i) {
            targets.emplace_back(static_cast<int>(i), inputs.photos[i]);
            photos.push_back(std::move(decoded[i]));
        }
        if (const std::optional<std::size_t> tooSmall = compose::placePhotos(canvas, targets, photos)) {
            return fail(kExitBadInput, inputs.photos[*tooSmall] + ": " + compose::kTooSmallMessage);
        }
        if (unreadable) {
            const compose::DecodedPhotoFile& failed = decoded[*unreadable];
            return fail(failed.outOfMemory ? kExitFailure : kExitBadInput,
                        inputs.photos[*unreadable] + ": " +
                            (failed.outOfMemory ? std::string("not enough memory to decode the photo") : failed.error));
        }
        applySlotEdits(canvas, inputs.edits);
    } catch (const CommandError& e) {
        return fail(e.exitCode(), e.what());
    } catch (const std::bad_alloc&) {
        return fail(kExitFailure, "not enough memory");
    } catch (const std::exception& e) {
        return fail(kExitFailure, e.what());
    }
    return result;
}

std::string compositionJson(const compose::CompositionCanvas& canvas, const compose::Layout& layout) {
    std::string out = "{\"layout\": " + std::to_string(layout.photoCount) + ", \"title\": ";
    appendJsonString(out, std::string(layout.title));
    out += ", \"slots\": [";
    bool first = true;
    for (const compose::PhotoSlot& slot : canvas.slotList()) {
        out += first ? "{\"rect\": " : ", {\"rect\": ";
        first = false;
        appendRect(out, slot.bounds());
        out += ", \"photo\": ";
        if (slot.hasPhoto()) {
            appendJsonString(out, slot.fileName);
        } else {
            out += "null";
        }
        out += ", \"size\": [" + std::to_string(slot.photoSize.width) + ", " + std::to_string(slot.photoSize.height) +
               "], \"crop\": ";
        appendRect(out, slot.hasPhoto() ? slot.cropRect : imaging::Rect{});
        out += '}';
    }
    out += "]}";
    return out;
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
        const std::string extension = lowerExtension(outputPath);
        if (!outputPath.empty() && extension != ".png" && extension != ".jpg" && extension != ".jpeg") {
            throw CommandError(kExitBadInput, "the output file must end in .png or .jpg: " + outputPath);
        }
    } catch (const CommandError& e) {
        err << "tessaly-cli compose: " << e.what() << "\n"
            << "usage: tessaly-cli compose (--layout N PHOTO... | --from FILE.tessaly) [--out FILE.png|FILE.jpg]\n"
               "       [--save FILE.tessaly] [--json] [--edit K=OP ...]\n";
        return e.exitCode();
    }

    ComposeResult composed = composeCanvas(inputs);
    if (!composed.ok()) {
        err << "tessaly-cli compose: " << composed.message << "\n";
        return composed.exitCode;
    }
    try {
        if (!outputPath.empty()) {
            const imaging::Bitmap print = composed.canvas->flattenCanvas();
            // A .jpg is the order's own JPEG, byte for byte what the upload stores.
            const std::string extension = lowerExtension(outputPath);
            const std::vector<std::uint8_t> bytes =
                extension == ".png" ? imaging::encodePng(print) : imaging::encodeJpeg(print);
            files::writeFileAtomically(outputPath, bytes.data(), bytes.size());
        }
        if (!documentPath.empty()) {
            const std::string text = document::compositionText(*composed.canvas);
            files::writeFileAtomically(documentPath, text.data(), text.size());
        }
    } catch (const std::exception& e) {
        err << "tessaly-cli compose: " << e.what() << "\n";
        return kExitFailure;
    }
    if (json) {
        out << compositionJson(*composed.canvas, *composed.layout) << "\n";
    }
    return kExitDone;
}

}  // namespace tessaly::cli
