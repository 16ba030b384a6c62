#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace tessaly::testing {

// Runs tools/demo-service on loopback with free ports for one test (or one test suite), and stops it at the
// end. A service that does not start throws: a test never passes because its server was missing.
class DemoService {
   public:
    struct Options {
        bool withFtp = true;
        std::string clock;  // empty: the real time
    };
    DemoService();
    explicit DemoService(const Options& options);
    ~DemoService();
    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;

    [[nodiscard]] int webPort() const { return mWebPort; }
    [[nodiscard]] int ftpPort() const { return mFtpPort; }
    [[nodiscard]] std::string webServer() const { return "127.0.0.1:" + std::to_string(mWebPort); }
    [[nodiscard]] std::string ftpServer() const { return "127.0.0.1:" + std::to_string(mFtpPort); }
    [[nodiscard]] std::filesystem::path ftpRoot() const { return mFolder.path() / "ftp-root"; }
    // Raw HTTP request lines the web side has received so far, oldest first.
    [[nodiscard]] std::vector<std::string> requestLines() const;

   private:
    TempDir mFolder;
    pid_t mPid = -1;
    int mWebPort = 0;
    int mFtpPort = 0;
};

}  // namespace tessaly::testing
