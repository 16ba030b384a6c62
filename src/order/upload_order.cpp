/*
 * Runs one print order from start to finish. It first refuses an unusable quantity or user id. It
 * then starts JPEG encoding of the image and its thumbnail, connects and logs in over FTP, and has
 * uploadOrder read the server clock, create the dated folders, store the image, thumbnail and cart
 * record, and hand the cart page address to a browser. The encoding is a shared_future that is
 * only waited on when the files are stored, so it can overlap the network waits. Failures come
 * back as StartOutcome values carrying their message, not as exceptions.
 */
#include "upload_order.h"

#include <exception>
#include <future>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "imaging/jpeg_encoder.h"
#include "order/order_naming.h"
#include "order/order_thumbnail.h"

namespace tessaly::order {

namespace {

// Does nothing when no status callback was given.
void report(const UploadServices& services, const char* text) {
    if (services.status) {
        services.status(text);
    }
}

// The order image and its thumbnail as JPEG streams.
struct EncodedOrderImages {
    std::vector<std::uint8_t> image;
    std::vector<std::uint8_t> thumbnail;
};

// Any exception from the encoder is stored in the future and rethrown by get().
EncodedOrderImages encodeOrderImages(const std::shared_ptr<const imaging::Bitmap>& image) {
    EncodedOrderImages encoded;
    imaging::encodeJpeg(*image, encoded.image);
    imaging::encodeJpeg(makeOrderThumbnail(*image), encoded.thumbnail);
    return encoded;
}

// Encoded when first asked for, so an encoding failure surfaces at the upload as an upload failure.
std::shared_future<EncodedOrderImages> encodeWhenNeeded(const std::shared_ptr<const imaging::Bitmap>& image) {
    // With a deferred launch, the encoding runs on the calling thread at the first get(). Sharing
    // the future lets the later get() calls return the stored result without encoding again.
    return std::async(std::launch::deferred, encodeOrderImages, image).share();
}

// Encoded on another core while the connection, the clock request and the folder walk wait for the network.
std::shared_future<EncodedOrderImages> encodeMeanwhile(const std::shared_ptr<const imaging::Bitmap>& image) {
    try {
        // std::async with launch::async throws std::system_error when it cannot start a thread.
        return std::async(std::launch::async, encodeOrderImages, image).share();
    } catch (const std::system_error&) {
        return encodeWhenNeeded(image);  // no thread to be had: encode at the upload instead
    }
}

bool storeImageAndThumbnail(OrderFtpConnection& ftp,
                            const std::shared_future<EncodedOrderImages>& encoded,
                            const std::string& name,
                            const std::string& thumbPath) {
    // Checks the connection before get(), so a dropped connection does not wait on the encoding.
    if (!ftp.connected()) {
        return false;
    }
    // If the encoding failed, get() rethrows that failure, and runOrder reports it as
    // UploadFailed.
    const EncodedOrderImages& streams = encoded.get();
    ftp.store(streams.image, name);
    // Only the thumbnail path has its blanks replaced. The image name is used unchanged.
    ftp.store(streams.thumbnail, blanksToUnderscores(thumbPath));
    return true;
}

UploadOrderResult uploadOrder(const OrderRequest& request,
                              const UploadServices& services,
                              const std::shared_future<EncodedOrderImages>& encoded) {
    // runOrder turns this logic_error into UploadFailed. A null image is refused here, before the
    // empty future runOrder made for it is ever read.
    if (services.ftp == nullptr || services.web == nullptr || request.image == nullptr) {
        throw std::logic_error("An order needs an FTP connection, a web client and an image");
    }
    OrderFtpConnection& ftp = *services.ftp;
    // The search for an open browser window happens now, after the login and before the clock request.
    std::unique_ptr<CartPageBrowser> browser;
    if (services.browser) {
        // The factory is called after the login and before the clock request.
        browser = services.browser(kBrowserTitleText);
    }
    const std::string recordTemplate = cartTemplate(request.cartTemplateCode);

    const std::string serverTime = serverTimeFromClockPage(services.web->get(kClockPath));
    const std::string folder = dateFolder(serverTime);
    const std::string thumbFolder = thumbnailFolder(folder, request.userId);
    const std::string imgFolder = imageFolder(folder, request.userId);

    // The order of these two calls matters. ensureRemotePath leaves the current folder at the path
    // it walked, so the image folder must come last for the relative image name to be stored
    // there.
    ftp.ensureRemotePath(thumbFolder);
    ftp.ensureRemotePath(imgFolder);

    const std::string name = imageFileName(serverTime, request.userId, request.fileNameKind);
    report(services, kStatusSending);
    const std::string record = cartRecord(recordTemplate, name, request.quantityText);
    const std::string thumbPath = thumbnailPath(thumbFolder, name);
    // The returned flag is not used. The connection is checked again just below.
    storeImageAndThumbnail(ftp, encoded, name, thumbPath);

    UploadOrderResult result;
    if (!ftp.connected()) {
        // Returns an empty result: no record is stored and there is no address or receipt, yet
        // runOrder still reports Done.
        return result;
    }
    const std::string recordFile = cartRecordFile(request.userId, serverTime);
    // Sends the record's characters as bytes without copying them.
    ftp.store(std::span(reinterpret_cast<const std::uint8_t*>(record.data()), record.size()), recordFile);
    report(services, kStatusDone);
    // The receipt exists only for orders whose record was stored. get() returns the thumbnail
    // already encoded.
    result.receipt = OrderReceipt{serverTime, name, recordFile, record, encoded.get().thumbnail};

    result.cartPageAddress = cartPageAddress(services.webServer, recordFile, folder, request.userId, request.appCode);
    if (browser) {
        result.browserStarted = browser->navigate(*result.cartPageAddress);
    }
    return result;
}

}  // namespace

UploadServices makeUploadServices(OrderNetwork& network,
                                  CartPageBrowserFactory browser,
                                  std::function<void(const std::string&)> status) {
    UploadServices services;
    // The services point into the network object, so that object must outlive them.
    services.ftp = &network.ftp();
    services.web = &network.web();
    services.webServer = network.webServer();
    services.browser = std::move(browser);
    services.status = std::move(status);
    return services;
}

bool quantityAccepted(const std::string& quantityText) {
    return parseQuantity(quantityText) > 0;
}

// Quantity is checked before the user id, so when both are bad the refusal is NoQuantity.
std::optional<StartResult> refusedOrderInput(const OrderRequest& request) {
    StartResult refusal;
    if (!quantityAccepted(request.quantityText)) {
        refusal.outcome = StartOutcome::NoQuantity;
        refusal.message = kQuantityMessage;
        return refusal;
    }
    try {
        refuseUnusableUserId(request.userId);
    } catch (const OrderInputError& error) {
        refusal.outcome = StartOutcome::InvalidInput;
        refusal.message = error.what();
        return refusal;
    }
    return std::nullopt;
}

StartResult runOrder(const OrderRequest& request, const UploadServices& services) {
    // Checked here again for callers, such as the command line, that skip the dialog's own check.
    if (std::optional<StartResult> refusal = refusedOrderInput(request)) {
        return std::move(*refusal);
    }
    StartResult result;
    // Encoding starts before connecting so that it runs during the network waits.
    const std::shared_future<EncodedOrderImages> encoded =
        request.image != nullptr ? encodeMeanwhile(request.image) : std::shared_future<EncodedOrderImages>();
    report(services, kStatusConnecting);
    try {
        services.ftp->connectAndLogin();
    } catch (const std::exception& error) {
        result.outcome = StartOutcome::FtpError;
        result.message = error.what();
        return result;
    }
    // A login that threw nothing but left no open connection is reported as a network error, not
    // an FTP error.
    if (!services.ftp->connected()) {
        result.outcome = StartOutcome::NetworkError;
        result.message = kNetworkErrorMessage;
        return result;
    }
    try {
        const UploadOrderResult uploaded = uploadOrder(request, services, encoded);
        result.cartPageAddress = uploaded.cartPageAddress;
        result.browserStarted = uploaded.browserStarted;
        result.receipt = uploaded.receipt;
    } catch (const std::exception& error) {
        result.outcome = StartOutcome::UploadFailed;
        result.message = error.what();
        return result;
    }
    // Reached only on success. Every failure path returns earlier and leaves the connection for
    // the OrderNetwork owner to close.
    services.ftp->disconnect();
    result.outcome = StartOutcome::Done;
    return result;
}

}  // namespace tessaly::order
