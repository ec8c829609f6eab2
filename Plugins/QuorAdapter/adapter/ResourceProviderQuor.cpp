/*
 * Resolves names to the resources of an opened book and hands them out as byte streams, decoded
 * images or configured plug-ins. A name is first turned into a symbol id, the id fetches the
 * resource from the shared book content, and the resource then yields a stream or the properties
 * that tell its format. Plug-in creation branches on that format. Most failures travel back as
 * null pointers, while loading an image throws when there is no stream. The static URI helpers
 * convert between ids and URIs, and name resolution uses one of them.
 */
#include "ResourceProviderQuor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <boost/make_shared.hpp>

#include <Vesk/Core/Exception.h>
#include <Vesk/Core/PluginManager.h>
#include <Vesk/Core/VeskPlugin.h>
#include <Vesk/Feature/Image.h>
#include <Vesk/Plugin/Manifests.h>
#include <Vesk/Utils/Uri.h>

#include "IonParser.h"
#include "PluginParserHandler.h"
#include "PropertyList.h"
#include "ResourceStreamAdapter.h"
#include "UlxSymbols.h"

namespace Vesk {
namespace Plugin {
namespace {

// Must stay in lower case: createResourceIdFromUri folds a URI's scheme to lower case before
// comparing it with this.
const char kScheme[] = "ulx";
const char kSeparator[] = "/";
const char kHtmlMediaType[] = "plugin/ulx-html-article";
const char kWebViewPluginId[] = "WebViewPlugin";
const char kImagePluginId[] = "ImageVesk";

// A new plug-in of that id, empty unless it is an on-screen plug-in.
boost::shared_ptr<Core::OnScreenPlugin> newOnScreenPlugin(std::string const& id)
{
    return boost::dynamic_pointer_cast<Core::OnScreenPlugin>(Core::PluginManager::getPluginManager().newInstance(id));
}

void send(Core::VeskPlugin& plugin, Types::Property const& property)
{
    plugin.execute(boost::any(property));
}

}  // namespace

ResourceStreamQuor::ResourceStreamQuor(quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream) : m_stream(std::move(stream)) {}

ResourceStreamQuor::~ResourceStreamQuor() {}

int64_t ResourceStreamQuor::read(void* buffer, int64_t count)
{
    if (!m_stream || !buffer || count <= 0) return 0;
    // The SDK takes an int, so the count is clamped before the cast: 3,000,000,000 becomes
    // 2,147,483,647, and a caller that wants more has to read again. A negative result is reported
    // as 0 below.
    int const n = m_stream->read(buffer, static_cast<int>(std::min<int64_t>(count, std::numeric_limits<int32_t>::max())));
    return n > 0 ? n : 0;
}

bool ResourceStreamQuor::isOpen()
{
    return m_stream && m_stream->isValid();
}

bool ResourceStreamQuor::seek(int64_t position)
{
    return m_stream && m_stream->seek(position);
}

int64_t ResourceStreamQuor::tell()
{
    return m_stream ? m_stream->tell() : 0;
}

int64_t ResourceStreamQuor::getSize()
{
    return m_stream ? m_stream->getSize() : 0;
}

ResourceProviderQuor::ResourceProviderQuor(quorsdk::IDigitalBook const* book) : m_strings(nullptr)
{
    if (!book) return;
    // The SDK's accessors are not const; they leave the book as it is.
    quorsdk::IDigitalBook* sdkBook = const_cast<quorsdk::IDigitalBook*>(book);
    // A failed call may leave something in the pointer. Resetting it makes a null m_content the
    // one sign of missing content that the lookups test.
    if (sdkBook->getBookContent(m_content) != 0) m_content.reset();
    m_strings = sdkBook->getStringTable();
}

// Copies share the book content and string table. The bases are named because a hand-written copy
// constructor would otherwise default-construct them.
ResourceProviderQuor::ResourceProviderQuor(ResourceProviderQuor const& other)
    : Core::ResourceProvider(other), Feature::ImageProvider(other), Feature::PluginProvider(other),
      m_content(other.m_content), m_strings(other.m_strings)
{
}

ResourceProviderQuor& ResourceProviderQuor::operator=(ResourceProviderQuor const& other)
{
    m_content = other.m_content;
    m_strings = other.m_strings;
    return *this;
}

ResourceProviderQuor::~ResourceProviderQuor() {}

// Tries a decimal id, then a resource path, then a symbol name, and writes id only on success. A
// number is accepted without asking the content whether such a resource exists, so it resolves
// even when m_content is null; getResource therefore tests m_content itself and may still find
// nothing.
bool ResourceProviderQuor::getSymbolIDFromName(quorsdk::SymbolID& id, std::string const& name) const
{
    std::istringstream number(name);
    quorsdk::SymbolID value = 0;
    number >> value;
    // Both tests are needed: "12" parses and reaches the end, "12/img" parses 12 but stops early
    // and goes on as a name, and "abc" fails to parse.
    if (!number.fail() && number.eof()) {
        id = value;
        return true;
    }
    if (!m_content) return false;
    boost::shared_ptr<std::string> fromUri = createResourceIdFromUri(name);
    std::string const& resourceId = fromUri && !fromUri->empty() ? *fromUri : name;
    int32_t found = 0;
    // The path lookup runs first, so a text that is both a path and a symbol name resolves as the
    // path.
    if (m_content->getResourceIdForPath(found, resourceId.c_str()) == 0 ||
        m_content->findSymbolId(found, resourceId.c_str()) == 0) {
        id = found;
        return true;
    }
    return false;
}

bool ResourceProviderQuor::isValidResourceName(std::string const& name) const
{
    quorsdk::SymbolID id = 0;
    return getSymbolIDFromName(id, name);
}

quorsdk::SharedPtr<quorsdk::IResource> ResourceProviderQuor::getResource(std::string const& name) const
{
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    quorsdk::SymbolID id = 0;
    if (!m_content || !getSymbolIDFromName(id, name)) return resource;
    if (m_content->getResource(resource, id) != 0) resource.reset();
    return resource;
}

Types::ResourceStream* ResourceProviderQuor::createResourceStream(quorsdk::SharedPtr<quorsdk::IResource> const& resource) const
{
    if (!resource) return nullptr;
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> content;
    if (resource->getContentStream(content) != 0 || !content) return nullptr;
    return new ResourceStreamQuor(content);
}

Types::ResourceStream* ResourceProviderQuor::createResourceStream(std::string const& name)
{
    quorsdk::SharedPtr<quorsdk::IResource> resource = getResource(name);
    return resource ? createResourceStream(resource) : nullptr;
}

ResourceFormatQuor::eResourceFormatQuor ResourceProviderQuor::getResourceFormat(quorsdk::SharedPtr<quorsdk::IResource> const& resource) const
{
    if (!resource) return ResourceFormatQuor::eResourceFormatNone;
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties = resource->getPropertyList();
    if (!properties) return ResourceFormatQuor::eResourceFormatNone;
    // The MIME string is tested first, so an HTML article is recognised whatever its format symbol
    // says. A different MIME string settles nothing and falls through to the format symbol, whose
    // payload is read only once isSymbol has confirmed the type.
    quorsdk::PropertyValue const mime = properties->getProperty(quorsdk::kSym_mime);
    if (mime.isString()) {
        char const* text = mime.getCString(m_strings);
        if (text && std::string(text) == kHtmlMediaType) return ResourceFormatQuor::eResourceFormatHtml;
    }
    quorsdk::PropertyValue const format = properties->getProperty(quorsdk::kSym_format);
    if (!format.isSymbol()) return ResourceFormatQuor::eResourceFormatNone;
    switch (format.getPayload()) {
    case quorsdk::kSym_png:
    case quorsdk::kSym_jpg:
    case quorsdk::kSym_gif:
        return ResourceFormatQuor::eResourceFormatImage;
    case quorsdk::kSym_pobject:
        return ResourceFormatQuor::eResourceFormatManifest;
    default:
        return ResourceFormatQuor::eResourceFormatNone;
    }
}

boost::shared_ptr<std::string> ResourceProviderQuor::createResourcePathForResource(std::string const& name) const
{
    boost::shared_ptr<std::string> path;
    quorsdk::SharedPtr<quorsdk::IResource> resource = getResource(name);
    if (!resource) return path;
    quorsdk::SharedPtr<quorsdk::__PropertyList> properties = resource->getPropertyList();
    if (!properties) return path;
    quorsdk::PropertyValue const searchPath = properties->getProperty(quorsdk::kSym_search_path);
    char const* text = searchPath.isString() ? searchPath.getCString(m_strings) : nullptr;
    if (!text) text = resource->getLocation();
    // Copied into a string of its own, since the text may belong to the resource, whose handle is
    // released on return.
    if (text && *text) path = boost::make_shared<std::string>(text);
    return path;
}

Feature::ImageContainer* ResourceProviderQuor::getImage(std::string const& name, int)
{
    quorsdk::SharedPtr<quorsdk::IResource> resource = getResource(name);
    // The unique_ptr frees the stream on every way out, also when createImage throws. A missing
    // resource and one without a content stream both end in the exception below.
    std::unique_ptr<Types::ResourceStream> stream(resource ? createResourceStream(resource) : nullptr);
    if (!stream) throw Core::InvalidArgument();
    return Feature::Image::createImage(stream.get(), Feature::ImageFormat::eImageFormatAuto);
}

void ResourceProviderQuor::releaseImage(Feature::ImageContainer* image)
{
    delete image;
}

boost::shared_ptr<Core::OnScreenPlugin> ResourceProviderQuor::getPlugin(std::string const& name)
{
    boost::shared_ptr<Core::OnScreenPlugin> plugin;
    quorsdk::SharedPtr<quorsdk::IResource> resource = getResource(name);
    if (!resource) return plugin;
    ResourceFormatQuor::eResourceFormatQuor const format = getResourceFormat(resource);
    // An image plug-in is given the name and this provider instead of the bytes, so no stream is
    // opened for it. The HTML and manifest builders share ownership of the stream opened below.
    if (format == ResourceFormatQuor::eResourceFormatImage) return createPluginFromImageResource(name);
    if (format != ResourceFormatQuor::eResourceFormatHtml && format != ResourceFormatQuor::eResourceFormatManifest)
        return plugin;
    boost::shared_ptr<Types::ResourceStream> stream(createResourceStream(resource));
    if (!stream) return plugin;
    return format == ResourceFormatQuor::eResourceFormatHtml ? createPluginFromHtmlDocument(stream)
                                                             : createPluginFromIonManifest(stream);
}

// Runs the parser over the stream with a handler that collects the plug-in. The handler is asked
// for its result only after parse has returned 0, so a manifest that fails partway gives an empty
// pointer whatever was built before.
boost::shared_ptr<Core::OnScreenPlugin> ResourceProviderQuor::createPluginFromIonManifest(boost::shared_ptr<Types::ResourceStream> stream)
{
    Manifests::PluginParserHandler handler(*this);
    memoryutil::SharedPtr<fileutil::__ISimpleIStream> input(new Utils::ResourceStreamToSimpleIStreamAdapter(stream));
    memoryutil::SharedPtr<ionutil::IonParser> parser;
    if (ionutil::IonParser::create(parser, input, nullptr, nullptr, true) != 0 || !parser)
        return boost::shared_ptr<Core::OnScreenPlugin>();
    try {
        if (parser->parse(&handler) != 0) return boost::shared_ptr<Core::OnScreenPlugin>();
    } catch (std::invalid_argument const&) {
        std::printf("ERROR:  Failed to create plugin\n");
        return boost::shared_ptr<Core::OnScreenPlugin>();
    }
    return handler.getPluginCreated();
}

boost::shared_ptr<Core::OnScreenPlugin> ResourceProviderQuor::createPluginFromHtmlDocument(boost::shared_ptr<Types::ResourceStream> stream)
{
    boost::shared_ptr<Core::OnScreenPlugin> plugin = newOnScreenPlugin(kWebViewPluginId);
    if (!plugin) return plugin;
    send(*plugin, Manifests::WebContent::kSetContentData(stream));
    send(*plugin, Manifests::WebContent::kSetUserInteractionEnabled(true));
    send(*plugin, Manifests::WebContent::kSetBackgroundTransparent(false));
    // The class has several bases, so the cast settles which base pointer is sent; the image
    // builder sends the ImageProvider one instead.
    send(*plugin, Manifests::WebContent::kSetResourceProvider(static_cast<Core::ResourceProvider*>(this)));
    return plugin;
}

boost::shared_ptr<Core::OnScreenPlugin> ResourceProviderQuor::createPluginFromImageResource(std::string const& name)
{
    boost::shared_ptr<Core::OnScreenPlugin> plugin = newOnScreenPlugin(kImagePluginId);
    if (!plugin) return plugin;
    send(*plugin, Manifests::Image::kSetImageName(name));
    send(*plugin, Manifests::Image::kSetImageProvider(static_cast<Feature::ImageProvider*>(this)));
    return plugin;
}

boost::shared_ptr<std::string> ResourceProviderQuor::createUriFromResourceId(std::string const& id)
{
    if (id.empty()) return boost::shared_ptr<std::string>();
    // The slash stays with the path: "a/b/c" gives authority "a" and path "/b/c", and "abc" gives
    // authority "abc" with an empty path. The two parts can then be joined again without adding a
    // separator.
    std::string::size_type const slash = id.find(kSeparator);
    std::string const authority = slash == std::string::npos ? id : id.substr(0, slash);
    std::string const path = slash == std::string::npos ? std::string() : id.substr(slash);
    boost::shared_ptr<Utils::Uri> uri = Utils::Uri::fromParts(kScheme, authority, path);
    return uri ? uri->toString() : boost::shared_ptr<std::string>();
}

boost::shared_ptr<std::string> ResourceProviderQuor::createResourceIdFromUri(std::string const& text)
{
    boost::shared_ptr<Utils::Uri> uri = Utils::Uri::parse(text);
    if (!uri) return boost::shared_ptr<std::string>();
    boost::shared_ptr<std::string> scheme = uri->getScheme();
    std::string lower = scheme ? *scheme : std::string();
    // std::tolower is undefined for negative values other than EOF, so each byte is taken as
    // unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower != kScheme) return boost::shared_ptr<std::string>();
    boost::shared_ptr<std::string> authority = uri->getAuthority();
    boost::shared_ptr<std::string> path = uri->getPath();
    return boost::make_shared<std::string>((authority ? *authority : std::string()) + (path ? *path : std::string()));
}

}  // namespace Plugin
}  // namespace Vesk
