/*
 * Turns `--edit K=OP` values into trimming-dialog presses on a composition. applySlotEdits first
 * parses every value and checks that its slot holds a photo, throwing CommandError on the first
 * one it refuses before any slot is touched. It then opens one TrimSession for each distinct slot,
 * in the order the slots first appear. Each session gets that slot's edits in the order given, and
 * its crop, photo and edit list are written back through applyTrim. Refusals raised by the session
 * itself, such as a refused rotation or a too-small crop, come during this second pass.
 */
#include "slot_edits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "cli/command_error.h"
#include "edit/trim_session.h"
#include "imaging/brightness.h"

namespace tessaly::cli {

namespace {

// One value for each accepted OP name. Only Crop carries data, in SlotEdit::crop.
enum class Operation { RotateCW, RotateCCW, FlipHorz, FlipVert, BrightUp, BrightDown, Revert, Crop };

struct SlotEdit {
    int slot = 0;  // 0-based
    // Overwritten by parseEdit on every path that returns, so the Revert default is never used as
    // a parsed edit.
    Operation operation = Operation::Revert;
    imaging::FloatRect crop;  // for Crop
    std::string text;         // as given, for messages
};

// Every refusal in this file is bad input (kExitBadInput), and [[noreturn]] lets callers treat a
// call as the end of that path.
[[noreturn]] void refuse(const std::string& message) {
    throw CommandError(kExitBadInput, message);
}

// Accepts only a whole, finite number. "0.5" gives 0.5, while "0.5x", "", "inf" and "nan" give
// nullopt. from_chars also refuses a leading '+' or leading spaces.
std::optional<float> parseFloat(std::string_view text) {
    float value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Splits at the first '='. The part before must be a decimal slot number from 1 to slotCount and
// is stored 0-based. The part after is matched against the plain names first, then against "crop:"
// with four numbers. Example: "2=crop:10,20,110,95" gives slot 1, Crop with left 10, top 20, right
// 110 and bottom 95.
SlotEdit parseEdit(const std::string& value, std::size_t slotCount) {
    const std::string usage = "--edit " + value + ": expected K=OP with K a slot from 1 to " +
                              std::to_string(slotCount) +
                              " and OP one of cw, ccw, hflip, vflip, brighter, darker, revert, crop:L,T,R,B";
    const std::size_t equals = value.find('=');
    // "=cw", with no slot number, and a value with no '=' are refused here.
    if (equals == std::string::npos || equals == 0) {
        refuse(usage);
    }
    SlotEdit edit;
    edit.text = value;
    const std::string_view number(value.data(), equals);
    int k = 0;
    // from_chars refuses "+2" and " 2". "0", "-1" and numbers above slotCount parse but fail the
    // range check.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), k);
    if (error != std::errc() || end != number.data() + number.size() || k < 1 ||
        static_cast<std::size_t>(k) > slotCount) {
        refuse(usage);
    }
    edit.slot = k - 1;

    const std::string_view op = std::string_view(value).substr(equals + 1);
    // Matched exactly and with case: "CW" falls through to the crop check and is refused there.
    static constexpr std::pair<std::string_view, Operation> kNames[] = {
        {"cw", Operation::RotateCW},
        {"ccw", Operation::RotateCCW},
        {"hflip", Operation::FlipHorz},
        {"vflip", Operation::FlipVert},
        {"brighter", Operation::BrightUp},
        {"darker", Operation::BrightDown},
        {"revert", Operation::Revert},
    };
    for (const auto& [name, operation] : kNames) {
        if (op == name) {
            edit.operation = operation;
            return edit;
        }
    }
    constexpr std::string_view kCropPrefix = "crop:";
    if (op.substr(0, kCropPrefix.size()) != kCropPrefix) {
        refuse(usage);
    }
    std::string_view rest = op.substr(kCropPrefix.size());
    float edges[4] = {};
    // The first three numbers each end at a comma and the fourth takes the rest. "crop:1,2,3"
    // fails when no third comma is found, "crop:1,2,3,4,5" fails because "4,5" is not a whole
    // number, and "crop:1,,3,4" fails on its empty field.
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = i < 3 ? rest.find(',') : rest.size();
        if (comma == std::string_view::npos) {
            refuse(usage);
        }
        const std::optional<float> edge = parseFloat(rest.substr(0, comma));
        if (!edge) {
            refuse(usage);
        }
        edges[i] = *edge;
        rest = i < 3 ? rest.substr(comma + 1) : std::string_view();
    }
    edit.operation = Operation::Crop;
    edit.crop = {edges[0], edges[1], edges[2], edges[3]};
    return edit;
}

// Presses the session's matching control. Presses the session refuses become CommandError with
// kExitBadInput.
void apply(edit::TrimSession& session, const SlotEdit& edit) {
    switch (edit.operation) {
        case Operation::RotateCW:
        case Operation::RotateCCW: {
            // The session can turn down a rotation by returning false; that is reported with the
            // edit library's own message.
            const bool turned =
                edit.operation == Operation::RotateCW ? session.rotateClockwise() : session.rotateCounterClockwise();
            if (!turned) {
                refuse(edit::kRotateRefusedMessage);
            }
            break;
        }
        case Operation::FlipHorz:
            session.flipHorizontal();
            break;
        case Operation::FlipVert:
            session.flipVertical();
            break;
        case Operation::BrightUp:
            session.adjustBrightness(imaging::kBrighter);
            break;
        case Operation::BrightDown:
            session.adjustBrightness(imaging::kDarker);
            break;
        case Operation::Revert:
            // Out-of-memory passes through unchanged. Any other failure of revert becomes bad
            // input naming the slot's file.
            try {
                session.revert();
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception& e) {
                refuse(session.fileName() + ": " + e.what());
            }
            break;
        case Operation::Crop: {
            const imaging::FloatRect& c = edit.crop;
            // The dialog's handle cannot make a frame under the minimum; a proposal that small is refused.
            if (!(c.right - c.left >= session.minWidth()) || !(c.bottom - c.top >= session.minHeight())) {
                refuse("--edit " + edit.text + ": the frame is smaller than the minimum crop size " +
                       std::to_string(static_cast<int>(session.minWidth())) + "x" +
                       std::to_string(static_cast<int>(session.minHeight())));
            }
            // Offered as a resize drag, so the session's own handling of such drags decides the
            // resulting crop.
            session.proposeFrame(c, edit::DragKind::Resize);
            break;
        }
    }
}

}  // namespace

// slotOrder lists each slot once, at its first edit. For example, 3=cw, 1=hflip, 3=darker opens a
// session for slot 2 and then one for slot 0, and the first applies cw, then darker.
void applySlotEdits(composition::Composition& composition, const std::vector<std::string>& edits) {
    if (edits.empty()) {
        return;
    }
    // Everything is checked before any slot changes.
    std::vector<SlotEdit> parsed;
    parsed.reserve(edits.size());
    std::vector<int> slotOrder;
    for (const std::string& value : edits) {
        parsed.push_back(parseEdit(value, static_cast<std::size_t>(composition.slotCount())));
        const int slot = parsed.back().slot;
        if (std::find(slotOrder.begin(), slotOrder.end(), slot) == slotOrder.end()) {
            slotOrder.push_back(slot);
        }
        // Checked in the first pass, so an edit naming an empty slot is refused before any session
        // opens.
        if (!composition.slot(slot).hasPhoto()) {
            refuse("--edit " + value + ": " + compose::kEmptySlotMessage);
        }
    }
    // One opening of the trimming dialog per slot: its presses in the order given, then OK.
    for (const int index : slotOrder) {
        const compose::PhotoSlot& slot = composition.slot(index);
        const imaging::Rect minimum = composition.minimumPhotoSize(index);
        // The session starts from the slot's current photo and crop, with the composition's
        // minimum photo size for this slot as its limits.
        edit::TrimSession session(composition.canvas().slotPhoto(index),
                                  slot.cropRect,
                                  static_cast<float>(minimum.width()),
                                  static_cast<float>(minimum.height()),
                                  slot.fileName);
        session.setSourceBytes(slot.sourceBytes);
        for (const SlotEdit& edit : parsed) {
            if (edit.slot == index) {
                apply(session, edit);
            }
        }
        // Written back once per slot, after all its presses, together with the list of edits the
        // session made.
        composition.applyTrim(index, session.cropRect(), session.photo(), session.editsMade());
    }
}

}  // namespace tessaly::cli
