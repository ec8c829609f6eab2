// The manifest parsers of single media and view elements: audio and video players, web views,
// zoomable images, cube panoramas and image sequences. Each sends the properties of the keys
// it knows as they are met, and its end-of-manifest properties after the common ones.
#ifndef QUORADAPTER_MEDIAMANIFESTPARSERS_H
#define QUORADAPTER_MEDIAMANIFESTPARSERS_H

#include <string>

#include <boost/optional.hpp>

#include <Vesk/Core/ResourceProvider.h>
#include <Vesk/Feature/ImageProvider.h>

#include "AdapterExport.h"
#include "ManifestParser.h"

namespace Vesk {
namespace Plugin {

class ResourceProviderQuor;

namespace Manifests {

class QUORADAPTER_API AudioParser : public PluginManifestParser {
public:
    AudioParser(Core::VeskPlugin& plugin, Core::ResourceProvider& resources, Feature::ImageProvider& images);
    AudioParser(AudioParser const& other);
    ~AudioParser() override;
    using PluginManifestParser::finished;

protected:
    void finished() override;
    void handleValue(std::string const& value) override;

private:
    Core::ResourceProvider& m_resources;
    Feature::ImageProvider& m_images;
};

class QUORADAPTER_API VideoParser : public PluginManifestParser {
public:
    VideoParser(Core::VeskPlugin& plugin, Core::ResourceProvider& resources);
    VideoParser(VideoParser const& other);
    ~VideoParser() override;
    using PluginManifestParser::finished;

protected:
    void finished() override;
    void handleValue(std::string const& value) override;

private:
    Core::ResourceProvider& m_resources;
};

class QUORADAPTER_API WebContentParser : public PluginManifestParser {
public:
    WebContentParser(Core::VeskPlugin& plugin, ResourceProviderQuor& provider);
    WebContentParser(WebContentParser const& other);
    ~WebContentParser() override;
    using PluginManifestParser::finished;

    using PluginManifestParser::handle;
    // The background colour counts only as an Ion integer.
    int handle(ionutil::IonParser* parser, int depth, long long value, std::string fieldName) override;
    // Sends the enter-view event's auto-play at the end of its struct.
    int handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName) override;

protected:
    void finished() override;
    void handleValue(std::string const& value) override;

private:
    ResourceProviderQuor& m_provider;
    std::string m_enterViewName;
    double m_enterViewDelay;
};

class QUORADAPTER_API PanZoomParser : public PluginManifestParser {
public:
    PanZoomParser(Core::VeskPlugin& plugin, Feature::ImageProvider& images);
    PanZoomParser(PanZoomParser const& other);
    ~PanZoomParser() override;
    using PluginManifestParser::finished;

protected:
    void finished() override;
    void handleValue(std::string const& value) override;

private:
    Feature::ImageProvider& m_images;
};

class QUORADAPTER_API PanoramaParser : public PluginManifestParser {
public:
    PanoramaParser(Core::VeskPlugin& plugin, Feature::ImageProvider& images);
    PanoramaParser(PanoramaParser const& other);
    ~PanoramaParser() override;
    using PluginManifestParser::finished;

    // A struct in "facets.images" is one cube face, sent by its role at its end.
    int handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName) override;

protected:
    void finished() override;
    void handleValue(std::string const& value) override;

private:
    struct Face {
        std::string uri;
        std::string role;
    };

    Feature::ImageProvider& m_images;
    boost::optional<Face> m_face;
};

class QUORADAPTER_API ImageSequenceParser : public PluginManifestParser {
public:
    ImageSequenceParser(Core::VeskPlugin& plugin, Feature::ImageProvider& images);
    ImageSequenceParser(ImageSequenceParser const& other);
    ~ImageSequenceParser() override;
    using PluginManifestParser::finished;

protected:
    void finished() override;
    void handleValue(std::string const& value) override;

private:
    Feature::ImageProvider& m_images;
    double m_enterViewDelay;
    std::string m_enterViewUnit;
};

}  // namespace Manifests
}  // namespace Plugin
}  // namespace Vesk

#endif
