#include <Vesk/Utils/Uri.h>

#include <boost/make_shared.hpp>

namespace Vesk {
namespace Utils {

namespace {

// The generic syntax of RFC 3986, scanned left to right without backtracking or recursion:
// the first position where a scheme and its ":" stand gives the URI, and each part takes
// the longest run it can, in the order the grammar tries its alternatives. Query and
// fragment are not kept apart, so the scan ends after the path.

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isSchemeChar(char c) { return isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'; }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool isSubDelim(char c)
{
    switch (c) {
    case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// The characters a part takes besides percent-escapes.
enum class Part { UserInfo, RegName, PathChar };

bool takes(Part part, char c)
{
    if (isUnreserved(c) || isSubDelim(c))
        return true;
    switch (part) {
    case Part::UserInfo:
        return c == ':';
    case Part::RegName:
        return false;
    case Part::PathChar:
        return c == ':' || c == '@';
    }
    return false;
}

// The end of the longest run from at of the part's characters and "%" with two hex digits.
size_t run(std::string const& s, size_t at, Part part)
{
    while (at < s.size()) {
        if (takes(part, s[at]))
            ++at;
        else if (s[at] == '%' && at + 2 < s.size() && hexValue(s[at + 1]) >= 0 && hexValue(s[at + 2]) >= 0)
            at += 3;
        else
            break;
    }
    return at;
}

// The end of the "/"-led segments from at.
size_t segments(std::string const& s, size_t at)
{
    while (at < s.size() && s[at] == '/')
        at = run(s, at + 1, Part::PathChar);
    return at;
}

size_t digits(std::string const& s, size_t at)
{
    while (at < s.size() && isDigit(s[at]))
        ++at;
    return at;
}

// One to three digits of a value up to 255, leading zeros allowed, as the whole text.
bool isOctet(std::string const& s, size_t begin, size_t end)
{
    if (end <= begin || end - begin > 3 || digits(s, begin) != end)
        return false;
    int value = 0;
    for (size_t i = begin; i < end; ++i)
        value = value * 10 + (s[i] - '0');
    return value <= 255;
}

bool isIPv4(std::string const& s, size_t begin, size_t end)
{
    for (int i = 0; i < 3; ++i) {
        size_t const dot = s.find('.', begin);
        if (dot == std::string::npos || dot >= end || !isOctet(s, begin, dot))
            return false;
        begin = dot + 1;
    }
    return isOctet(s, begin, end);
}

bool isH16(std::string const& s, size_t begin, size_t end)
{
    if (end <= begin || end - begin > 4)
        return false;
    for (size_t i = begin; i < end; ++i)
        if (hexValue(s[i]) < 0)
            return false;
    return true;
}

// The pieces between ":" in [begin, end), counted in 16-bit groups (a final IPv4 address
// counts two); -1 when a piece is empty or malformed. An empty range has no pieces.
int groups(std::string const& s, size_t begin, size_t end, bool ipv4Last)
{
    if (begin == end)
        return 0;
    int count = 0;
    for (;;) {
        size_t colon = s.find(':', begin);
        if (colon == std::string::npos || colon > end)
            colon = end;
        if (colon == end && ipv4Last && isIPv4(s, begin, end))
            return count + 2;
        if (!isH16(s, begin, colon))
            return -1;
        ++count;
        if (colon == end)
            return count;
        begin = colon + 1;
    }
}

bool isIPv6(std::string const& s, size_t begin, size_t end)
{
    size_t const gap = s.find("::", begin);
    if (gap == std::string::npos || gap + 2 > end)
        return groups(s, begin, end, true) == 8;
    int const left = groups(s, begin, gap, false);
    int const right = groups(s, gap + 2, end, true);
    return left >= 0 && right >= 0 && left + right <= 7;
}

bool isIPvFuture(std::string const& s, size_t begin, size_t end)
{
    if (end - begin < 4 || (s[begin] != 'v' && s[begin] != 'V'))
        return false;
    size_t at = begin + 1;
    while (at < end && hexValue(s[at]) >= 0)
        ++at;
    if (at == begin + 1 || at >= end || s[at] != '.' || at + 1 == end)
        return false;
    for (++at; at < end; ++at)
        if (!takes(Part::UserInfo, s[at]))
            return false;
    return true;
}

// The end of an IPv4 address at at as the grammar meets it in a host: the first three
// numbers whole, the last one as far as its first fitting alternative reaches; at itself
// when there is none.
size_t ipv4Host(std::string const& s, size_t at)
{
    size_t const start = at;
    for (int i = 0; i < 3; ++i) {
        size_t const end = digits(s, at);
        if (!isOctet(s, at, end) || end == s.size() || s[end] != '.')
            return start;
        at = end + 1;
    }
    auto digitAt = [&s](size_t i) { return i < s.size() && isDigit(s[i]); };
    auto inRange = [&s](size_t i, char low, char high) { return i < s.size() && s[i] >= low && s[i] <= high; };
    if (!digitAt(at))
        return start;
    if (s[at] == '2' && inRange(at + 1, '5', '5') && inRange(at + 2, '0', '5'))
        return at + 3;
    if (s[at] == '2' && inRange(at + 1, '0', '4') && digitAt(at + 2))
        return at + 3;
    if ((s[at] == '0' || s[at] == '1') && digitAt(at + 1))
        return at + (digitAt(at + 2) ? 3 : 2);
    return at + (digitAt(at + 1) ? 2 : 1);
}

// The end of the host at at: an IP literal in brackets, an IPv4 address or a (possibly
// empty) registered name, tried in that order.
size_t host(std::string const& s, size_t at)
{
    if (at < s.size() && s[at] == '[') {
        size_t const close = s.find(']', at + 1);
        if (close != std::string::npos && (isIPv6(s, at + 1, close) || isIPvFuture(s, at + 1, close)))
            return close + 1;
    }
    size_t const ipv4 = ipv4Host(s, at);
    return ipv4 != at ? ipv4 : run(s, at, Part::RegName);
}

bool isKept(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == '&'
        || c == '.' || c == '/' || c == ':' || c == '=' || c == '?' || c == '@' || c == '_';
}

} // namespace

boost::shared_ptr<Uri> Uri::parse(std::string const& text)
{
    size_t const n = text.size();
    // The scheme: a letter, letters, digits, "+", "-" or "." up to a ":". Every start inside
    // one run ends where the run ends, so a run without ":" is passed over whole.
    size_t begin = 0, colon = n;
    while (begin < n) {
        if (!isAlpha(text[begin])) {
            ++begin;
            continue;
        }
        size_t end = begin + 1;
        while (end < n && isSchemeChar(text[end]))
            ++end;
        if (end < n && text[end] == ':') {
            colon = end;
            break;
        }
        begin = end + 1;
    }
    if (colon == n)
        return boost::shared_ptr<Uri>();

    std::string authority, path;
    size_t const at = colon + 1;
    if (text.compare(at, 2, "//") == 0) {
        size_t hostStart = at + 2;
        size_t const userEnd = run(text, hostStart, Part::UserInfo);
        if (userEnd < n && text[userEnd] == '@') {
            if (userEnd > hostStart)
                authority = text.substr(hostStart, userEnd - hostStart) + "@";
            hostStart = userEnd + 1;
        }
        size_t const hostEnd = host(text, hostStart);
        authority += text.substr(hostStart, hostEnd - hostStart);
        size_t pathStart = hostEnd;
        if (hostEnd < n && text[hostEnd] == ':') {
            pathStart = digits(text, hostEnd + 1);
            if (pathStart > hostEnd + 1)
                authority += text.substr(hostEnd, pathStart - hostEnd);
        }
        path = text.substr(pathStart, segments(text, pathStart) - pathStart);
    } else if (at < n && text[at] == '/') {
        // An absolute path without authority: the part after its first "/".
        size_t const first = run(text, at + 1, Part::PathChar);
        size_t const end = first > at + 1 ? segments(text, first) : at + 1;
        path = text.substr(at + 1, end - at - 1);
    } else {
        size_t const first = run(text, at, Part::PathChar);
        if (first > at)
            path = text.substr(at, segments(text, first) - at);
    }
    return boost::shared_ptr<Uri>(
        new Uri(text.substr(begin, colon - begin), unescapeString(authority), unescapeString(path), text));
}

boost::shared_ptr<Uri> Uri::fromParts(std::string const& scheme, std::string const& authority, std::string const& path)
{
    std::string normalised;
    std::string::size_type start = 0;
    while (start <= path.size()) {
        std::string::size_type end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start)
            normalised += "/" + path.substr(start, end - start);
        start = end + 1;
    }
    std::string text = scheme.empty() ? std::string() : scheme + "://";
    text += escapeString(authority + normalised);
    return boost::shared_ptr<Uri>(new Uri(scheme, authority, normalised, text));
}

Uri::Uri(std::string const& scheme, std::string const& authority, std::string const& path, std::string const& text)
    : m_scheme(scheme), m_authority(authority), m_path(path), m_text(text)
{
}

Uri::Uri(Uri const& other) = default;
Uri& Uri::operator=(Uri const& other) = default;
Uri::~Uri() {}

boost::shared_ptr<std::string> Uri::getScheme() const { return boost::make_shared<std::string>(m_scheme); }
boost::shared_ptr<std::string> Uri::getAuthority() const { return boost::make_shared<std::string>(m_authority); }
boost::shared_ptr<std::string> Uri::getPath() const { return boost::make_shared<std::string>(m_path); }
boost::shared_ptr<std::string> Uri::toString() const { return boost::make_shared<std::string>(m_text); }

bool Uri::hasSafePath() const
{
    if (m_authority.find('\0') != std::string::npos || m_path.find('\0') != std::string::npos)
        return false;
    std::string::size_type start = 0;
    while (start <= m_path.size()) {
        std::string::size_type end = m_path.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = m_path.size();
        if (m_path.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

std::string Uri::escapeString(std::string const& text)
{
    static char const kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (isKept(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string Uri::unescapeString(std::string const& text)
{
    std::string out;
    out.reserve(text.size());
    std::string::size_type i = 0;
    while (i + 2 < text.size()) {
        int const high = text[i] == '%' ? hexValue(text[i + 1]) : -1;
        int const low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low >= 0) {
            out += static_cast<char>(high * 16 + low);
            i += 3;
        } else {
            out += text[i];
            ++i;
        }
    }
    out.append(text, i, std::string::npos);
    return out;
}

} // namespace Utils
} // namespace Vesk
