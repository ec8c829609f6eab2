/*
 * Declares the typed keys through which plug-ins are configured. A caller takes a key from the
 * namespace of the plug-in's kind and calls it with a value; the result is a named Property whose
 * boost::any holds that value as exactly the key's type, so the reader has to cast it back to that
 * same type. Where a setting has several parts, a list of properties travels inside one property.
 * The namespaces repeat many constant names, sometimes with another value type, so the qualifying
 * namespace matters.
 */
#pragma once

// The configuration vocabulary of the interactive-content plug-ins: for each kind, the keys a
// plug-in of that kind accepts, each typed by the value it carries. Manifest parsers make a
// Vesk::Types::Property per value with Field<T>::operator() and hand it to the plug-in's
// execute. The keys are shared with plug-ins built elsewhere and are exactly as given.

#include <Vesk/Core/Export.h>
#include <Vesk/Types/Property.h>

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/unordered_map.hpp>

#include <list>
#include <string>

namespace Vesk {
namespace Core {
// The providers and ResourceStream are declared only, since pointers and shared pointers to them
// need no definition here. Code that passes a derived provider must include its full class, or the
// conversion to the base pointer does not compile.
class ResourceProvider;
}
namespace Feature {
class ImageProvider;
class PluginProvider;
} // namespace Feature
namespace Types {
class ResourceStream;
}

namespace Plugin {
namespace Manifests {

// Keeps order and lets one name occur several times, which a map would not. Copying a list clones
// the values, nested lists included, but pointers in them still lead to the same objects.
typedef std::list<Types::Property> PropertyList;
// Holds one value per string, with no defined iteration order. The values are untyped, so nothing
// here fixes what a reader has to cast them to.
typedef boost::unordered_map<std::string, boost::any> ActionMap;

// A key whose value has type T. Provider pointers are not owned by the plug-in.
template <typename T>
class Field {
public:
    // Explicit, so a bare string does not silently become a Field; the value type has to be
    // written out.
    explicit Field(std::string const& key) : m_key(key) {}
    Field(Field const& other) : m_key(other.m_key) {}
    Field& operator=(Field const& other)
    {
        m_key = other.m_key;
        return *this;
    }
    ~Field() {}

