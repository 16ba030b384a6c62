#include "edit/ui/trim_selected_slot.h"

#include <exception>
#include <optional>
#include <utility>

#include <QString>

#include "compose/composition_canvas.h"
#include "composition/composition.h"
#include "edit/ui/trimming_dialog.h"
#include "widgets/blocking_work.h"
#include "widgets/message_boxes.h"

namespace tessaly::edit::ui {

bool trimSelectedSlot(QWidget* parent, composition::Composition& composition, widgets::WaitIndicator* wait) {
    const QString caption = QString::fromUtf8(widgets::kApplicationTitle);
    const std::optional<int> selected = composition.selectedSlot();
    if (!selected) {
        widgets::showPlainMessage(parent, QString::fromUtf8(compose::kNoSlotSelectedMessage), caption);
        return false;
    }
    const int index = *selected;
    const compose::PhotoSlot& slot = composition.slot(index);
    if (!slot.hasPhoto()) {
        widgets::showPlainMessage(parent, QString::fromUtf8(compose::kEmptySlotMessage), caption);
        return false;
    }

    // The slot keeps its picture and the file's bytes, not the whole photo: it is remade (decoded, the edits
    // replayed) on a worker, and let go again when the dialog closes.
    imaging::Bitmap photo;
    if (slot.remadeFromBytes()) {
        widgets::CursorWait cursor;
        try {
            photo = widgets::runWhileWaiting(wait != nullptr ? *wait : cursor,
                                             [copy = slot] { return compose::photoOf(copy); });
        } catch (const std::exception& error) {
            widgets::showErrorBox(parent, widgets::kPhotoCannotBeRead, QString::fromUtf8(error.what()));
            return false;
        }
    } else {
        photo = slot.photo;
    }

    TrimmingDialog dialog(parent);
    dialog.setPhoto(std::move(photo));
    dialog.setCrop(slot.cropRect);
    // The frame may shrink to the smallest photo the slot accepts.
    const imaging::Rect minimum = composition.minimumPhotoSize(index);
    dialog.setMinimumCropSize(static_cast<float>(minimum.width()), static_cast<float>(minimum.height()));
    dialog.setFileName(slot.fileName);
    dialog.setSourceBytes(slot.sourceBytes);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // The slot's new picture is made from the file's bytes like every slot picture, on a worker: a decode as small
    // as the new crop allows.
    imaging::Bitmap picture;
    const imaging::Rect crop = dialog.crop();
    const imaging::PhotoEdits editsMade = dialog.session().editsMade();
    if (slot.remadeFromBytes() && !dialog.resultPhoto().isEmpty()) {
        widgets::CursorWait cursor;
        try {
            picture = widgets::runWhileWaiting(wait != nullptr ? *wait : cursor, [copy = slot, crop, editsMade] {
                return compose::trimmedSlotPicture(copy, crop, editsMade);
            });
        } catch (const std::exception& error) {
            widgets::showErrorBox(parent, widgets::kPhotoCannotBeRead, QString::fromUtf8(error.what()));
            return false;
        }
    }
    composition.applyTrim(index, crop, dialog.resultPhoto(), editsMade, std::move(picture));
    return true;
}

}  // namespace tessaly::edit::ui
