#include "order/ui/upload_composition.h"

#include "widgets/message_boxes.h"

namespace tessaly::order {

bool uploadComposition(QWidget* parent, compose::CompositionCanvas& canvas, const QString& userId,
                       TUploadForm::Services services) {
    if (!canvas.AllSlotsFilled()) {
        services.plainMessage(parent, QString::fromUtf8(kFinishEditingMessage),
                              QString::fromUtf8(widgets::kApplicationTitle));
        return false;
    }
    const imaging::Bitmap image = canvas.FlattenCanvas();
    bool ordered = false;
    {
        TUploadForm form(parent, std::move(services));
        form.UserID = userId;
        form.OrderImage = &image;
        form.CartTemplateCode = QStringLiteral("6");
        form.FileNameKind = QStringLiteral("Collect");
        form.AppCode = QStringLiteral("4");
        ordered = form.exec() == QDialog::Accepted;
    }  // the dialog goes first, closing a connection a failure left open; then the image
    if (ordered) {
        canvas.ClearSlots();
    }
    return ordered;
}

}  // namespace tessaly::order
