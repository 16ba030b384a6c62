/*
 * Drives the X server over a connection of its own. The constructor opens the display named by
 * DISPLAY and throws unless the server has XTest. The pointer, button and key methods send XTest
 * events and flush them to the server before returning. grab reads an area of the root window with
 * XGetImage and keeps the low 24 bits of each pixel. Connection owns the Display and closes it
 * when the XScreen is destroyed.
 */
#include "x_screen.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace tessaly::bench {

namespace {

// Lets unique_ptr free the XImage on every exit from grab, including the throw for a missing row
// source.
struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

}  // namespace

struct XScreen::Connection {
    Display* display = nullptr;
    ~Connection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

// mConnection exists before XOpenDisplay, so if XTest is missing and the constructor throws,
// ~Connection still closes the opened display.
XScreen::XScreen() : mConnection(std::make_unique<Connection>()) {
    mConnection->display = XOpenDisplay(nullptr);
    if (mConnection->display == nullptr) {
        throw std::runtime_error("cannot open the X display named by DISPLAY");
    }
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(mConnection->display, &event, &error, &major, &minor)) {
        throw std::runtime_error("the X server has no XTest extension");
    }
}

// Defaulted here, where Connection is a complete type, so the unique_ptr can delete it.
XScreen::~XScreen() = default;

void XScreen::movePointer(int x, int y) {
    XTestFakeMotionEvent(mConnection->display, DefaultScreen(mConnection->display), x, y, CurrentTime);
    XFlush(mConnection->display);
}

void XScreen::pressButton() {
    XTestFakeButtonEvent(mConnection->display, 1, True, CurrentTime);
    XFlush(mConnection->display);
}

void XScreen::releaseButton() {
    XTestFakeButtonEvent(mConnection->display, 1, False, CurrentTime);
    XFlush(mConnection->display);
}

void XScreen::typeChord(unsigned long keysym, bool control, bool shift) {
    Display* display = mConnection->display;
    const auto key = [display](unsigned long sym, bool down) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down ? True : False, CurrentTime);
    };
    // Modifiers go down before the key and come up after it, in reverse order, so the key event
    // carries the held modifiers.
    if (control) {
        key(XK_Control_L, true);
    }
    if (shift) {
        key(XK_Shift_L, true);
    }
    key(keysym, true);
    key(keysym, false);
    if (shift) {
        key(XK_Shift_L, false);
    }
    if (control) {
        key(XK_Control_L, false);
    }
    XFlush(display);
}

std::vector<std::uint32_t> XScreen::grab(const ScreenArea& area) {
    Display* display = mConnection->display;
    const std::unique_ptr<XImage, ImageDeleter> image(XGetImage(display,
                                                                DefaultRootWindow(display),
                                                                area.x,
                                                                area.y,
                                                                static_cast<unsigned>(area.width),
                                                                static_cast<unsigned>(area.height),
                                                                AllPlanes,
                                                                ZPixmap));
    if (!image) {
        throw std::runtime_error("the X server gave no pixels for the area");
    }
    std::vector<std::uint32_t> pixels;
    // Width times height is multiplied as size_t, so a large area cannot overflow int.
    pixels.reserve(static_cast<std::size_t>(area.width) * static_cast<std::size_t>(area.height));
    // A 24-bit screen comes as 32-bit words in the host's order: read as they lie, not through a call a pixel.
    const bool words =
        image->bits_per_pixel == 32 && (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
    for (int y = 0; y < area.height; ++y) {
        // Rows advance by bytes_per_line, which can be larger than four bytes times the width
        // because of row padding.
        const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
        for (int x = 0; x < area.width; ++x) {
            std::uint32_t pixel = 0;
            if (words) {
                std::memcpy(&pixel, row + 4 * x, sizeof pixel);
            } else {
                pixel = static_cast<std::uint32_t>(XGetPixel(image.get(), x, y));
            }
            pixels.push_back(pixel & 0xFFFFFFu);
        }
    }
    return pixels;
}

}  // namespace tessaly::bench
