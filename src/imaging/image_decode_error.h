#pragma once

#include <stdexcept>

namespace tessaly::imaging {

// A photo that cannot be decoded; what() is the decoder's own text.
class ImageDecodeError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

}  // namespace tessaly::imaging
