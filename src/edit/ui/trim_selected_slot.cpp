#include "edit/ui/trim_selected_slot.h"

#include <optional>

#include <QString>

#include "compose/composition_canvas.h"
#include "edit/ui/trimming_dialog.h"
#include "widgets/message_boxes.h"

namespace tessaly::edit::ui {

bool trimSelectedSlot(QWidget* parent, compose::CompositionCanvas& canvas) {
    const QString caption = QString::fromUtf8(widgets::kApplicationTitle);
    const std::optional<int> selected = canvas.selectedSlot();
    if (!selected) {
        widgets::showPlainMessage(parent, QString::fromUtf8(kNoSlotSelectedMessage), caption);
        return false;
    }
    const int index = *selected;
    const compose::PhotoSlot& slot = canvas.slot(index);
    if (!slot.hasPhoto()) {
        widgets::showPlainMessage(parent, QString::fromUtf8(kEmptySlotMessage), caption);
        return false;
    }

    TrimmingDialog dialog(parent);
    dialog.setPhoto(slot.photo);
    dialog.setCrop(slot.cropRect);
    // The frame may shrink to the smallest photo the slot accepts.
    const imaging::Rect minimum = canvas.minimumPhotoSize(index);
    dialog.setMinimumCropSize(static_cast<float>(minimum.width()), static_cast<float>(minimum.height()));
    dialog.setFileName(slot.fileName);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    canvas.setSlotCropAndPhoto(index, dialog.crop(), dialog.resultPhoto(), dialog.session().editsMade());
    return true;
}

}  // namespace tessaly::edit::ui
