#pragma once

class QWidget;

namespace tessaly::composition {
class Composition;
}

namespace tessaly::widgets {
class WaitIndicator;
}

namespace tessaly::edit::ui {

// The trim button: opens the trimming dialog on a copy of the selected slot's photo with its crop, a minimum
// crop of half the slot and its file; on OK the slot takes the crop, then the photo. Cancel or the close box
// change nothing. Refuses with a message when no slot is selected or the slot is empty. A photo the slot remakes
// from its file's bytes is remade first behind wait (the wait cursor when null), and a failure to is shown.
// True when the slot changed.
bool trimSelectedSlot(QWidget* parent, composition::Composition& composition, widgets::WaitIndicator* wait = nullptr);

}  // namespace tessaly::edit::ui
