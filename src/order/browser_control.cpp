/*
 * Finds a browser page view by window title and sends an address there, or opens a new browser
 * when there is none. The constructor runs the search once and keeps the window; Navigate checks
 * that it still exists before using it.
 */
#include "browser_control.h"

namespace tessaly::order {

WindowId FindPageView(DesktopWindows& desktop, WindowId window) {
    if (window == 0) {
        return 0;
    }
    const WindowId documentView = desktop.childOfClass(window, kDocumentViewClass);
    if (documentView == 0) {
        return 0;
    }
    return desktop.childOfClass(documentView, kPageViewClass);
}

WindowId FindBrowserWindow(DesktopWindows& desktop, std::string_view titleText) {
    if (titleText.empty()) {
        return 0;  // an empty text is found in no title
    }
    for (WindowId window = desktop.firstWindow(); window != 0; window = desktop.nextWindow(window)) {
        // Only windows with neither parent nor owner, the top-level ones, are compared.
        if (desktop.parentOrOwner(window) != 0) {
            continue;
        }
        std::string title = desktop.windowTitle(window);
        if (title.size() > kTitleLimit) {
            title.resize(kTitleLimit);
        }
        // A title stops at its first NUL, as a C buffer would.
        if (const std::size_t nul = title.find('\0'); nul != std::string::npos) {
            title.resize(nul);
        }
        // A matching title whose window has no page view does not end the walk; the next window is
        // tried.
        if (title.find(titleText) != std::string::npos) {
            if (const WindowId pageView = FindPageView(desktop, window); pageView != 0) {
                return pageView;
            }
        }
    }
    return 0;
}

TBrowserControl::TBrowserControl(DesktopWindows& desktop, std::string_view titleText)
    : mDesktop(desktop), FServerWindow(FindBrowserWindow(desktop, titleText)) {}

void TBrowserControl::Navigate(const std::string& address) {
    // The stored window may have closed since construction, so it is checked again here.
    if (FServerWindow != 0 && mDesktop.isWindow(FServerWindow)) {
        mDesktop.showInWindow(FServerWindow, address);
    } else {
        mDesktop.openNewBrowser(address);
    }
}

}  // namespace tessaly::order
