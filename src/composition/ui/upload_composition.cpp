#include "composition/ui/upload_composition.h"

#include <utility>

#include "compose/print_quality.h"
#include "widgets/message_boxes.h"

namespace tessaly::composition::ui {

bool uploadComposition(QWidget* parent,
                       composition::Composition& composition,
                       const QString& userId,
                       order::ui::UploadDialog::Services services) {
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
    order::OrderRequest who;
    who.userId = userId.toStdString();
    order::OrderRequest request = composition.orderRequest(std::move(who));
    bool ordered = false;
    {
        order::ui::UploadDialog dialog(parent, std::move(request), std::move(services));
        ordered = dialog.exec() == QDialog::Accepted;
    }  // the dialog goes first, closing a connection a failure left open
    if (ordered) {
        composition.clearAfterOrder();
    }
    return ordered;
}

}  // namespace tessaly::composition::ui
