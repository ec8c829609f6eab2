/*
 * Pins the exact texts and value types by which plug-in settings are addressed, so that a changed
 * key fails here. Calling a Field<T> with a value gives a Property whose name is the field's key
 * and whose value is a boost::any. The large table takes that path for its rows, with a default
 * value, to record a type beside each key; the other tests check real values, nested lists,
 * constants shared between plug-in kinds and plain strings. No plug-in is loaded, and the tests
 * share no state, so their order doesn't matter.
 */
#include <Vesk/Plugin/Manifests.h>

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

using namespace Vesk::Plugin::Manifests;

namespace {

struct Row {
    std::string key;          // the field's key
    std::string expected;     // the text the plug-ins know
    std::type_info const* type; // the type of the value a property of the field holds
};

// T is deduced from the field, so a row can't name a type of its own: it records what the field
// really stores. For a Field<double> this builds a property from 0.0 and notes typeid(double). T
// must therefore be default constructible.
template <typename T>
Row row(Field<T> const& field, char const* expected)
{
    // The property is a temporary, but keeping the address of its type is fine, because type_info
    // objects live until the program ends.
    return Row{field.getKey(), expected, &field(T()).getValue().type()};
}

} // namespace

TEST(VeskManifests, KeysAndValueTypes)
{
    // The providers travel as raw pointers. Null ones are enough below, since only the type of the
    // stored value is looked at and nothing is dereferenced.
    typedef Vesk::Core::ResourceProvider* RP;
    typedef Vesk::Feature::ImageProvider* IP;
    typedef Vesk::Feature::PluginProvider* PP;
    // A key can't be derived from its constant's name: kSetMinimumZoom is "setMinZoom", and
    // kSetResourceProvider is "resources" for Audio, "provider" for Video and
    // "setResourceProvider" for WebContent. Keys may repeat across kinds, as "setImageProvider"
    // does. The audio autoplay row must stay first, because the type check after the loop reads
    // rows[0]; add new rows further down.
    Row const rows[] = {
        row(Audio::kSetAutoPlay, "autoplay"), row(Audio::kSetAudio, "audio"), row(Audio::kAddPauseImage, "pauseImage"),
        row(Audio::kAddPlayImage, "playImage"), row(Audio::kSetResourceProvider, "resources"),
        row(Audio::kSetImageProvider, "images"),
        row(Button::kSetPluginId, "setPluginId"), row(Button::kSetUpStateImage, "setUpStateImage"),
        row(Button::kSetDownStateImage, "setDownStateImage"), row(Button::kSetTapEnabled, "setTapEnabled"),
        row(Button::kSetTransitionLength, "setTransitionLength"), row(Button::kSetState, "setState"),
        row(Button::kSetNavigationActionMap, "setNavigationActionMap"), row(Button::kAddAction, "addAction"),
        row(Button::kAddBinding, "addBinding"), row(Button::kSetImageProvider, "setImageProvider"),
        row(Image::kSetImageName, "setImageName"), row(Image::kSetImageProvider, "setImageProvider"),
        row(ImageSequence::kSetRollover, "setRollover"), row(ImageSequence::kSetAutoPlay, "setAutoPlay"),
        row(ImageSequence::kSetLoopCount, "setLoopCount"), row(ImageSequence::kSetFrameRate, "setFrameRate"),
        row(ImageSequence::kSetProcessForward, "setProcessForward"),
        row(ImageSequence::kSetStopOnLastImage, "setStopOnLastImage"),
        row(ImageSequence::kSetPanEnabled, "setPanEnabled"),
        row(ImageSequence::kSetSingleTapEnabled, "setSingleTapEnabled"),
        row(ImageSequence::kSetDoubleTapEnabled, "setDoubleTapEnabled"),
        row(ImageSequence::kAddImageName, "addImageName"), row(ImageSequence::kSetImageProvider, "setImageProvider"),
        row(Panorama::kSetTopImageName, "setTopImageName"), row(Panorama::kSetBottomImageName, "setBottomImageName"),
        row(Panorama::kSetLeftImageName, "setLeftImageName"), row(Panorama::kSetRightImageName, "setRightImageName"),
        row(Panorama::kSetFrontImageName, "setFrontImageName"), row(Panorama::kSetBackImageName, "setBackImageName"),
        row(Panorama::kSetZoom, "setZoom"), row(Panorama::kSetMinimumZoom, "setMinZoom"),
        row(Panorama::kSetMaximumZoom, "setMaxZoom"), row(Panorama::kSetHorizontalAngle, "setHAngle"),
        row(Panorama::kSetMinimumHorizontalAngle, "setMinHAngle"),
        row(Panorama::kSetMaximumHorizontalAngle, "setMaxHAngle"), row(Panorama::kSetVerticalAngle, "setVAngle"),
        row(Panorama::kSetMinimumVerticalAngle, "setMinVAngle"),
        row(Panorama::kSetMaximumVerticalAngle, "setMaxVAngle"), row(Panorama::kSetImageProvider, "setImageProvider"),
        row(PanZoom::kSetX, "setX"), row(PanZoom::kSetY, "setY"), row(PanZoom::kSetZoom, "setZoom"),
        row(PanZoom::kSetMaxZoom, "setMaxZoom"), row(PanZoom::kSetMinZoom, "setMinZoom"),
        row(PanZoom::kSetImageName, "setImageName"), row(PanZoom::kSetImageProvider, "setImageProvider"),
        row(ScrollableFrame::kSetPluginId, "setPluginId"), row(ScrollableFrame::kAddChild, "addChild"),
        row(ScrollableFrame::kSetScrollDirection, "setScrollDirection"),
        row(ScrollableFrame::kSetScrollIndicators, "setScrollIndicators"),
        row(ScrollableFrame::kSetPluginProvider, "setPluginProvider"),
        row(Slideshow::kSetPluginId, "setPluginId"), row(Slideshow::kAddChild, "addChild"),
        row(Slideshow::kSetInitialVisibility, "setInitialVisibility"),
        row(Slideshow::kSetInitialState, "setInitialState"), row(Slideshow::kSetRollover, "setRollover"),
        row(Slideshow::kSetAutomaticPlayDelay, "setAutomaticPlayDelay"), row(Slideshow::kSetLoopCount, "setLoopCount"),
        row(Slideshow::kSetProcessForward, "setProcessForward"),
        row(Slideshow::kSetTransitionEffectDuration, "setTransitionEffectDuration"),
        row(Slideshow::kSetFrameRate, "setFrameRate"),
        row(Slideshow::kSetNavigationGesturesEnabled, "setNavigationGesturesEnabled"),
        row(Slideshow::kSetStopOnFirstFrame, "setStopOnFirstFrame"),
        row(Slideshow::kSetSingleTapEnabled, "setSingleTapEnabled"),
        row(Slideshow::kSetDoubleTapEnabled, "setDoubleTapEnabled"), row(Slideshow::kFinishedParsing, "finishedParsing"),
        row(Slideshow::kSetImageProvider, "setImageProvider"), row(Slideshow::kSetPluginProvider, "setPluginProvider"),
        row(Video::kSetAutoFullscreen, "autoFullscreen"), row(Video::kSetVideoName, "video"),
        row(Video::kSetMediaId, "mediaId"), row(Video::kSetShouldDisplayControls, "shouldDisplayControls"),
        row(Video::kSetResourceProvider, "provider"),
        row(WebContent::kSetContentResourceUri, "setContentResourceUri"),
        row(WebContent::kSetContentData, "setContentData"),
        row(WebContent::kSetBackgroundTransparent, "setBackgroundTransparent"),
        row(WebContent::kSetUserInteractionEnabled, "setUserInteractionEnabled"),
        row(WebContent::kSetScaleContentToFit, "setScaleContentToFit"),
        row(WebContent::kSetAutomaticallyPlay, "setAutomaticallyPlay"),
        row(WebContent::kSetAutomaticPlayDelay, "setAutomaticPlayDelay"),
        row(WebContent::kSetResourceProvider, "setResourceProvider"),
    };
    // EXPECT and not ASSERT, so one run reports every key that differs.
    for (Row const& r : rows)
        EXPECT_EQ(r.expected, r.key);

    // Value types where the tables are easy to get wrong.
    EXPECT_TRUE(typeid(bool) == *rows[0].type);                                      // audio "autoplay"
    // The same idea has two types: autoplay is a bool for Audio but a double for ImageSequence.
    // boost::any converts nothing, so a reader asking for a bool here would get bad_any_cast and
    // not a rounded value.
    EXPECT_TRUE(typeid(double) == ImageSequence::kSetAutoPlay(0.5).getValue().type()); // "setAutoPlay"
    EXPECT_TRUE(typeid(int) == Button::kSetTransitionLength(3).getValue().type());
    // The stored type is the exact pointer type named in the typedef. A reader that casts to a
    // pointer to a base or derived class would fail, even where the pointers themselves convert.
    EXPECT_TRUE(typeid(RP) == Video::kSetResourceProvider(RP()).getValue().type());
    EXPECT_TRUE(typeid(IP) == Audio::kSetImageProvider(IP()).getValue().type());
    EXPECT_TRUE(typeid(PP) == Slideshow::kSetPluginProvider(PP()).getValue().type());
    EXPECT_TRUE(typeid(ActionMap) == Button::kSetNavigationActionMap(ActionMap()).getValue().type());
    // A child is itself a list of properties, carried whole as the value of one outer property.
    EXPECT_TRUE(typeid(PropertyList) == ScrollableFrame::kAddChild(PropertyList()).getValue().type());
}

