/*
 * Checks how a server address text becomes a host and a port, and how the web and FTP addresses
 * come from environment variables over a build-time default. A table of good texts runs through
 * one parameterised test, and every bad text must throw std::invalid_argument. A small guard class
 * sets or clears an environment variable for one scope and puts back what was there before, so the
 * configuration tests leave the process environment as they found it.
 */
#include "order/net/service_address.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace tessaly::order::net {
namespace {

// One good text, the default port passed in, and the host and port expected back; the default port
// is used only when the text names none, as the HostOnly and Ipv6NoPort rows show.
struct AddressCase {
    const char* name;
    const char* text;
    std::uint16_t defaultPort;
    const char* host;
    std::uint16_t port;
};

class ParseServerAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ParseServerAddress, SplitsHostAndPort) {
    const AddressCase& c = GetParam();
    const ServerAddress address = parseServerAddress(c.text, c.defaultPort);
    EXPECT_EQ(address.host, c.host);
    EXPECT_EQ(address.port, c.port);
}

// The lambda names each instance after its row's name field; Google Test requires these names to
// be unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases,
                         ParseServerAddress,
                         ::testing::Values(AddressCase{"HostOnlyWeb", "www.example.com", 80, "www.example.com", 80},
                                           AddressCase{"HostOnlyFtp", "ftp.example.com", 21, "ftp.example.com", 21},
                                           AddressCase{"WithPort", "127.0.0.1:8080", 80, "127.0.0.1", 8080},
                                           AddressCase{"HighestPort", "h:65535", 80, "h", 65535},
                                           AddressCase{"Ipv6Bracketed", "[::1]:2121", 21, "::1", 2121},
                                           AddressCase{"Ipv6NoPort", "[::1]", 80, "::1", 80}),
                         [](const auto& param) { return std::string(param.param.name); });

// Each text must be refused: an empty host, a port that is empty, zero, past 65535, signed or
// followed by other characters, an unclosed or empty bracket, and any blank, control character or
// slash.
TEST(ParseServerAddressErrors, RefusesBadText) {
    for (const char* bad : {"",
                            ":80",
                            "host:",
                            "host:0",
                            "host:65536",
                            "host:80x",
                            "host:-1",
                            "host:8 0",
                            "[::1",
                            "[::1]x",
                            "[]:80",
                            "ho\rst",
                            "host\n",
                            "a b",
                            "host/path"}) {
        EXPECT_THROW((void)parseServerAddress(bad, 80), std::invalid_argument) << '"' << bad << '"';
    }
}

// Saves the variable's value when built, applies the new value, and restores the saved value or
// removes the variable when destroyed; mName is only pointed to, so the name must outlive the
// guard, which string literals do.
class EnvironmentVariable {
   public:
    EnvironmentVariable(const char* name, std::optional<std::string> value) : mName(name) {
        if (const char* old = std::getenv(name)) {
            mOld = old;
        }
        set(value);
    }
    ~EnvironmentVariable() { set(mOld); }

   private:
    // An empty optional unsets the variable, while an empty string sets it to empty; the test
    // below checks both states.
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(mName, value->c_str(), 1);
        } else {
            ::unsetenv(mName);
        }
    }
    const char* mName;
    std::optional<std::string> mOld;
};

TEST(ServerAddressConfiguration, EnvironmentOverridesBuildDefault) {
    EnvironmentVariable web("TESSALY_WEB_SERVER", "10.1.2.3:8081");
    EnvironmentVariable ftp("TESSALY_FTP_SERVER", "ftp.local");
    EXPECT_EQ(webServerAddress().host, "10.1.2.3");
    EXPECT_EQ(webServerAddress().port, 8081);
    EXPECT_EQ(ftpServerAddress().host, "ftp.local");
    EXPECT_EQ(ftpServerAddress().port, 21);
}

// An absent variable and an empty one must both give the address parsed from the build default
// macro, with 80 as the web default port and 21 as the FTP one.
TEST(ServerAddressConfiguration, UnsetOrEmptyEnvironmentUsesBuildDefault) {
    for (std::optional<std::string> value : {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        EnvironmentVariable web("TESSALY_WEB_SERVER", value);
        EnvironmentVariable ftp("TESSALY_FTP_SERVER", value);
        const ServerAddress expectedWeb = parseServerAddress(TESSALY_DEFAULT_WEB_SERVER, 80);
        const ServerAddress expectedFtp = parseServerAddress(TESSALY_DEFAULT_FTP_SERVER, 21);
        EXPECT_EQ(webServerAddress().host, expectedWeb.host);
        EXPECT_EQ(webServerAddress().port, expectedWeb.port);
        EXPECT_EQ(ftpServerAddress().host, expectedFtp.host);
        EXPECT_EQ(ftpServerAddress().port, expectedFtp.port);
    }
}

// A value that is set but cannot be parsed is not replaced by the default; the parse error reaches
// the caller.
TEST(ServerAddressConfiguration, BadEnvironmentValueIsAnError) {
    EnvironmentVariable web("TESSALY_WEB_SERVER", "host:notaport");
    EXPECT_THROW((void)webServerAddress(), std::invalid_argument);
}

}  // namespace
}  // namespace tessaly::order::net
