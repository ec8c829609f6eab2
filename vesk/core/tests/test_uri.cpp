/*
 * Checks that Uri splits a text into scheme, authority and path, decodes percent escapes, builds
 * uris from parts and refuses paths with a NUL or a parent segment. Tables pin single cases, two
 * randomised tests compare Uri::parse with a regular expression on 60000 texts, and the last test
 * feeds it inputs of a megabyte and more. The expression side decodes with the same unescape
 * helper as the parser's tests, so the comparison is about where the text is split, not about
 * decoding.
 */
#include <Vesk/Utils/Uri.h>

#include <boost/xpressive/xpressive_dynamic.hpp>
#include <gtest/gtest.h>

#include <random>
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
    // Each thread writes only its own slot, so the counters need no lock. The threads merely
    // count; the expectations run on the main thread after the joins.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            // Every thread has its own host name, so state shared by mistake between parses would
            // show up as a foreign authority or path.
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
    // The path is given undecoded and gets tidied: a leading slash is added, and empty segments
    // and the trailing slash go. "a b//c/" becomes "/a b/c", and only toString escapes the space.
    boost::shared_ptr<Uri> uri = Uri::fromParts("res", "h", "a b//c/");
    ASSERT_TRUE(uri);
    EXPECT_EQ("/a b/c", *uri->getPath());
    EXPECT_EQ("res://h/a%20b/c", *uri->toString());
    EXPECT_EQ("h", *uri->getAuthority());
    // With an empty scheme the text is just authority, slash and path, without any prefix.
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
    // Hyphen and tilde are escaped too, although the generic URI syntax lets them stand unescaped.
    EXPECT_EQ("a%2Db%7Ec", UriTestAccess::escape("a-b~c"));
    EXPECT_EQ("%25", UriTestAccess::escape("%"));
    EXPECT_EQ("#&./:=?@_azAZ09", UriTestAccess::escape("#&./:=?@_azAZ09"));
    // Escaping works byte by byte, so the two UTF-8 bytes of one accented letter become two
    // escapes.
    EXPECT_EQ("%C3%A9%20%2B", UriTestAccess::escape("\xC3\xA9 +"));
    // An escape that is cut short or has no hex digits is copied as it stands. A whole one takes
    // exactly two digits, so "%61b" is "ab" and the b is left alone.
    EXPECT_EQ("A%4", UriTestAccess::unescape("%41%4"));
    EXPECT_EQ("%zz", UriTestAccess::unescape("%zz"));
    EXPECT_EQ("ab", UriTestAccess::unescape("%61b"));
    EXPECT_EQ("%6", UriTestAccess::unescape("%6"));
    // The length is given because a plain literal would end at the NUL and compare as "a".
    EXPECT_EQ(std::string("a\0b", 3), UriTestAccess::unescape("a%00b"));
}

TEST(VeskUri, SafePathRefusesNulAndParentSegments)
{
    struct Case {
        std::string input;
        bool safe;
    };
    // The verdict is made on decoded text, so %2E%2E counts as two dots and %00 as a NUL, which is
    // refused in the authority as well. Only a segment of exactly two dots is refused; "a..png"
    // and "..hidden" pass.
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
    // fromParts keeps the parent segment instead of resolving it, so the check must catch it here
    // too.
    EXPECT_FALSE(Uri::fromParts("ulx", "book", "a/../b")->hasSafePath());
}