TEST(VeskManifests, PropertiesCarryTheKeyAndValue)
{
    Vesk::Types::Property zoom = PanZoom::kSetMaxZoom(2.5);
    EXPECT_EQ("setMaxZoom", zoom.getName());
    // any_cast throws on any type but double, so this line checks the type as well as the number.
    // 2.5 is exact in binary, which makes plain equality sound.
    EXPECT_EQ(2.5, boost::any_cast<double>(zoom.getValue()));

    PropertyList child;
    // Child entries are built as properties directly, because kChildId and kChildBoundsUnit are
    // used as plain names here, not as fields that can be called. The id is wrapped in std::string
    // so that it isn't passed as a bare character array.
    child.push_back(Vesk::Types::Property(Slideshow::kChildId, std::string("c1")));
    child.push_back(Vesk::Types::Property(Slideshow::kChildBoundsUnit, Slideshow::kUnitPercent));
    Vesk::Types::Property add = Slideshow::kAddChild(child);
    EXPECT_EQ("addChild", add.getName());
    // The inner list must come out under its exact type with both entries, the id and the bounds
    // unit.
    EXPECT_EQ(2u, boost::any_cast<PropertyList>(add.getValue()).size());

    // The copy starts with the key "setZoom", so finding "setMinZoom" afterwards shows that
    // assignment replaces the key. Source and target are both fields of double.
    Field<double> copy(Panorama::kSetZoom);
    copy = PanZoom::kSetMinZoom;
    EXPECT_EQ("setMinZoom", copy.getKey());
}

