#pragma once

#include <string_view>

namespace tessaly::faces {

// The face detector's models, as the texts of OpenCV's cascade files (Debian's opencv-data, each with its licence),
// built into the program so that it needs no data file at run time.

// The LBP cascade for frontal faces (lbpcascade_frontalface.xml): quick, and the one that proposes faces.
[[nodiscard]] std::string_view proposingCascadeText();
// Rainer Lienhart's Haar cascade for frontal faces (haarcascade_frontalface_alt2.xml): slower and surer, the one
// that confirms them.
[[nodiscard]] std::string_view confirmingCascadeText();

}  // namespace tessaly::faces
