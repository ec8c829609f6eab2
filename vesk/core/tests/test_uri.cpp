#include <Vesk/Utils/Uri.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Vesk {
namespace Utils {
// Reaches the percent-coding helpers.
struct UriTestAccess {
    static std::string escape(std::string const& s) { return Uri::escapeString(s); }
    static std::string unescape(std::string const& s) { return Uri::unescapeString(s); }
};
} // namespace Utils
} // namespace Vesk

using Vesk::Utils::Uri;
using Vesk::Utils::UriTestAccess;

TEST(VeskUri, ParseTable)
{
    struct Case {
        std::string input, scheme, authority, path;
    };
    Case const cases[] = {
        {"res://u@h:80/a/b%20c?q=1#f", "res", "u@h:80", "/a/b c"},
        {"res:/a/b", "res", "", "a/b"},
        {"note:a@b", "note", "", "a@b"},
        {"urn:", "urn", "", ""},
        {"res://[::1]:80/x", "res", "[::1]:80", "/x"},
        {"res://192.168.0.1/p", "res", "192.168.0.1", "/p"},
        {"1abc:x", "abc", "", "x"},
        {"res://a b/", "res", "a", ""},
        {"res:a b", "res", "", "a"},
        {"RES://Host", "RES", "Host", ""},
        {"ulx://%41uth/%2e%2E/x", "ulx", "Auth", "/../x"},
    };
    for (Case const& c : cases) {
        boost::shared_ptr<Uri> uri = Uri::parse(c.input);
        ASSERT_TRUE(uri) << c.input;
        EXPECT_EQ(c.scheme, *uri->getScheme()) << c.input;
        EXPECT_EQ(c.authority, *uri->getAuthority()) << c.input;
        EXPECT_EQ(c.path, *uri->getPath()) << c.input;
        EXPECT_EQ(c.input, *uri->toString()) << c.input;
    }
}

TEST(VeskUri, NoMatchGivesNull)
{
    EXPECT_FALSE(Uri::parse(""));
    EXPECT_FALSE(Uri::parse("no colon here"));
    EXPECT_FALSE(Uri::parse("://"));
}

TEST(VeskUri, ParsesFromSeveralThreadsAtOnce)
{
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            std::string const host = "h" + std::to_string(t);
            for (int i = 0; i < 200; ++i) {
                boost::shared_ptr<Uri> uri = Uri::parse("res://" + host + "/p" + std::to_string(i));
                if (!uri || *uri->getAuthority() != host || *uri->getPath() != "/p" + std::to_string(i))
                    ++wrong[t];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int count : wrong)
        EXPECT_EQ(0, count);
}

TEST(VeskUri, FromParts)
{
    boost::shared_ptr<Uri> uri = Uri::fromParts("res", "h", "a b//c/");
    ASSERT_TRUE(uri);
    EXPECT_EQ("/a b/c", *uri->getPath());
    EXPECT_EQ("res://h/a%20b/c", *uri->toString());
    EXPECT_EQ("h", *uri->getAuthority());
    EXPECT_EQ("x/y", *Uri::fromParts("", "x", "y")->toString());
    EXPECT_EQ("", *Uri::fromParts("res", "h", "/")->getPath());
    EXPECT_EQ("", *Uri::fromParts("res", "h", "")->getPath());

    // The copy keeps every part; getters hand out fresh strings.
    Uri copy(*uri);
    *copy.getPath() = "changed";
    EXPECT_EQ("/a b/c", *copy.getPath());
}

TEST(VeskUri, PercentCoding)
{
    EXPECT_EQ("a%2Db%7Ec", UriTestAccess::escape("a-b~c"));
    EXPECT_EQ("%25", UriTestAccess::escape("%"));
    EXPECT_EQ("#&./:=?@_azAZ09", UriTestAccess::escape("#&./:=?@_azAZ09"));
    EXPECT_EQ("%C3%A9%20%2B", UriTestAccess::escape("\xC3\xA9 +"));
    EXPECT_EQ("A%4", UriTestAccess::unescape("%41%4"));
    EXPECT_EQ("%zz", UriTestAccess::unescape("%zz"));
    EXPECT_EQ("ab", UriTestAccess::unescape("%61b"));
    EXPECT_EQ("%6", UriTestAccess::unescape("%6"));
    EXPECT_EQ(std::string("a\0b", 3), UriTestAccess::unescape("a%00b"));
}

TEST(VeskUri, SafePathRefusesNulAndParentSegments)
{
    struct Case {
        std::string input;
        bool safe;
    };
    Case const cases[] = {
        {"ulx://book/images/a.png", true},
        {"ulx://book/images/a..png", true},
        {"ulx://book/..hidden", true},
        {"ulx://book/images/%00.png", false},
        {"ulx://bo%00ok/a.png", false},
        {"ulx://book/../etc/passwd", false},
        {"ulx://book/a/%2E%2E/b", false},
        {"ulx://book/a/..", false},
        {"ulx:..", false},
        {"ulx://book/a%5C..%5Cb", false}, // backslashes count as separators too
    };
    for (Case const& c : cases) {
        boost::shared_ptr<Uri> uri = Uri::parse(c.input);
        ASSERT_TRUE(uri) << c.input;
        EXPECT_EQ(c.safe, uri->hasSafePath()) << c.input;
    }
    EXPECT_FALSE(Uri::fromParts("ulx", "book", "a/../b")->hasSafePath());
}
