#include "order/ui/upload_composition.h"

#include <memory>

#include "compose/print_quality.h"
#include "widgets/message_boxes.h"

namespace tessaly::order::ui {

bool uploadComposition(QWidget* parent,
                       compose::CompositionCanvas& canvas,
                       const QString& userId,
                       UploadDialog::Services services) {
    if (!canvas.allSlotsFilled()) {
        services.plainMessage(
            parent, QString::fromUtf8(compose::kFinishEditingMessage), QString::fromUtf8(widgets::kApplicationTitle));
        return false;
    }
    // A print that enlarges some slot's photo is ordered only when the user says so, once.
    if (compose::anySlotEnlargedOnPrint(canvas) &&
        !services.askYesNo(parent, QString::fromUtf8(compose::kEnlargedPrintQuestion))) {
        return false;
    }
    OrderRequest request;
    request.userId = userId.toStdString();
    request.image = std::make_shared<const imaging::Bitmap>(canvas.flattenCanvas());
    bool ordered = false;
    {
        UploadDialog dialog(parent, std::move(request), std::move(services));
        ordered = dialog.exec() == QDialog::Accepted;
    }  // the dialog goes first, closing a connection a failure left open
    if (ordered) {
        canvas.clearSlots();
    }
    return ordered;
}

}  // namespace tessaly::order::ui
