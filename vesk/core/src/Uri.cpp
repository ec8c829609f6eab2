#include <Vesk/Utils/Uri.h>

#include <boost/make_shared.hpp>
#include <boost/xpressive/xpressive_dynamic.hpp>

namespace Vesk {
namespace Utils {

namespace {

// RFC 3986, groups: 1 scheme, 2 "//", 3 userinfo, 4 host, 5 port, 6 path after an authority,
// 7 absolute path without authority (after its first "/"), 8 rootless path, 9 query,
// 10 fragment.
char const kUriExpression[] =
    "([A-Za-z][A-Za-z0-9+\\-.]*):(?:(//)(?:((?:[A-Za-z0-9\\-._~!$&'()*+,;=:]|%[0-9A-Fa-f]{2})*)@)?((?:\\[(?:(?:(?:(?:[0-9A-Fa-f]{1,4}:){6}|::(?:[0-9A-Fa-f]{1,4}:){5}|(?:[0-9A-Fa-f]{1,4})?::(?:[0-9A-Fa-f]{1,4}:){4}|(?:(?:[0-9A-Fa-f]{1,4}:){0,1}[0-9A-Fa-f]{1,4})?::(?:[0-9A-Fa-f]{1,4}:){3}|(?:(?:[0-9A-Fa-f]{1,4}:){0,2}[0-9A-Fa-f]{1,4})?::(?:[0-9A-Fa-f]{1,4}:){2}|(?:(?:[0-9A-Fa-f]{1,4}:){0,3}[0-9A-Fa-f]{1,4})?::[0-9A-Fa-f]{1,4}:|(?:(?:[0-9A-Fa-f]{1,4}:){0,4}[0-9A-Fa-f]{1,4})?::)(?:[0-9A-Fa-f]{1,4}:[0-9A-Fa-f]{1,4}|(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?))|(?:(?:[0-9A-Fa-f]{1,4}:){0,5}[0-9A-Fa-f]{1,4})?::[0-9A-Fa-f]{1,4}|(?:(?:[0-9A-Fa-f]{1,4}:){0,6}[0-9A-Fa-f]{1,4})?::)|[Vv][0-9A-Fa-f]+\\.[A-Za-z0-9\\-._~!$&'()*+,;=:]+)\\]|(?:(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)|(?:[A-Za-z0-9\\-._~!$&'()*+,;=]|%[0-9A-Fa-f]{2})*))(?::([0-9]*))?((?:/(?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})*)*)|/((?:(?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})+(?:/(?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})*)*)?)|((?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})+(?:/(?:[A-Za-z0-9\\-._~!$&'()*+,;=:@]|%[0-9A-Fa-f]{2})*)*)|)(?:\\?((?:[A-Za-z0-9\\-._~!$&'()*+,;=:@/?]|%[0-9A-Fa-f]{2})*))?(?:\\#((?:[A-Za-z0-9\\-._~!$&'()*+,;=:@/?]|%[0-9A-Fa-f]{2})*))?";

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

bool isKept(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '#' || c == '&'
        || c == '.' || c == '/' || c == ':' || c == '=' || c == '?' || c == '@' || c == '_';
}

} // namespace

boost::shared_ptr<Uri> Uri::parse(std::string const& text)
{
    using namespace boost::xpressive;
    if (text.empty())
        return boost::shared_ptr<Uri>();
    // Compiled once; matching leaves the compiled expression unchanged.
    static sregex const expression = sregex::compile(kUriExpression);
    smatch match;
    if (!regex_search(text, match, expression))
        return boost::shared_ptr<Uri>();
    std::string authority;
    if (match[3].length() > 0)
        authority += match[3].str() + "@";
    authority += match[4].str();
    if (match[5].length() > 0)
        authority += ":" + match[5].str();
    std::string const path = match[6].str() + match[7].str() + match[8].str();
    return boost::shared_ptr<Uri>(new Uri(match[1].str(), unescapeString(authority), unescapeString(path), text));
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
