#pragma once

#include <string>
#include <string_view>

#include "order/desktop_windows.h"
#include "order/upload_order.h"

namespace tessaly::order {

inline constexpr char kDocumentViewClass[] = "Shell DocObject View";
inline constexpr char kPageViewClass[] = "Internet Explorer_Server";
// Titles are read into a buffer of 256 characters: what lies beyond the 255th cannot match.
inline constexpr std::size_t kTitleLimit = 255;

// The page view of a browser window: its document view child, then that child's page view child (direct
// children only, two levels), or 0.
[[nodiscard]] WindowId FindPageView(DesktopWindows& desktop, WindowId window);

// Walks the top-level windows front to back, skipping owned and child windows, and returns the page view of
// the first whose title (cut to 255 characters) contains the text, case-sensitively; 0 when none has one.
[[nodiscard]] WindowId FindBrowserWindow(DesktopWindows& desktop, std::string_view titleText);

// Shows the cart page: the window search happens at construction (before the upload), whether that window
// still exists is decided in Navigate; a window gone by then falls back to a new browser.
class TBrowserControl : public CartPageBrowser {
   public:
    TBrowserControl(DesktopWindows& desktop, std::string_view titleText);

    void Navigate(const std::string& address) override;
    [[nodiscard]] WindowId serverWindow() const { return FServerWindow; }

   private:
    DesktopWindows& mDesktop;
    WindowId FServerWindow = 0;
};

}  // namespace tessaly::order