TEST(VeskManifests, SameCommandInTwoKindsHasOneName)
{
    // Only the minimum zoom is compared with a literal here. The other pairs are compared with
    // each other, and their texts are pinned by the table in the first test.
    EXPECT_EQ("setMinZoom", Panorama::kSetMinimumZoom.getKey());
    EXPECT_EQ(Panorama::kSetMinimumZoom.getKey(), PanZoom::kSetMinZoom.getKey());
    EXPECT_EQ(Panorama::kSetMaximumZoom.getKey(), PanZoom::kSetMaxZoom.getKey());
    EXPECT_EQ(Image::kSetImageName.getKey(), PanZoom::kSetImageName.getKey());
    // For these three the test asks only that both kinds agree, not what the text is. Changing one
    // side alone fails; changing both the same way passes.
    EXPECT_EQ(Slideshow::kChildId, ScrollableFrame::kChildId);
    EXPECT_EQ(Slideshow::kUnitPx, ScrollableFrame::kUnitPx);
    EXPECT_EQ(Slideshow::kUnitPercent, ScrollableFrame::kUnitPercent);
}

TEST(VeskManifests, PlainNamesAndValues)
{
    struct Pair {
        std::string const& constant;
        char const* text;
    };
    // Spelling varies within the table and has to be kept: the change_state values use
    // underscores, while names such as "childState" are camel case.
    Pair const pairs[] = {
        {Button::kBindingOverlayId, "bindingOverlayId"}, {Button::kBindingState, "bindingState"},
        {Button::kIsBoundToDownState, "isBoundToDownState"}, {ScrollableFrame::kChildUri, "childUri"},
        {ScrollableFrame::kChildBoundX, "childBoundX"}, {ScrollableFrame::kChildBoundY, "childBoundY"},
        {ScrollableFrame::kChildBoundWidth, "childBoundWidth"}, {ScrollableFrame::kChildBoundHeight, "childBoundHeight"},
        {ScrollableFrame::kChildBoundsUnit, "childBoundsUnit"},
        {ScrollableFrame::kScrollDirectionHorizontal, "horizontal"},
        {ScrollableFrame::kScrollDirectionVertical, "vertical"}, {ScrollableFrame::kScrollDirectionBoth, "both"},
        {ScrollableFrame::kScrollDirectionNone, "none"}, {ScrollableFrame::kScrollIndicatorsHide, "hide"},
        {ScrollableFrame::kScrollIndicatorsShow, "show"}, {ScrollableFrame::kScrollIndicatorsAlways, "always"},
        {Slideshow::kChildState, "childState"}, {Slideshow::kChangeState, "change_state"},
        {Slideshow::kChangeStateToNext, "change_state_to_next"},
        {Slideshow::kChangeStateToPrevious, "change_state_to_previous"},
    };
    for (Pair const& p : pairs)
        EXPECT_EQ(p.text, p.constant);
    // STREQ compares the characters. For C strings EXPECT_EQ would compare addresses, which may
    // differ for equal text.
    EXPECT_STREQ("PanZoomVesk", PanZoom::kPluginId);
    EXPECT_STREQ("WebViewPlugin", WebContent::kPluginId);
    EXPECT_STREQ("AudioPlugin", Audio::kPluginId);
}
