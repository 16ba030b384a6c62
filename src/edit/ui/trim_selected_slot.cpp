#include "edit/ui/trim_selected_slot.h"

#include <optional>

#include <QString>

#include "compose/composition_canvas.h"
#include "edit/ui/trimming_form.h"
#include "widgets/message_boxes.h"

namespace tessaly::edit::ui {

bool trimSelectedSlot(QWidget* parent, compose::CompositionCanvas& canvas) {
    const QString caption = QString::fromUtf8(widgets::kApplicationTitle);
    const std::optional<int> selected = canvas.SelectedSlot();
    if (!selected) {
        widgets::ShowPlainMessage(parent, QString::fromUtf8(kNoSlotSelectedMessage), caption);
        return false;
    }
    const int index = *selected;
    const compose::PhotoSlot& slot = canvas.slot(index);
    if (!slot.hasPhoto()) {
        widgets::ShowPlainMessage(parent, QString::fromUtf8(kEmptySlotMessage), caption);
        return false;
    }

    TTrimmingForm form(parent);
    form.setPhoto(slot.Photo);
    form.SetCrop(slot.CropRect);
    const imaging::Rect bounds = slot.bounds();
    form.SetMinCropSize(static_cast<float>(bounds.width() / 2), static_cast<float>(bounds.height() / 2));
    form.setFileName(slot.FileName);
    if (form.exec() != QDialog::Accepted) {
        return false;
    }
    canvas.setSlotCropAndPhoto(index, form.GetCrop(), form.ResultBitmap(), form.session().editsMade());
    return true;
}

}  // namespace tessaly::edit::ui
