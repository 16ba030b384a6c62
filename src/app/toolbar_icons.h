#pragma once

#include <QIcon>
#include <QImage>

#include "compose/layout_catalogue.h"

namespace tessaly::app {

inline constexpr QRgb kIconSlotColour = 0xFF2F6FD0;
inline constexpr QRgb kIconPaperColour = 0xFFFFFFFF;

// The toolbar picture of a layout: the paper with its slots as blue blocks, drawn from the layout's rectangles
// (slots separated by at least one pixel of paper). `size` is the side of the square picture.
[[nodiscard]] QImage layoutPicture(const compose::Layout& layout, int size = 32);
// 32 x 32 and 64 x 64 layout pictures.
[[nodiscard]] QIcon layoutIcon(const compose::Layout& layout);

// A photo with a pair of scissors: the trim button.
[[nodiscard]] QIcon trimIcon();
// A person with a headset: the order button.
[[nodiscard]] QIcon orderIcon();
// A sheet of ordered lines with a clock: the order history button.
[[nodiscard]] QIcon historyIcon();
// A curved arrow turning back to the left: the undo button; its mirror, turning forward: the redo button.
[[nodiscard]] QIcon undoIcon();
[[nodiscard]] QIcon redoIcon();
// A face in a frame: the "얼굴 맞춤" setting.
[[nodiscard]] QIcon faceIcon();
// A diskette: the save button.
[[nodiscard]] QIcon saveIcon();
// An open folder with a print in it: the open button.
[[nodiscard]] QIcon openIcon();

}  // namespace tessaly::app
