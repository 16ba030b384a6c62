#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tessaly::bench {

// A rectangle of the X screen, in screen pixels.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A connection of its own to the X server of $DISPLAY, beside the application's: it moves and clicks the pointer
// through the XTest extension, so the events travel the same way as a real mouse's (server, toolkit, widget), and
// reads back the screen's pixels as the server holds them, which is what the user sees. One thread uses it.
class XScreen {
   public:
    // Throws std::runtime_error when the display cannot be opened or lacks XTest.
    XScreen();
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    void movePointer(int x, int y);
    // The first button, pressed or released; sent to the server before it returns.
    void pressButton();
    void releaseButton();
    // A key chord as a keyboard sends it: the modifiers (Control, Shift) pressed, the key (an X keysym) pressed and
    // released, the modifiers released; sent to the server before it returns.
    void typeChord(unsigned long keysym, bool control, bool shift);
    // The area's pixels, row by row, as 0x00RRGGBB.
    [[nodiscard]] std::vector<std::uint32_t> grab(const ScreenArea& area);

   private:
    struct Connection;
    std::unique_ptr<Connection> mConnection;
};

}  // namespace tessaly::bench