namespace {

// The generic-syntax expression the parser once matched with: its leftmost match gives the
// parts the scanner must find (groups: 1 scheme, 3 userinfo, 4 host, 5 port, 6-8 paths).
char const kGenericSyntax[] =
    "([A-Za-z][A-Za-z0-9+\\-.]*):(?:(//)(?:((?:[A-Za-z0-9\\-._~!$&'()*+,;=:]|%[0-9A-Fa-f]{2})*)@)?((?:\\[(?:(?:(?:(?:[0-9A-Fa-f]{1,4}:){6}|::(?:[0-9A-Fa-f]{1,4}:){5}|(?:[0-9A-Fa-f]{1,4})?::(?:[0-9A-Fa-f]{1,4}:){4}|(?:(?:[0-9A-Fa-f]{1,4}:){0,1}[0-9A-Fa-f]{1,4})?::(?:[0-9A-Fa-f]{1,4}:){3}|(?:(?:[0-9A-Fa-f]{1,4}:){0,2}[0-9A-Fa-f]{1,4})?::(?:[0-9A-Fa-f]{1,4}:){2}|(?:(?:[0-9A-Fa-f]{1,4}:){0,3}[0-9A-Fa-f]{1,4})?::[0-9A-Fa-f]{1,4}:|(?:(?:[0-9A-Fa-f]{1,4}:){0,4}[0-9A-Fa-f]{1,4})?::)(?:[0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?))|(?:(?:[0-9A-Fa-f]{1,4}:){0,5}[0-9A-Fa-f]{1,4})?::[0-9A-Fa-f]{1,4}|(?:(?:[0-9A-Fa-f]{1,4}:){0,6}[0-9A-Fa-f]{1,4})?::)|[Vv][0-9A-Fa-f]+\\.[A-Za-z0-9\\-._~!$&'()*+,;=:]+)\\]|(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)|(?:[A-Za-z0-9\\-._~!$&'()*+,;=]|%[0-9A-Fa-f]{2})*))(?::([0-9]*))?((?:/(?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})*)*)|/((?:(?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})+(?:/(?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})*)*)?)|((?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})+(?:/(?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})*)*)|)(?:\\?((?:[A-Za-z0-9\\-._~!$&'()*+,;=:@/?]|%[0-9A-Fa-f]{2})*))?(?:\\#((?:[A-Za-z0-9\\-._~!$&'()*+,;=:@/?]|%[0-9A-Fa-f]{2})*))?";

// "scheme|authority|path" as the expression splits and the parser decodes, or "none".
std::string byExpression(std::string const& text)
{
    using namespace boost::xpressive;
    // Static, so the long expression is compiled once and not for each of the many thousand texts.
    static sregex const expression = sregex::compile(kGenericSyntax);
    smatch m;
    if (text.empty() || !regex_search(text, m, expression))
        return "none";
    std::string authority = m[3].length() > 0 ? m[3].str() + "@" : std::string();
    authority += m[4].str();
    if (m[5].length() > 0)
        authority += ":" + m[5].str();
    // Groups 6, 7 and 8 belong to alternative branches, so at most one of them holds text and
    // joining them picks that one.
    return m[1].str() + "|" + UriTestAccess::unescape(authority) + "|"
        + UriTestAccess::unescape(m[6].str() + m[7].str() + m[8].str());
}

// Brings the parser's result into the form byExpression returns, so the two can be compared as
// plain strings.
std::string byParser(std::string const& text)
{
    boost::shared_ptr<Uri> uri = Uri::parse(text);
    if (!uri)
        return "none";
    return *uri->getScheme() + "|" + *uri->getAuthority() + "|" + *uri->getPath();
}

} // namespace

TEST(VeskUri, ScannerSplitsAsTheGenericSyntaxExpression)
{
    // Texts made of pieces that meet every branch of the grammar: IP literals in all their
    // short forms, IPv4 numbers at and past 255, escapes whole and cut, user info, ports,
    // several candidate schemes.
    std::vector<std::string> const pieces = {
        "res:", "a1:", "1x:", ":", "//", "/", "@", "[", "]", "::", "ff:", "1", "25", "255", "256", "0", "01", "199",
        ".", "1.2.3.", "v1.", "V", "x", "%4", "%zz", "?", "#", " ", "-", "+", "~", "!", "u:p@", ":80", "[::1]",
        "[1:2:3:4:5:6:7:8]", "[::ffff:1.2.3.4]", "[1::]", "[v7.a:b]", "a.b", "%41",
    };
    // A fixed seed keeps a failure repeatable, and the assertion prints the text that caused it.
    std::mt19937 random(53);
    // A length of 0 is allowed and makes an empty text, for which both sides must say "none".
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1), length(0, 9);
    for (int i = 0; i < 30000; ++i) {
        std::string text;
        for (size_t n = length(random); n > 0; --n)
            text += pieces[pick(random)];
        ASSERT_EQ(byExpression(text), byParser(text)) << text;
    }
    // Bracketed hosts: up to nine groups with or without a gap, some ending in an IPv4
    // address, some with a stray piece; and future forms.
    std::vector<std::string> const groups = {"1", "ab", "ffff", "12345", "1.2.3.4", "256.1.1.1"};
    std::vector<std::string> const strays = {":", "::", ".", "v1.", "vff.", "v1.x", "vg.x", "V.x", "x", "[", "%41"};
    std::uniform_int_distribution<size_t> group(0, groups.size() - 1), stray(0, strays.size() - 1), count(0, 9),
        coin(0, 3);
    for (int i = 0; i < 30000; ++i) {
        size_t const n = count(random);
        std::vector<std::string> parts;
        for (size_t k = 0; k < n; ++k)
            parts.push_back(groups[group(random)]);
        // Half of the rounds get a gap somewhere from 0 to n. The value n + 1 is never reached by
        // the loop below and so stands for no gap.
        size_t const gap = coin(random) < 2 ? std::uniform_int_distribution<size_t>(0, n)(random) : n + 1;
        std::string inner;
        // k runs up to n inclusive so that the gap can also follow the last group. The groups 1
        // and ab give "1::ab" with gap 1, "1:ab::" with gap 2 and "1:ab" without one.
        for (size_t k = 0; k <= n; ++k) {
            if (k == gap)
                inner += "::";
            else if (k > 0 && k < n)
                inner += ":";
            if (k < n)
                inner += parts[k];
        }
        // One round in four gets a stray piece at a random place, the very end included, so that
        // malformed hosts are compared as well.
        if (coin(random) == 0)
            inner.insert(std::uniform_int_distribution<size_t>(0, inner.size())(random), strays[stray(random)]);
        std::string const text = "res://[" + inner + "]:8/p";
        ASSERT_EQ(byExpression(text), byParser(text)) << text;
    }
}

