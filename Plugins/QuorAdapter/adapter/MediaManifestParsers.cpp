/*
 * Turns the values of a parsed manifest into plugin properties: a value's path is matched against
 * the paths a parser knows, and the converted value is sent under the matching key. Values that no
 * branch of handleValue knows go on to PluginManifestParser. Values that only make sense together,
 * such as a panorama face's uri and role, wait in members until their struct or the manifest ends.
 * The finished overrides let the base finish and then send pointers to the providers, which the
 * parsers hold by reference and which must therefore outlive them.
 */
#include "MediaManifestParsers.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include <boost/shared_ptr.hpp>

#include <Vesk/Core/Exception.h>
#include <Vesk/Plugin/Manifests.h>

#include "ManifestText.h"
#include "ResourceProviderQuor.h"
#include "SDKLog.h"

namespace Vesk {
namespace Plugin {
namespace Manifests {
namespace {

// Both paths are shared: audio, video and zoomable image read the media uri, audio and video the
// player type, so a change here reaches several parsers.
const char kMediaUri[] = "facets.media.uri";
const char kPlayerType[] = "facets.player.type";

}  // namespace

// Audio

AudioParser::AudioParser(Core::VeskPlugin& plugin, Core::ResourceProvider& resources, Feature::ImageProvider& images)
    : PluginManifestParser(plugin), m_resources(resources), m_images(images)
{
}

AudioParser::AudioParser(AudioParser const& other)
    : PluginManifestParser(other), m_resources(other.m_resources), m_images(other.m_images)
{
}

AudioParser::~AudioParser() {}

void AudioParser::handleValue(std::string const& value)
{
    if (at(kMediaUri)) {
        send(Audio::kSetAudio(value));
    } else if (at("facets.player.play_images")) {
        send(Audio::kAddPlayImage(value));
    } else if (at("facets.player.pause_images")) {
        send(Audio::kAddPauseImage(value));
    } else if (at(kPlayerType)) {
        // The type is only checked and sends no property; "image_based" and "play_pause" pass,
        // anything else throws.
        if (value != "image_based" && value != "play_pause") throw Core::InvalidArgument("unsupported player type");
    } else {
        PluginManifestParser::handleValue(value);
    }
}

void AudioParser::finished()
{
    PluginManifestParser::finished();
    send(Audio::kSetResourceProvider(&m_resources));
    send(Audio::kSetImageProvider(&m_images));
}

// Video

VideoParser::VideoParser(Core::VeskPlugin& plugin, Core::ResourceProvider& resources)
    : PluginManifestParser(plugin), m_resources(resources)
{
}

VideoParser::VideoParser(VideoParser const& other) : PluginManifestParser(other), m_resources(other.m_resources) {}

VideoParser::~VideoParser() {}

void VideoParser::handleValue(std::string const& value)
{
    if (at(kMediaUri))
        send(Video::kSetVideoName(value));
    else if (at("properties.play_context.view_mode"))
        send(Video::kSetAutoFullscreen(parseBool(value, "fullscreen", "")));
    else if (at("binding_id"))
        send(Video::kSetMediaId(value));
    else if (at(kPlayerType))
        send(Video::kSetShouldDisplayControls(parseBool(value, "default", "")));
    else
        PluginManifestParser::handleValue(value);
}

void VideoParser::finished()
{
    PluginManifestParser::finished();
    send(Video::kSetResourceProvider(&m_resources));
}

// Web view

WebContentParser::WebContentParser(Core::VeskPlugin& plugin, ResourceProviderQuor& provider)
    : PluginManifestParser(plugin), m_provider(provider), m_enterViewDelay(0.0)
{
}

WebContentParser::WebContentParser(WebContentParser const& other)
    : PluginManifestParser(other), m_provider(other.m_provider), m_enterViewName(other.m_enterViewName),
      m_enterViewDelay(other.m_enterViewDelay)
{
}

WebContentParser::~WebContentParser() {}

int WebContentParser::handle(ionutil::IonParser* parser, int depth, long long value, std::string fieldName)
{
    // The path still names the enclosing struct here and the field's own name comes as an
    // argument, hence the two-part test. Colour 0 sends true for transparent, any other integer
    // false, and the base never sees the field.
    if (at("properties.background") && fieldName == "color") {
        send(WebContent::kSetBackgroundTransparent(value == 0));
        return 0;
    }
    return PluginManifestParser::handle(parser, depth, value, std::move(fieldName));
}

int WebContentParser::handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName)
{
    if (!at("events") || fieldName != "enter_view") return PluginManifestParser::handleStruct(parser, depth, fieldName);
    // Cleared first, so that a second enter_view struct can't inherit the name or delay of an
    // earlier one.
    m_enterViewName.clear();
    m_enterViewDelay = 0.0;
    // The base walks the struct's fields, and these come back through handleValue, which fills the
    // two members. They are complete only after this call, whatever order the fields had.
    int const result = PluginManifestParser::handleStruct(parser, depth, fieldName);
    // Only the name "start" turns on automatic play. A delay of 1500 is sent as 1.5 seconds, and a
    // struct without a delay sends 0.
    if (m_enterViewName == "start") {
        send(WebContent::kSetAutomaticallyPlay(true));
        send(WebContent::kSetAutomaticPlayDelay(m_enterViewDelay / 1000.0));
    }
    return result;
}

void WebContentParser::handleValue(std::string const& value)
{
    if (at("facets.uri")) {
        // The resource name is first turned into a path and that into a uri. When either step
        // gives nothing, the value is sent as it stands, so the property is set in each case.
        boost::shared_ptr<std::string> path = m_provider.createResourcePathForResource(value);
        boost::shared_ptr<std::string> uri;
        if (path && !path->empty()) uri = ResourceProviderQuor::createUriFromResourceId(*path);
        send(WebContent::kSetContentResourceUri(uri ? *uri : value));
    } else if (at("properties.user_interaction")) {
        send(WebContent::kSetUserInteractionEnabled(parseBool(value, "enabled", "disabled")));
    } else if (at("properties.scale_type")) {
        send(WebContent::kSetScaleContentToFit(parseBool(value, "scale_to_fit", "none")));
    } else if (at("events.enter_view.name")) {
        m_enterViewName = value;
    } else if (at("events.enter_view.delay.value")) {
        m_enterViewDelay = readDouble(value);
    } else if (at("events.enter_view.delay.unit")) {
        // The unit changes nothing in the calculation: with unit "s" and value 2 a warning is
        // logged and the delay becomes 0.002 seconds.
        if (value != "ms")
            quorsdk::sdkLog(0, __FILE__, __LINE__,
                            "%s:unsupported events.enter_view.delay.unit value '%s' for web content; assuming ms\r",
                            "WARN:", printable(value).c_str());
    } else {
        PluginManifestParser::handleValue(value);
    }
}

void WebContentParser::finished()
{
    PluginManifestParser::finished();
    send(WebContent::kSetResourceProvider(static_cast<Core::ResourceProvider*>(&m_provider)));
}

// Zoomable image

PanZoomParser::PanZoomParser(Core::VeskPlugin& plugin, Feature::ImageProvider& images)
    : PluginManifestParser(plugin), m_images(images)
{
}

PanZoomParser::PanZoomParser(PanZoomParser const& other) : PluginManifestParser(other), m_images(other.m_images) {}

PanZoomParser::~PanZoomParser() {}

void PanZoomParser::handleValue(std::string const& value)
{
    if (at(kMediaUri)) {
        send(PanZoom::kSetImageName(value));
    } else if (at("properties.zoom.value")) {
        send(PanZoom::kSetZoom(readDouble(value)));
    } else if (at("properties.zoom.min")) {
        send(PanZoom::kSetMinZoom(readDouble(value)));
    } else if (at("properties.zoom.max")) {
        send(PanZoom::kSetMaxZoom(readDouble(value)));
    } else if (at("properties.initial_scroll_offset.x.value")) {
        send(PanZoom::kSetX(readDouble(value)));
    } else if (at("properties.initial_scroll_offset.y.value")) {
        send(PanZoom::kSetY(readDouble(value)));
    } else if (at("properties.initial_scroll_offset.x.unit") || at("properties.initial_scroll_offset.y.unit")) {
        // Offsets are sent without conversion, so pixels are the one unit that fits. Value and
        // unit are separate fields: an offset that precedes its unit has already been sent when
        // this throws.
        if (value != "px") {
            std::printf("ERROR:  expect unit px but got unit %s\n", printable(value).c_str());
            throw Core::InvalidArgument("Exception");
        }
    } else {
        PluginManifestParser::handleValue(value);
    }
}

void PanZoomParser::finished()
{
    PluginManifestParser::finished();
    send(PanZoom::kSetImageProvider(&m_images));
}

// Panorama

PanoramaParser::PanoramaParser(Core::VeskPlugin& plugin, Feature::ImageProvider& images)
    : PluginManifestParser(plugin), m_images(images)
{
}

// The pending face is copied too, so a parser copied in the middle of a face carries on with its
// own uri and role.
PanoramaParser::PanoramaParser(PanoramaParser const& other)
    : PluginManifestParser(other), m_images(other.m_images), m_face(other.m_face)
{
}

PanoramaParser::~PanoramaParser() {}

int PanoramaParser::handleStruct(ionutil::IonParser* parser, int depth, std::string fieldName)
{
    if (!at("facets.images")) return PluginManifestParser::handleStruct(parser, depth, fieldName);
    // An engaged m_face marks that a face is open; handleValue stores uri and role only then. Both
    // strings start empty.
    m_face = Face();
    int const result = PluginManifestParser::handleStruct(parser, depth, fieldName);
    // A face nested in this one (under an empty field name) has taken the pending face.
    boost::optional<Face> face;
    // The swap takes the face and leaves m_face empty in one step, so a uri or role met after this
    // struct has no face to land in.
    face.swap(m_face);
    if (!face) return result;
    struct Role {
        char const* name;
        Field<std::string> const& key;
    };
    Role const roles[] = {{"front", Panorama::kSetFrontImageName}, {"right", Panorama::kSetRightImageName},
                          {"back", Panorama::kSetBackImageName},   {"left", Panorama::kSetLeftImageName},
                          {"top", Panorama::kSetTopImageName},     {"bottom", Panorama::kSetBottomImageName}};
    // Role "top" with uri "a.jpg" sends kSetTopImageName("a.jpg"). An unknown or missing role
    // matches no row and the face is dropped; a missing uri is sent as an empty name.
    for (Role const& role : roles)
        if (face->role == role.name) send(role.key(face->uri));
    return result;
}

void PanoramaParser::handleValue(std::string const& value)
{
    if (at("properties.pantype")) {
        if (value != "cube") throw std::invalid_argument("This panorama isn't a cube. This kind of panorama isn't supported.");
        return;
    }
    struct Number {
        char const* path;
        Field<double> const& key;
    };
    // Each path appears once, so the order of rows is free and a new numeric property needs only a
    // new row.
    Number const numbers[] = {
        {"properties.zoom.value", Panorama::kSetZoom},
        {"properties.zoom.min", Panorama::kSetMinimumZoom},
        {"properties.zoom.max", Panorama::kSetMaximumZoom},
        {"properties.x_axis_rotation.value", Panorama::kSetHorizontalAngle},
        {"properties.x_axis_rotation.min", Panorama::kSetMinimumHorizontalAngle},
        {"properties.x_axis_rotation.max", Panorama::kSetMaximumHorizontalAngle},
        {"properties.y_axis_rotation.value", Panorama::kSetVerticalAngle},
        {"properties.y_axis_rotation.min", Panorama::kSetMinimumVerticalAngle},
        {"properties.y_axis_rotation.max", Panorama::kSetMaximumVerticalAngle},
    };
    // The first match converts, sends and returns: "properties.zoom.min" with "0.5" sends
    // kSetMinimumZoom(0.5). The image paths below are tried only when no row fits.
    for (Number const& number : numbers)
        if (at(number.path)) {
            send(number.key(readDouble(value)));
            return;
        }
    if (at("facets.images.uri")) {
        if (m_face) m_face->uri = value;
    } else if (at("facets.images.role")) {
        if (m_face) m_face->role = value;
    } else {
        PluginManifestParser::handleValue(value);
    }
}

void PanoramaParser::finished()
{
    PluginManifestParser::finished();
    send(Panorama::kSetImageProvider(&m_images));
}

// Image sequence

ImageSequenceParser::ImageSequenceParser(Core::VeskPlugin& plugin, Feature::ImageProvider& images)
    : PluginManifestParser(plugin), m_images(images), m_enterViewDelay(0.0)
{
}

ImageSequenceParser::ImageSequenceParser(ImageSequenceParser const& other)
    : PluginManifestParser(other), m_images(other.m_images), m_enterViewDelay(other.m_enterViewDelay),
      m_enterViewUnit(other.m_enterViewUnit)
{
}

ImageSequenceParser::~ImageSequenceParser() {}

void ImageSequenceParser::handleValue(std::string const& value)
{
    // Image names are sent one by one as they are met, so they arrive in manifest order. The
    // enter-view delay and unit are the exception among the known paths: they are stored for
    // finished.
    if (at("facets.images.uri"))
        send(ImageSequence::kAddImageName(value));
    else if (at("properties.circular_view"))
        send(ImageSequence::kSetRollover(readBool(value)));
    else if (at("properties.play_context.fps"))
        send(ImageSequence::kSetFrameRate(readDouble(value)));
    else if (at("properties.play_context.loop_count"))
        send(ImageSequence::kSetLoopCount(readInt(value)));
    else if (at("properties.play_context.process_order"))
        send(ImageSequence::kSetProcessForward(parseBool(value, "forward", "backward")));
    else if (at("events.completed.name"))
        send(ImageSequence::kSetStopOnLastImage(parseBool(value, "reset", "")));
    else if (at("events.swipe.name"))
        send(ImageSequence::kSetPanEnabled(parseBool(value, "scroll", "")));
    else if (at("events.click.name"))
        send(ImageSequence::kSetSingleTapEnabled(parseBool(value, "toggle_play", "")));
    else if (at("events.dblclick.name"))
        send(ImageSequence::kSetDoubleTapEnabled(parseBool(value, "reset", "")));
    else if (at("events.enter_view.delay.value"))
        m_enterViewDelay = readDouble(value);
    else if (at("events.enter_view.delay.unit"))
        m_enterViewUnit = value;
    else
        PluginManifestParser::handleValue(value);
}

void ImageSequenceParser::finished()
{
    PluginManifestParser::finished();
    // Auto-play needs both delay and unit, which may come in either order, so it is decided here.
    // 2000 with "ms" sends 2.0; without a unit, or with another one, nothing is sent, and a unit
    // without a value sends 0.
    if (m_enterViewUnit == "ms") send(ImageSequence::kSetAutoPlay(m_enterViewDelay / 1000.0));
    send(ImageSequence::kSetImageProvider(&m_images));
}

}  // namespace Manifests
}  // namespace Plugin
}  // namespace Vesk
