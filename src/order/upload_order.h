#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/bitmap.h"
#include "order/net/service_address.h"
#include "order/order_request.h"

namespace tessaly::order {

// The FTP connection as the order uses it. Failures throw std::exception with the server's reply text.
class OrderFtpConnection {
   public:
    virtual ~OrderFtpConnection() = default;
    // Connects, reads the greeting, logs in and sets the binary type. On failure the connection is closed
    // again before the error is thrown.
    virtual void connectAndLogin() = 0;
    [[nodiscard]] virtual bool connected() const = 0;
    // Walks the path from the root, creating missing folders; the current folder is then the path.
    virtual void ensureRemotePath(const std::string& path) = 0;
    // STOR of the bytes under the name (relative to the current folder, or absolute).
    virtual void store(std::span<const std::uint8_t> bytes, const std::string& name) = 0;
    // Closes the socket without a QUIT.
    virtual void disconnect() = 0;
};

// The web server's GET; returns the body, throws on a failing connection or a status other than 2xx.
class OrderWebClient {
   public:
    virtual ~OrderWebClient() = default;
    [[nodiscard]] virtual std::string get(const std::string& path) = 0;
};

// Shows the cart page in the user's web browser (raising the service's window found when it was created, where
// that is safe). navigate() tells whether a browser could be started at all.
class CartPageBrowser {
   public:
    virtual ~CartPageBrowser() = default;
    [[nodiscard]] virtual bool navigate(const std::string& address) = 0;
};
// Creates the browser hand-off with the title text to look for; the search for the window happens here.
using CartPageBrowserFactory = std::function<std::unique_ptr<CartPageBrowser>(const std::string& titleText)>;

inline constexpr char kBrowserTitleText[] = "테살리";

// The network side of one order, owned by whoever runs the start: destroying it closes an FTP connection a
// failure left open.
class OrderNetwork {
   public:
    virtual ~OrderNetwork() = default;
    [[nodiscard]] virtual OrderFtpConnection& ftp() = 0;
    [[nodiscard]] virtual OrderWebClient& web() = 0;
    [[nodiscard]] virtual net::ServerAddress webServer() const = 0;
};

struct UploadServices {
    OrderFtpConnection* ftp = nullptr;
    OrderWebClient* web = nullptr;
    CartPageBrowserFactory browser;                  // empty: no hand-off (the address is still returned)
    net::ServerAddress webServer;                    // for the cart page address
    std::function<void(const std::string&)> status;  // each status text, as it is shown
};

[[nodiscard]] UploadServices makeUploadServices(OrderNetwork& network,
                                                CartPageBrowserFactory browser,
                                                std::function<void(const std::string&)> status);

// Status texts of a start.
inline constexpr char kStatusConnecting[] = "서버에 연결 중 입니다.";
inline constexpr char kStatusSending[] = "전송중";
inline constexpr char kStatusDone[] = "이미지 전송 완료. 장바구니로 이동합니다.";

// What was sent for an order whose cart record was stored: its names, the record line and the thumbnail, as sent.
struct OrderReceipt {
    std::string serverTime;
    std::string imageFileName;
    std::string cartRecordFile;
    std::string cartRecord;
    std::vector<std::uint8_t> thumbnailJpeg;
};

// What the upload on an open connection did; cartPageAddress (and the receipt) is empty when the connection was found
// closed after the image and thumbnail uploads (no record stored, no page opened). browserStarted is false when the
// address was not handed to a browser: there is no hand-off, or no browser could be started (then the user is given
// the address).
struct UploadOrderResult {
    std::optional<std::string> cartPageAddress;
    bool browserStarted = false;
    std::optional<OrderReceipt> receipt;
};

// How a start ended.
enum class StartOutcome {
    Done,          // uploaded (cart page handed off unless the connection closed early)
    NoQuantity,    // empty, 0 or not a whole number, or below 0: nothing sent, ask again
    InvalidInput,  // no user id, or one that cannot be carried: nothing sent
    FtpError,      // connecting or logging in failed; message is the failure's text
    NetworkError,  // no open connection after a login without failure
    UploadFailed,  // a failure after the login; message is its text
};

struct StartResult {
    StartOutcome outcome = StartOutcome::Done;
    std::string message;
    std::optional<std::string> cartPageAddress;
    bool browserStarted = false;          // as UploadOrderResult
    std::optional<OrderReceipt> receipt;  // as UploadOrderResult: only for an order whose record was stored
};

inline constexpr char kQuantityMessage[] = "수량을 입력해주세요";
inline constexpr char kFtpErrorCaption[] = "FTP 에러";
inline constexpr char kFtpErrorPrefix[] = "FTP Error : ";
inline constexpr char kNetworkErrorCaption[] = "네트워크 에러";
inline constexpr char kNetworkErrorMessage[] = "인터넷 연결을 확인 후 다시 시도해주세요";
// When the order went through but no web browser could be started; the cart page address follows it.
inline constexpr char kNoBrowserMessage[] =
    "주문은 접수되었지만 장바구니를 열 웹 브라우저를 실행할 수 없습니다.\n아래 주소를 웹 브라우저에서 열어 주세요.";

// True when the quantity text allows a start (a whole number above 0).
[[nodiscard]] bool quantityAccepted(const std::string& quantityText);

// The refusal an order starts with when its quantity or its user id cannot be used (NoQuantity or InvalidInput,
// with the text to show); empty when both can. Checked before anything is sent.
[[nodiscard]] std::optional<StartResult> refusedOrderInput(const OrderRequest& request);

// The one entry point of an order, for the dialog and the command line alike: the quantity and the user id are
// checked (nothing is sent when they are refused), then connect and log in; browser search, server clock, folders,
// image and thumbnail, cart record, cart page (a clock text with CR, LF, NUL or "/" inside is refused with
// OrderInputError before any FTP command uses it); close. The connection is closed on success; after a failure past the
// login it stays open for its owner to close.
[[nodiscard]] StartResult runOrder(const OrderRequest& request, const UploadServices& services);

}  // namespace tessaly::order