TEST(VeskUri, MegabyteUrisParseWithoutDeepRecursion)
{
    // 1048576 characters. The escapes are three characters each, so size / 3 of them fill nearly
    // the same length and decode to 349525 letters A.
    std::size_t const size = 1 << 20;
    std::string const segment(size, 'a');
    std::string escapes;
    for (std::size_t i = 0; i < size / 3; ++i)
        escapes += "%41";
    struct Case {
        std::string input, scheme, authority, path;
    };
    // Each row makes one part of the grammar very long, which a scanner that recursed per
    // character could not survive. A malformed bracketed host leaves authority and path empty. The
    // last IPv4 number takes at most three digits, so the match ends at 1.2.3.111. In the last two
    // rows the scheme is found only behind a megabyte of text that cannot begin it.
    Case const cases[] = {
        {"res://h/" + segment, "res", "h", "/" + segment},
        {"res://h/p?" + escapes, "res", "h", "/p"},
        {"res://h/p#" + escapes, "res", "h", "/p"},
        {"res://" + escapes + "/x", "res", std::string(size / 3, 'A'), "/x"},
        {"res:" + escapes, "res", "", std::string(size / 3, 'A')},
        {"res:/" + segment + "/" + segment, "res", "", segment + "/" + segment},
        {"res://" + segment + ":80", "res", segment + ":80", ""},
        {"res://[" + std::string(size, ':') + "]/x", "res", "", ""},
        {"res://[" + std::string(size, '1') + "]/x", "res", "", ""},
        {"res://1.2.3." + std::string(size, '1'), "res", "1.2.3.111", ""},
        {std::string(size, '+') + "res:x", "res", "", "x"},
        {std::string(size, 'a') + " res:x", "res", "", "x"},
    };
    for (Case const& c : cases) {
        boost::shared_ptr<Uri> uri = Uri::parse(c.input);
        ASSERT_TRUE(uri) << c.input.substr(0, 20);
        EXPECT_EQ(c.scheme, *uri->getScheme()) << c.input.substr(0, 20);
        // Compared inside EXPECT_TRUE so that a mismatch does not print strings of a megabyte; the
        // first 20 characters are enough to tell the row.
        EXPECT_TRUE(c.authority == *uri->getAuthority()) << c.input.substr(0, 20);
        EXPECT_TRUE(c.path == *uri->getPath()) << c.input.substr(0, 20);
    }
    // No scheme anywhere: letters without a colon, and a megabyte of colons.
    EXPECT_FALSE(Uri::parse(segment));
    EXPECT_FALSE(Uri::parse(std::string(size, ':')));
    // A digit may stand within a scheme but not begin one, so there is nothing usable before this
    // colon.
    EXPECT_FALSE(Uri::parse(std::string(size, '1') + ":x"));
}
