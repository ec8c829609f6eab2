// The resources of an opened book for the framework's plug-ins: byte streams, decoded images
// and ready plug-ins, by name. A name is a resource id (a symbol name, a decimal symbol id, or
// a resource path) or a "ulx" URI whose authority and path form the id. The provider keeps
// the book's content and string table, not the book; it takes no lock of its own and must
// outlive the plug-ins it configured, which keep plain pointers to it.
#ifndef QUORADAPTER_RESOURCEPROVIDERQUOR_H
#define QUORADAPTER_RESOURCEPROVIDERQUOR_H

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/ResourceProvider.h>
#include <Vesk/Feature/ImageProvider.h>
#include <Vesk/Feature/PluginProvider.h>
#include <Vesk/Types/ResourceStream.h>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "Resource.h"
#include "SimpleIStream.h"

namespace Vesk {
namespace Core {
class OnScreenPlugin;
}

namespace Plugin {

namespace ResourceFormatQuor {
enum eResourceFormatQuor { eResourceFormatNone = 0, eResourceFormatImage = 1, eResourceFormatHtml = 2, eResourceFormatManifest = 3 };
}

// A framework stream over an SDK resource stream.
class ResourceStreamQuor : public Types::ResourceStream {
public:
    explicit ResourceStreamQuor(quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream);
    ~ResourceStreamQuor() override;

    // Counts above 0x7FFFFFFF read that many; negative counts read nothing.
    int64_t read(void* buffer, int64_t count) override;
    bool isOpen() override;
    bool seek(int64_t position) override;
    int64_t tell() override;
    int64_t getSize() override;

private:
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> m_stream;
};

class ResourceProviderQuor : public Core::ResourceProvider, public Feature::ImageProvider, public Feature::PluginProvider {
public:
    // A null book gives a provider that finds nothing.
    explicit ResourceProviderQuor(quorsdk::IDigitalBook const* book);
    ResourceProviderQuor(ResourceProviderQuor const& other);
    ResourceProviderQuor& operator=(ResourceProviderQuor const& other);
    ~ResourceProviderQuor() override;

    bool isValidResourceName(std::string const& name) const override;
    Types::ResourceStream* createResourceStream(std::string const& name) override;
    // The resource's content stream (owned by the caller), or null.
    virtual Types::ResourceStream* createResourceStream(quorsdk::SharedPtr<quorsdk::IResource> const& resource) const;
    virtual quorsdk::SharedPtr<quorsdk::IResource> getResource(std::string const& name) const;
    virtual ResourceFormatQuor::eResourceFormatQuor getResourceFormat(quorsdk::SharedPtr<quorsdk::IResource> const& resource) const;
    // The resource's "search_path", else its location; empty when it has neither.
    virtual boost::shared_ptr<std::string> createResourcePathForResource(std::string const& name) const;

    // Throws Core::InvalidArgument when the name has no readable resource; null when the
    // bytes are no image.
    Feature::ImageContainer* getImage(std::string const& name, int hint) override;
    void releaseImage(Feature::ImageContainer* image) override;

    // An image, HTML article or manifest resource as a configured plug-in; null for other
    // resources, and when the plug-in made is no on-screen plug-in. Throws
    // std::invalid_argument when no loaded library provides an image or web view plug-in.
    boost::shared_ptr<Core::OnScreenPlugin> getPlugin(std::string const& name) override;

    // "ulx://" followed by the id (split at its first "/" into authority and path); empty for
    // an empty id.
    static boost::shared_ptr<std::string> createUriFromResourceId(std::string const& id);
    // The authority and path of a "ulx" URI (scheme in any case); empty for other texts.
    static boost::shared_ptr<std::string> createResourceIdFromUri(std::string const& uri);

private:
    virtual bool getSymbolIDFromName(quorsdk::SymbolID& id, std::string const& name) const;
    virtual boost::shared_ptr<Core::OnScreenPlugin> createPluginFromIonManifest(boost::shared_ptr<Types::ResourceStream> stream);
    virtual boost::shared_ptr<Core::OnScreenPlugin> createPluginFromHtmlDocument(boost::shared_ptr<Types::ResourceStream> stream);
    virtual boost::shared_ptr<Core::OnScreenPlugin> createPluginFromImageResource(std::string const& name);

    quorsdk::SharedPtr<quorsdk::IBookContent> m_content;
    quorsdk::IStringTable* m_strings;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
