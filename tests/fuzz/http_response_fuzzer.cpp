// Replies to the login and clock requests come from the network: the client must turn any bytes into a body or
// an HttpError, with cookies that can never break a later request. A loopback peer plays each input as the
// server's whole reply and closes.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio.hpp>

#include "order/web/cookie_jar.h"
#include "order/web/http_client.h"
#include "order/web/login_request.h"

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

class ReplayServer {
   public:
    ReplayServer() : mAcceptor(mContext, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
        mThread = std::thread([this] { serve(); });
    }
    unsigned short port() const { return mAcceptor.local_endpoint().port(); }
    void setReply(std::string reply) {
        std::lock_guard lock(mMutex);
        mReply = std::move(reply);
    }

   private:
    void serve() {
        for (;;) {
            tcp::socket socket(mContext);
            boost::system::error_code error;
            mAcceptor.accept(socket, error);
            if (error) {
                continue;
            }
            // Read the request head, then answer with the current input and close.
            asio::streambuf request;
            asio::read_until(socket, request, "\r\n\r\n", error);
            std::string reply;
            {
                std::lock_guard lock(mMutex);
                reply = mReply;
            }
            asio::write(socket, asio::buffer(reply), error);
            socket.shutdown(tcp::socket::shutdown_both, error);
        }
    }

    asio::io_context mContext;
    tcp::acceptor mAcceptor;
    std::mutex mMutex;
    std::string mReply;
    std::thread mThread;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ReplayServer* server = new ReplayServer;  // lives for the whole run
    const std::string reply(reinterpret_cast<const char*>(data), size);
    server->setReply(reply);

    tessaly::order::web::HttpClient client({"127.0.0.1", server->port()});
    client.setInactivityTimeout(std::chrono::milliseconds(2000));
    try {
        (void)tessaly::order::web::checkLogin(client, "kim", "1234");
        // A second request carries whatever cookies the first reply set; it must still be a valid request.
        (void)client.get("/OneClick/NowDateTime.html");
    } catch (const tessaly::order::web::HttpError&) {
    }

    tessaly::order::web::CookieJar jar;
    jar.storeFromSetCookie(reply);
    for (char c : jar.cookieHeader()) {
        if (c == '\r' || c == '\n' || c == '\0') {
            __builtin_trap();
        }
    }
    return 0;
}
