/*
 * Table-driven check of CookieJar: each case feeds its Set-Cookie values into one jar in order and
 * compares the resulting Cookie header, and empty() must agree with whether that header is empty.
 */
#include "order/web/cookie_jar.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::order::web {
namespace {

struct CookieCase {
    const char* name;
    std::vector<std::string> setCookies;
    std::string header;
};

class CookieJarCases : public ::testing::TestWithParam<CookieCase> {};

TEST_P(CookieJarCases, HeaderAfterSetCookies) {
    CookieJar jar;
    for (const std::string& value : GetParam().setCookies) {
        jar.storeFromSetCookie(value);
    }
    EXPECT_EQ(jar.cookieHeader(), GetParam().header);
    EXPECT_EQ(jar.empty(), GetParam().header.empty());
}

// Attributes after the first semicolon are dropped and the value is split at the first equals
// sign. A repeated name takes the new value but keeps its first position, so b=1, a=2, b=3 gives
// b=3; a=2. Max-Age of zero or below removes the name, while an entry with no equals sign, an
// empty name or any control byte, NUL and DEL included, is ignored whole.
INSTANTIATE_TEST_SUITE_P(Table,
                         CookieJarCases,
                         ::testing::Values(CookieCase{"None", {}, ""},
                                           CookieCase{
                                               "AttributesDropped",
                                               {"SID=abc; Path=/; HttpOnly; Expires=Wed, 09 Jun 2027 10:18:14 GMT"},
                                               "SID=abc"},
                                           CookieCase{"OrderOfFirstSetKept", {"b=1", "a=2", "b=3"}, "b=3; a=2"},
                                           CookieCase{"BlanksAroundTrimmed", {"  a = 1 ;path=/"}, "a=1"},
                                           CookieCase{"EmptyValueKept", {"a="}, "a="},
                                           CookieCase{"ValueWithEquals", {"t=x=y"}, "t=x=y"},
                                           CookieCase{"MaxAgeZeroRemoves", {"a=1", "b=2", "a=; Max-Age=0"}, "b=2"},
                                           CookieCase{"NegativeMaxAgeRemoves", {"a=1", "a=1; max-age=-5"}, ""},
                                           CookieCase{"PositiveMaxAgeKeeps", {"a=1; Max-Age=3600"}, "a=1"},
                                           CookieCase{"NoEqualsIgnored", {"justtext", "a=1"}, "a=1"},
                                           CookieCase{"EmptyNameIgnored", {"=1"}, ""},
                                           CookieCase{"ControlCharacterIgnored",
                                                      {std::string("a=1\0x", 5),
                                                       "b=\x01",
                                                       "c\x02"
                                                       "d=1",
                                                       "d=2\x7f"},
                                                      ""}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tessaly::order::web
