#include "order/ui/upload_composition.h"

#include <utility>

#include "compose/print_quality.h"
#include "widgets/message_boxes.h"

namespace tessaly::order::ui {

bool uploadComposition(QWidget* parent,
                       composition::Composition& composition,
                       const QString& userId,
                       UploadDialog::Services services) {
    if (!composition.isComplete()) {
        services.plainMessage(
            parent, QString::fromUtf8(compose::kFinishEditingMessage), QString::fromUtf8(widgets::kApplicationTitle));
        return false;
    }
    // A print that enlarges some slot's photo is ordered only when the user says so, once.
    if (composition.printEnlargesAnySlot() &&
        !services.askYesNo(parent, QString::fromUtf8(compose::kEnlargedPrintQuestion))) {
        return false;
    }
    OrderRequest who;
    who.userId = userId.toStdString();
    OrderRequest request = composition.orderRequest(std::move(who));
    bool ordered = false;
    {
        UploadDialog dialog(parent, std::move(request), std::move(services));
        ordered = dialog.exec() == QDialog::Accepted;
    }  // the dialog goes first, closing a connection a failure left open
    if (ordered) {
        composition.clearAfterOrder();
    }
    return ordered;
}

}  // namespace tessaly::order::ui
