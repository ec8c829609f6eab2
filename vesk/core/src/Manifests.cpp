/*
 * Defines the plugin ids, property keys and fixed words used to describe plugins, grouped in one
 * namespace per plugin. A Field ties the text of a key to the C++ type of its value, while plain
 * strings carry text alone. The namespaces let one identifier differ between plugins: kSetAutoPlay
 * is a bool under "autoplay" for Audio and a double under "setAutoPlay" for ImageSequence. The
 * texts must match whatever supplies the properties, so changing one is a change of format and not
 * a mere rename.
 */
#include <Vesk/Plugin/Manifests.h>

namespace Vesk {
namespace Plugin {
namespace Manifests {

namespace Audio {
// Ids do not follow from the namespace names: some end in Plugin, others in Vesk, and WebContent
// uses "WebViewPlugin". As a pointer to a literal it is ready before dynamic initialization,
// unlike the std::string constants further down, which other files' static initializers should not
// rely on.
char const* const kPluginId = "AudioPlugin";
// The Audio keys have no set or add prefix, so the text cannot be worked out from the identifier.
Field<bool> const kSetAutoPlay("autoplay");
Field<std::string> const kSetAudio("audio");
Field<std::string> const kAddPauseImage("pauseImage");
Field<std::string> const kAddPlayImage("playImage");
// Providers travel as raw pointers, which own nothing; the object has to outlive each use of the
// pointer.
Field<Core::ResourceProvider*> const kSetResourceProvider("resources");
Field<Feature::ImageProvider*> const kSetImageProvider("images");
} // namespace Audio

namespace Button {
char const* const kPluginId = "ButtonVesk";
Field<std::string> const kSetPluginId("setPluginId");
Field<std::string> const kSetUpStateImage("setUpStateImage");
Field<std::string> const kSetDownStateImage("setDownStateImage");
Field<bool> const kSetTapEnabled("setTapEnabled");
Field<int> const kSetTransitionLength("setTransitionLength");
Field<bool> const kSetState("setState");
Field<ActionMap> const kSetNavigationActionMap("setNavigationActionMap");
// The value is a whole PropertyList rather than a single scalar, as with kAddBinding and the
// kAddChild fields of other plugins.
Field<PropertyList> const kAddAction("addAction");
Field<PropertyList> const kAddBinding("addBinding");
Field<Feature::ImageProvider*> const kSetImageProvider("setImageProvider");
// These three are bare names without a value type, so the compiler cannot check what is stored
// under them.
std::string const kBindingOverlayId("bindingOverlayId");
std::string const kBindingState("bindingState");
std::string const kIsBoundToDownState("isBoundToDownState");
} // namespace Button

namespace Image {
char const* const kPluginId = "ImageVesk";
Field<std::string> const kSetImageName("setImageName");
Field<Feature::ImageProvider*> const kSetImageProvider("setImageProvider");
} // namespace Image

namespace ImageSequence {
char const* const kPluginId = "ImageSequenceVesk";
Field<bool> const kSetRollover("setRollover");
// A number here, where Audio has a flag of the same name; code shared between the two must not
// assume bool.
Field<double> const kSetAutoPlay("setAutoPlay");
Field<int> const kSetLoopCount("setLoopCount");
Field<double> const kSetFrameRate("setFrameRate");
Field<bool> const kSetProcessForward("setProcessForward");
Field<bool> const kSetStopOnLastImage("setStopOnLastImage");
Field<bool> const kSetPanEnabled("setPanEnabled");
Field<bool> const kSetSingleTapEnabled("setSingleTapEnabled");
Field<bool> const kSetDoubleTapEnabled("setDoubleTapEnabled");
Field<std::string> const kAddImageName("addImageName");
Field<Feature::ImageProvider*> const kSetImageProvider("setImageProvider");
} // namespace ImageSequence

namespace Panorama {
char const* const kPluginId = "PanoramaVesk";
// Six separate image names, one for each face of a cube.
Field<std::string> const kSetTopImageName("setTopImageName");
Field<std::string> const kSetBottomImageName("setBottomImageName");
Field<std::string> const kSetLeftImageName("setLeftImageName");
Field<std::string> const kSetRightImageName("setRightImageName");
Field<std::string> const kSetFrontImageName("setFrontImageName");
Field<std::string> const kSetBackImageName("setBackImageName");
Field<double> const kSetZoom("setZoom");
// The identifiers spell out Minimum and Maximum while the texts shorten them, and the angle keys
// reduce Horizontal and Vertical to H and V. Search for the text, such as "setMinHAngle", when
// tracing a property.
Field<double> const kSetMinimumZoom("setMinZoom");
Field<double> const kSetMaximumZoom("setMaxZoom");
Field<double> const kSetHorizontalAngle("setHAngle");
Field<double> const kSetMinimumHorizontalAngle("setMinHAngle");
Field<double> const kSetMaximumHorizontalAngle("setMaxHAngle");
Field<double> const kSetVerticalAngle("setVAngle");
Field<double> const kSetMinimumVerticalAngle("setMinVAngle");
Field<double> const kSetMaximumVerticalAngle("setMaxVAngle");
Field<Feature::ImageProvider*> const kSetImageProvider("setImageProvider");
} // namespace Panorama

namespace PanZoom {
char const* const kPluginId = "PanZoomVesk";
Field<double> const kSetX("setX");
Field<double> const kSetY("setY");
Field<double> const kSetZoom("setZoom");
Field<double> const kSetMaxZoom("setMaxZoom");
// Same text as Panorama's kSetMinimumZoom although the identifiers differ; the two are separate
// objects.
Field<double> const kSetMinZoom("setMinZoom");
Field<std::string> const kSetImageName("setImageName");
Field<Feature::ImageProvider*> const kSetImageProvider("setImageProvider");
} // namespace PanZoom

namespace ScrollableFrame {
char const* const kPluginId = "ScrollableFrameVesk";
Field<std::string> const kSetPluginId("setPluginId");
Field<PropertyList> const kAddChild("addChild");
// The direction is passed as text rather than as an enumeration, so the compiler will not catch a
// misspelt word.
Field<std::string> const kSetScrollDirection("setScrollDirection");
Field<std::string> const kSetScrollIndicators("setScrollIndicators");
Field<Feature::PluginProvider*> const kSetPluginProvider("setPluginProvider");
std::string const kChildId("childId");
std::string const kChildUri("childUri");
// The four bounds have a key each but share one unit key, so a child cannot mix px and percent.
// Mind the spelling: the bounds start with "childBound", the unit with "childBounds".
std::string const kChildBoundX("childBoundX");
std::string const kChildBoundY("childBoundY");
std::string const kChildBoundWidth("childBoundWidth");
std::string const kChildBoundHeight("childBoundHeight");
std::string const kChildBoundsUnit("childBoundsUnit");
std::string const kScrollDirectionHorizontal("horizontal");
std::string const kScrollDirectionVertical("vertical");
std::string const kScrollDirectionBoth("both");
std::string const kScrollDirectionNone("none");
std::string const kScrollIndicatorsHide("hide");
std::string const kScrollIndicatorsShow("show");
std::string const kScrollIndicatorsAlways("always");
std::string const kUnitPx("px");
std::string const kUnitPercent("percent");
} // namespace ScrollableFrame

namespace Slideshow {
char const* const kPluginId = "SlideshowVesk";
Field<std::string> const kSetPluginId("setPluginId");
Field<PropertyList> const kAddChild("addChild");
Field<bool> const kSetInitialVisibility("setInitialVisibility");
Field<std::string> const kSetInitialState("setInitialState");
Field<bool> const kSetRollover("setRollover");
Field<double> const kSetAutomaticPlayDelay("setAutomaticPlayDelay");
Field<int> const kSetLoopCount("setLoopCount");
Field<bool> const kSetProcessForward("setProcessForward");
Field<double> const kSetTransitionEffectDuration("setTransitionEffectDuration");
Field<double> const kSetFrameRate("setFrameRate");
Field<bool> const kSetNavigationGesturesEnabled("setNavigationGesturesEnabled");
Field<bool> const kSetStopOnFirstFrame("setStopOnFirstFrame");
Field<bool> const kSetSingleTapEnabled("setSingleTapEnabled");
Field<bool> const kSetDoubleTapEnabled("setDoubleTapEnabled");
// A bool field without the set or add prefix that the other Slideshow fields carry, in both
// identifier and text.
Field<bool> const kFinishedParsing("finishedParsing");
Field<Feature::ImageProvider*> const kSetImageProvider("setImageProvider");
Field<Feature::PluginProvider*> const kSetPluginProvider("setPluginProvider");
// Repeats the child keys of ScrollableFrame and adds childState. These are separate objects, so an
// edit in one namespace leaves the other as it was.
std::string const kChildId("childId");
std::string const kChildUri("childUri");
std::string const kChildState("childState");
std::string const kChildBoundX("childBoundX");
std::string const kChildBoundY("childBoundY");
std::string const kChildBoundWidth("childBoundWidth");
std::string const kChildBoundHeight("childBoundHeight");
std::string const kChildBoundsUnit("childBoundsUnit");
// The three state change words use underscores, unlike the camel case of the property keys.
std::string const kChangeState("change_state");
std::string const kChangeStateToNext("change_state_to_next");
std::string const kChangeStateToPrevious("change_state_to_previous");
std::string const kUnitPx("px");
std::string const kUnitPercent("percent");
} // namespace Slideshow

namespace Video {
char const* const kPluginId = "VideoPlugin";
Field<bool> const kSetAutoFullscreen("autoFullscreen");
Field<std::string> const kSetVideoName("video");
Field<std::string> const kSetMediaId("mediaId");
Field<bool> const kSetShouldDisplayControls("shouldDisplayControls");
// The key for the resource provider differs by plugin: "provider" here, "resources" for Audio and
// "setResourceProvider" for WebContent.
Field<Core::ResourceProvider*> const kSetResourceProvider("provider");
} // namespace Video

namespace WebContent {
char const* const kPluginId = "WebViewPlugin";
Field<std::string> const kSetContentResourceUri("setContentResourceUri");
// Held by shared_ptr, so whoever keeps the value keeps the stream alive, in contrast to the raw
// provider pointers.
Field<boost::shared_ptr<Types::ResourceStream>> const kSetContentData("setContentData");
Field<bool> const kSetBackgroundTransparent("setBackgroundTransparent");
Field<bool> const kSetUserInteractionEnabled("setUserInteractionEnabled");
Field<bool> const kSetScaleContentToFit("setScaleContentToFit");
Field<bool> const kSetAutomaticallyPlay("setAutomaticallyPlay");
Field<double> const kSetAutomaticPlayDelay("setAutomaticPlayDelay");
Field<Core::ResourceProvider*> const kSetResourceProvider("setResourceProvider");
} // namespace WebContent

} // namespace Manifests
} // namespace Plugin
} // namespace Vesk
