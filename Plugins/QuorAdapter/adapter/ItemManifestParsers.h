// The manifest parsers of plug-ins that hold nested items: buttons and hyperlinks (click
// actions, state bindings, state images, a navigation action), slide shows and scrollable
// frames (child plug-ins). An item's fields are gathered in a list of properties that goes to
// the plug-in as one property when the item's struct ends.
#ifndef QUORADAPTER_ITEMMANIFESTPARSERS_H
#define QUORADAPTER_ITEMMANIFESTPARSERS_H

#include <string>

#include <boost/optional.hpp>

#include <Vesk/Feature/ImageProvider.h>
#include <Vesk/Feature/PluginProvider.h>
#include <Vesk/Plugin/Manifests.h>

#include "AdapterExport.h"
#include "ManifestParser.h"

namespace Vesk {
namespace Plugin {
namespace Manifests {

// The fields of one child of a slide show or scrollable frame.
class ChildFields {
public:
    ChildFields();
    void clear();
    // Adds the value when the key path is one of a child's; false otherwise. The child's
    // state is a field of slide-show children only.
    bool add(std::string const& path, std::string const& value, bool withState);
    PropertyList& fields() { return m_fields; }

private:
    PropertyList m_fields;
    bool m_unitSeen;
};

class QUORADAPTER_API ButtonParser : public PluginManifestParser {
public:
    ButtonParser(Core::VeskPlugin& plugin, Feature::ImageProvider& images);
    ButtonParser(ButtonParser const& other);
    ~ButtonParser() override;
    using PluginManifestParser::finished;

    // Click actions, state bindings and state images are items.
    int handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName) override;

protected:
    void finished() override;
    void handleValue(std::string const& value) override;

private:
    struct StateImage {
        std::string uri;
        std::string role;
    };

    Feature::ImageProvider& m_images;
    boost::optional<StateImage> m_image;
    PropertyList m_action;
    PropertyList m_binding;
    ActionMap m_navigation;
};

class QUORADAPTER_API SlideshowParser : public PluginManifestParser {
public:
    // Sends the image and plug-in providers at once.
    SlideshowParser(Core::VeskPlugin& plugin, Feature::ImageProvider& images, Feature::PluginProvider& plugins);
    SlideshowParser(SlideshowParser const& other);
    ~SlideshowParser() override;
    using PluginManifestParser::finished;

    // Each struct of the list "facets.children" is a child.
    int handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName) override;

protected:
    void finished() override;
    void handleValue(std::string const& value) override;

private:
    Feature::ImageProvider& m_images;
    Feature::PluginProvider& m_plugins;
    double m_enterViewDelay;
    std::string m_enterViewUnit;
    double m_transitionDuration;
    std::string m_transitionUnit;
    ChildFields m_child;
};

class QUORADAPTER_API ScrollableFrameParser : public PluginManifestParser {
public:
    // Sends the plug-in provider at once.
    ScrollableFrameParser(Core::VeskPlugin& plugin, Feature::PluginProvider& plugins);
    ScrollableFrameParser(ScrollableFrameParser const& other);
    ~ScrollableFrameParser() override;

    // Each struct of the list "facets.children" is a child.
    int handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName) override;

protected:
    void handleValue(std::string const& value) override;

private:
    Feature::PluginProvider& m_plugins;
    ChildFields m_child;
};

}  // namespace Manifests
}  // namespace Plugin
}  // namespace Vesk

#endif
