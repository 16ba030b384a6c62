#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "order/ftp/ftp_error.h"

namespace tessaly::order::ftp {

// Progress of one data transfer (a listing or a stored file). workBegin gets the number of bytes the transfer
// will carry, 0 for a listing whose size is not announced; work gets the bytes carried so far in that transfer.
struct FtpProgress {
    std::function<void(std::uint64_t size)> workBegin{};
    std::function<void(std::uint64_t bytesSoFar)> work{};
};

struct FtpClientOptions {
    // Every wait (connect, reply, data connection, transfer) fails when nothing moves for this long.
    std::chrono::milliseconds inactivityTimeout{std::chrono::seconds(60)};
    FtpProgress progress{};
};

// A blocking FTP client for the order upload: active mode only, image (binary) type, one command at a time.
//
// Every call that talks to the server either completes or throws FtpError. A refused command (a reply code
// outside the accepted ones) throws with the server's reply text and leaves the connection open and in step.
// Anything that leaves the conversation out of step (connection lost, 421, malformed or over-long reply,
// inactivity time-out) closes the connection first, so connected() is then false.
//
// Calls block their thread (a worker's, in the client). A call made from inside a progress handler while another
// is in progress throws FtpError at once (nothing is sent).
class FtpClient {
   public:
    explicit FtpClient(FtpClientOptions options = {});
    ~FtpClient();  // closes the socket; no QUIT is sent
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // Opens the control connection (IPv4) and reads the greeting, which must be 220.
    void connect(const std::string& host, std::uint16_t port);
    // "USER name": 230 ends it; 331 is followed by "PASS password", which must get 230.
    void login(const std::string& user, const std::string& password);
    // "TYPE I", answered by 200.
    void setBinaryType();
    // "SYST": 200, 215 and 500 are all accepted; the answer is not used.
    void sendSyst();
    // connect + login + setBinaryType + sendSyst; on any failure the connection is closed before the throw.
    void connectAndLogin(const std::string& host,
                         std::uint16_t port,
                         const std::string& user,
                         const std::string& password);

    // "CWD name", accepted: 200, 250.
    void changeDirectory(std::string_view name);
    // "MKD name", accepted: 257.
    void makeDirectory(std::string_view name);
    // "LIST" of the current directory over an active data connection; returns the raw listing bytes.
    // Accepted: 125/150/154 before the data, 225/226/250 after it; after 426 or 450 a further 226 or 225 is
    // read and what arrived so far is returned.
    [[nodiscard]] std::string list();
    // "STOR name" with the bytes over an active data connection. Accepted: 125/150 before, 225/226/250 after.
    // Any other reply after the data (426, 450, 451, 452, 552, ...) is a failed upload with the server's text; after
    // 426 or 450, which a server may or may not follow with a second reply, the connection is closed as well.
    void store(std::string_view name, std::span<const std::uint8_t> bytes);

    [[nodiscard]] bool connected() const;
    // Closes the socket without sending QUIT. Safe to call at any time, also when not connected.
    void disconnect();

   private:
    class Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace tessaly::order::ftp
