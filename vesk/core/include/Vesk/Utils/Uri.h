#pragma once

#include <Vesk/Core/Export.h>

#include <boost/shared_ptr.hpp>

#include <string>

namespace Vesk {
namespace Utils {

// A URI found in a string by the generic syntax (RFC 3986) and split into scheme, authority
// and path, or built from them. Immutable; safe to share between threads.
//
// Decoding resolves every percent-escape, %00 included, so a decoded path may hold NUL bytes
// or ".." segments: code that makes a file path from one checks hasSafePath first.
class VESK_CORE_API Uri {
public:
    // The first match anywhere in the text; null when the text is empty or holds none.
    // Authority and path come out decoded; the text is kept unchanged.
    static boost::shared_ptr<Uri> parse(std::string const& text);
    // The path is normalised (empty segments dropped, each remaining one led by "/"); the
    // text is the scheme, "://" and the encoded authority and path.
    static boost::shared_ptr<Uri> fromParts(std::string const& scheme, std::string const& authority,
                                            std::string const& path);

    Uri(Uri const& other);
    Uri& operator=(Uri const& other);
    virtual ~Uri();

    boost::shared_ptr<std::string> getScheme() const;
    boost::shared_ptr<std::string> getAuthority() const;
    boost::shared_ptr<std::string> getPath() const;
    boost::shared_ptr<std::string> toString() const;

    // False when the decoded authority or path holds a NUL byte, or the path a ".." segment
    // (between slashes or backslashes): such a URI must not name a file.
    bool hasSafePath() const;

private:
    Uri(std::string const& scheme, std::string const& authority, std::string const& path, std::string const& text);

    static std::string escapeString(std::string const& text);
    static std::string unescapeString(std::string const& text);
    friend struct UriTestAccess;

    std::string m_scheme;
    std::string m_authority;
    std::string m_path;
    std::string m_text;
};

} // namespace Utils
} // namespace Vesk
