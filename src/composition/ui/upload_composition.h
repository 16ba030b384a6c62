#pragma once

#include <QString>

#include "composition/composition.h"
#include "order/ui/upload_dialog.h"

class QWidget;

namespace tessaly::composition::ui {

// The order button's handler: every slot must hold a photo, and a print that enlarges a slot's photo asks once
// whether to order all the same; the composition is flattened and handed to a fresh upload dialog, shown modally; when
// it ends with OK the slots are emptied (the layout stays). True when the order went through; such an order is kept in
// the order history with the layout and the composition's document (Services::keepOrder).
bool uploadComposition(QWidget* parent,
                       composition::Composition& composition,
                       const QString& userId,
                       order::ui::UploadDialog::Services services = order::ui::UploadDialog::defaultServices());

}  // namespace tessaly::composition::ui
