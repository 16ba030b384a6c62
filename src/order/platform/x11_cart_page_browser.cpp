#include "order/platform/x11_cart_page_browser.h"

#include <memory>
#include <string>

#include "desktop/browser_choice.h"
#include "desktop/platform/system_program_starter.h"
#include "desktop/platform/x11_desktop_windows.h"
#include "order/cart_page_hand_off.h"

namespace tessaly::order::platform {

namespace {

// One order's hand-off with the real desktop, machine and programs.
class X11CartPageBrowser : public CartPageBrowser {
   public:
    explicit X11CartPageBrowser(const std::string& titleText)
        : mChoice(desktop::BrowserEnvironment::ofProcess(), mStarter),
          mHandOff(mDesktop, mSystem, mChoice, mStarter, titleText) {}
    [[nodiscard]] bool navigate(const std::string& address) override { return mHandOff.navigate(address); }

   private:
    desktop::platform::X11DesktopWindows mDesktop;
    ProcLocalSystem mSystem;
    desktop::platform::SystemProgramStarter mStarter;
    desktop::BrowserChoice mChoice;  // after mStarter, which it uses
    CartPageHandOff mHandOff;        // last: it uses all of the above
};

}  // namespace

CartPageBrowserFactory x11CartPageBrowserFactory() {
    return [](const std::string& titleText) -> std::unique_ptr<CartPageBrowser> {
        return std::make_unique<X11CartPageBrowser>(titleText);
    };
}

}  // namespace tessaly::order::platform