    // The reference lasts as long as the Field. Comparing it with Property::getName tells which
    // setting arrived.
    std::string const& getKey() const { return m_key; }
    // The property of this key holding the value.
    Types::Property operator()(T const& value) const { return Types::Property(m_key, boost::any(value)); }

private:
    std::string m_key;
};

namespace Audio {
// A const at namespace scope is private to each source file by default; extern makes all of them
// share one object. Compare the text, not the pointer, when matching an id.
VESK_CORE_API extern char const* const kPluginId; // "AudioPlugin"
// The argument becomes a bool before it is stored, so the literal "false" would arrive as true,
// being a non-null pointer. Manifest text has to be parsed first.
VESK_CORE_API extern Field<bool> const kSetAutoPlay;
// A literal passed here is turned into a std::string before boost::any sees it. Wrapped in
// boost::any directly it would keep its character type, and a cast to std::string would fail.
VESK_CORE_API extern Field<std::string> const kSetAudio;
VESK_CORE_API extern Field<std::string> const kAddPauseImage;
VESK_CORE_API extern Field<std::string> const kAddPlayImage;
VESK_CORE_API extern Field<Core::ResourceProvider*> const kSetResourceProvider;
// An ImageProviderImpl* passed here is stored as ImageProvider*. That matters because any_cast
// matches the exact type and does not look for base classes.
VESK_CORE_API extern Field<Feature::ImageProvider*> const kSetImageProvider;
} // namespace Audio

namespace Button {
VESK_CORE_API extern char const* const kPluginId; // "ButtonVesk"
// Fields are constructed at run time, so a global object in another source file cannot rely on
// them during its own initialisation.
VESK_CORE_API extern Field<std::string> const kSetPluginId;
VESK_CORE_API extern Field<std::string> const kSetUpStateImage;
VESK_CORE_API extern Field<std::string> const kSetDownStateImage;
VESK_CORE_API extern Field<bool> const kSetTapEnabled;
// Carries an int, while Slideshow::kSetTransitionEffectDuration carries a double; an any_cast to
// the other type fails rather than converting.
VESK_CORE_API extern Field<int> const kSetTransitionLength;
VESK_CORE_API extern Field<bool> const kSetState;
VESK_CORE_API extern Field<ActionMap> const kSetNavigationActionMap;
// The argument list is copied whole into the outer property, so later changes to the caller's list
// do not reach it.
VESK_CORE_API extern Field<PropertyList> const kAddAction;
VESK_CORE_API extern Field<PropertyList> const kAddBinding;
VESK_CORE_API extern Field<Feature::ImageProvider*> const kSetImageProvider;
// Bare names with no value type attached, unlike the Fields above. For a Property built under such
// a name, both ends must agree on the type inside boost::any.
VESK_CORE_API extern std::string const kBindingOverlayId;
VESK_CORE_API extern std::string const kBindingState;
VESK_CORE_API extern std::string const kIsBoundToDownState;
} // namespace Button

namespace Image {
VESK_CORE_API extern char const* const kPluginId; // "ImageVesk"
VESK_CORE_API extern Field<std::string> const kSetImageName;
VESK_CORE_API extern Field<Feature::ImageProvider*> const kSetImageProvider;
} // namespace Image

namespace ImageSequence {
VESK_CORE_API extern char const* const kPluginId; // "ImageSequenceVesk"
VESK_CORE_API extern Field<bool> const kSetRollover;
// A double here but a bool in Audio under the same constant name. Calling this one with 2 stores
// 2.0, which a reader expecting a bool or an int cannot cast.
VESK_CORE_API extern Field<double> const kSetAutoPlay;
VESK_CORE_API extern Field<int> const kSetLoopCount;
VESK_CORE_API extern Field<double> const kSetFrameRate;
VESK_CORE_API extern Field<bool> const kSetProcessForward;
VESK_CORE_API extern Field<bool> const kSetStopOnLastImage;
VESK_CORE_API extern Field<bool> const kSetPanEnabled;
VESK_CORE_API extern Field<bool> const kSetSingleTapEnabled;
VESK_CORE_API extern Field<bool> const kSetDoubleTapEnabled;
// One call carries one name, so a sequence of three images takes three properties with this same
// key, and their order has to be kept by whoever passes them on.
VESK_CORE_API extern Field<std::string> const kAddImageName;
VESK_CORE_API extern Field<Feature::ImageProvider*> const kSetImageProvider;
} // namespace ImageSequence

namespace Panorama {
VESK_CORE_API extern char const* const kPluginId; // "PanoramaVesk"
VESK_CORE_API extern Field<std::string> const kSetTopImageName;
VESK_CORE_API extern Field<std::string> const kSetBottomImageName;
VESK_CORE_API extern Field<std::string> const kSetLeftImageName;
VESK_CORE_API extern Field<std::string> const kSetRightImageName;
VESK_CORE_API extern Field<std::string> const kSetFrontImageName;
VESK_CORE_API extern Field<std::string> const kSetBackImageName;
// Field neither clamps a value nor compares it with its limits. Value, minimum and maximum travel
// as separate properties, so a receiver may meet the zoom before its limits; the two angles work
// the same way.
VESK_CORE_API extern Field<double> const kSetZoom;
VESK_CORE_API extern Field<double> const kSetMinimumZoom;
VESK_CORE_API extern Field<double> const kSetMaximumZoom;
VESK_CORE_API extern Field<double> const kSetHorizontalAngle;
VESK_CORE_API extern Field<double> const kSetMinimumHorizontalAngle;
VESK_CORE_API extern Field<double> const kSetMaximumHorizontalAngle;
VESK_CORE_API extern Field<double> const kSetVerticalAngle;
VESK_CORE_API extern Field<double> const kSetMinimumVerticalAngle;
VESK_CORE_API extern Field<double> const kSetMaximumVerticalAngle;
VESK_CORE_API extern Field<Feature::ImageProvider*> const kSetImageProvider;
} // namespace Panorama

namespace PanZoom {
VESK_CORE_API extern char const* const kPluginId; // "PanZoomVesk"
VESK_CORE_API extern Field<double> const kSetX;
VESK_CORE_API extern Field<double> const kSetY;
VESK_CORE_API extern Field<double> const kSetZoom;
VESK_CORE_API extern Field<double> const kSetMaxZoom;
VESK_CORE_API extern Field<double> const kSetMinZoom;
VESK_CORE_API extern Field<std::string> const kSetImageName;
VESK_CORE_API extern Field<Feature::ImageProvider*> const kSetImageProvider;
} // namespace PanZoom

namespace ScrollableFrame {
VESK_CORE_API extern char const* const kPluginId; // "ScrollableFrameVesk"
VESK_CORE_API extern Field<std::string> const kSetPluginId;
VESK_CORE_API extern Field<PropertyList> const kAddChild;
// Typed as text, so a misspelt direction still compiles; the kScrollDirection constants below
// avoid that.
VESK_CORE_API extern Field<std::string> const kSetScrollDirection;
VESK_CORE_API extern Field<std::string> const kSetScrollIndicators;
VESK_CORE_API extern Field<Feature::PluginProvider*> const kSetPluginProvider;
VESK_CORE_API extern std::string const kChildId;
VESK_CORE_API extern std::string const kChildUri;
VESK_CORE_API extern std::string const kChildBoundX;
VESK_CORE_API extern std::string const kChildBoundY;
VESK_CORE_API extern std::string const kChildBoundWidth;
VESK_CORE_API extern std::string const kChildBoundHeight;
VESK_CORE_API extern std::string const kChildBoundsUnit;
VESK_CORE_API extern std::string const kScrollDirectionHorizontal;
VESK_CORE_API extern std::string const kScrollDirectionVertical;
VESK_CORE_API extern std::string const kScrollDirectionBoth;
VESK_CORE_API extern std::string const kScrollDirectionNone;
VESK_CORE_API extern std::string const kScrollIndicatorsHide;
VESK_CORE_API extern std::string const kScrollIndicatorsShow;
VESK_CORE_API extern std::string const kScrollIndicatorsAlways;
VESK_CORE_API extern std::string const kUnitPx;
VESK_CORE_API extern std::string const kUnitPercent;
} // namespace ScrollableFrame

namespace Slideshow {
VESK_CORE_API extern char const* const kPluginId; // "SlideshowVesk"
VESK_CORE_API extern Field<std::string> const kSetPluginId;
VESK_CORE_API extern Field<PropertyList> const kAddChild;
VESK_CORE_API extern Field<bool> const kSetInitialVisibility;
VESK_CORE_API extern Field<std::string> const kSetInitialState;
VESK_CORE_API extern Field<bool> const kSetRollover;
VESK_CORE_API extern Field<double> const kSetAutomaticPlayDelay;
VESK_CORE_API extern Field<int> const kSetLoopCount;
VESK_CORE_API extern Field<bool> const kSetProcessForward;
VESK_CORE_API extern Field<double> const kSetTransitionEffectDuration;
VESK_CORE_API extern Field<double> const kSetFrameRate;
VESK_CORE_API extern Field<bool> const kSetNavigationGesturesEnabled;
VESK_CORE_API extern Field<bool> const kSetStopOnFirstFrame;
VESK_CORE_API extern Field<bool> const kSetSingleTapEnabled;
VESK_CORE_API extern Field<bool> const kSetDoubleTapEnabled;
// Field has no form without a value, so even this key has to be called with a bool.
VESK_CORE_API extern Field<bool> const kFinishedParsing;
VESK_CORE_API extern Field<Feature::ImageProvider*> const kSetImageProvider;
VESK_CORE_API extern Field<Feature::PluginProvider*> const kSetPluginProvider;
// These repeat the child names of ScrollableFrame and add kChildState. They are separate objects,
// so use the set belonging to the plug-in being configured.
VESK_CORE_API extern std::string const kChildId;
VESK_CORE_API extern std::string const kChildUri;
VESK_CORE_API extern std::string const kChildState;
VESK_CORE_API extern std::string const kChildBoundX;
VESK_CORE_API extern std::string const kChildBoundY;
VESK_CORE_API extern std::string const kChildBoundWidth;
VESK_CORE_API extern std::string const kChildBoundHeight;
VESK_CORE_API extern std::string const kChildBoundsUnit;
VESK_CORE_API extern std::string const kChangeState;
VESK_CORE_API extern std::string const kChangeStateToNext;
VESK_CORE_API extern std::string const kChangeStateToPrevious;
VESK_CORE_API extern std::string const kUnitPx;
VESK_CORE_API extern std::string const kUnitPercent;
} // namespace Slideshow

namespace Video {
VESK_CORE_API extern char const* const kPluginId; // "VideoPlugin"
VESK_CORE_API extern Field<bool> const kSetAutoFullscreen;
VESK_CORE_API extern Field<std::string> const kSetVideoName;
VESK_CORE_API extern Field<std::string> const kSetMediaId;
VESK_CORE_API extern Field<bool> const kSetShouldDisplayControls;
VESK_CORE_API extern Field<Core::ResourceProvider*> const kSetResourceProvider;
} // namespace Video

namespace WebContent {
VESK_CORE_API extern char const* const kPluginId; // "WebViewPlugin"
VESK_CORE_API extern Field<std::string> const kSetContentResourceUri;
// The property shares ownership, so the stream lives at least as long as any copy of the property.
// Copies share one stream and therefore one read position.
VESK_CORE_API extern Field<boost::shared_ptr<Types::ResourceStream>> const kSetContentData;
VESK_CORE_API extern Field<bool> const kSetBackgroundTransparent;
VESK_CORE_API extern Field<bool> const kSetUserInteractionEnabled;
VESK_CORE_API extern Field<bool> const kSetScaleContentToFit;
VESK_CORE_API extern Field<bool> const kSetAutomaticallyPlay;
VESK_CORE_API extern Field<double> const kSetAutomaticPlayDelay;
VESK_CORE_API extern Field<Core::ResourceProvider*> const kSetResourceProvider;
} // namespace WebContent

} // namespace Manifests
} // namespace Plugin
} // namespace Vesk
