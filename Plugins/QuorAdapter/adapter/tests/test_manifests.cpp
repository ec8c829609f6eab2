/*
 * Runs Ion manifest text through PluginParserHandler and checks what reaches the plug-in it
 * creates. The fixtures load folders of recording plug-ins, whose journal of received calls is
 * compared line by line with the expected one. One helper, parse, does a whole run and gathers the
 * result code, the plug-in, the console text, the SDK log and the journal into an Outcome. The
 * tests then pin down which fields lead to a call, in what order the calls come, and what is left
 * in the journal when a value is refused part-way. Journals are compared as ordered lists, so a
 * change in the order of calls fails a test just as a changed value does.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ManifestParser.h"
#include "PluginParserHandler.h"
#include "RecordingPlugins.h"
#include "ResourceProviderQuor.h"
#include "UtilStreams.h"

using adapter_test::PluginFolder;
using Vesk::Plugin::ResourceProviderQuor;
using Vesk::Plugin::Manifests::PluginParserHandler;
typedef std::vector<std::string> Lines;

namespace {

// One run of the manifest handler over Ion text.
struct Outcome {
    // Stays -1 when the parser throws, which tells that case apart from 0 (accepted) and 1
    // (refused).
    int result = -1;
    // Null when the handler made no plug-in or did not take the one it was offered.
    boost::shared_ptr<Vesk::Core::OnScreenPlugin> plugin;
    // If the parse threw, a "thrown: " line with the exception text follows the captured output.
    std::string out;  // standard output
    Lines log;        // SDK log lines
    Lines journal;    // what the plug-in was told

    // Gives the tables a plain string to compare, so rows that expect no plug-in need no null
    // check.
    std::string name() const { return plugin ? plugin->getName() : std::string("(none)"); }
};

// Builds a fresh parser and handler for each call, while the provider belongs to the caller and is
// shared by the runs of one test. The handler is asked for its plug-in after parsing, so a plug-in
// that was made before a failure still shows its journal.
Outcome parse(const std::string &text, ResourceProviderQuor &provider)
{
    Outcome run;
    quorsdk_test::LogCapture log;
    // The length is passed on its own, so the stream does not depend on a terminating zero. The
    // text belongs to the caller and outlives the stream, which is local to this function.
    memoryutil::SharedPtr<fileutil::__ISimpleIStream> stream(
        new fileutil::__SimpleIStream_Buffer(text.data(), static_cast<int>(text.size()), true));
    memoryutil::SharedPtr<ionutil::IonParser> parser;
    // EXPECT rather than ASSERT, because the fatal gtest macros can only stand in functions that
    // return void.
    EXPECT_EQ(ionutil::IonParser::create(parser, stream, nullptr, nullptr, true), 0);
    PluginParserHandler handler(provider);
    // Capturing starts after the parser is set up, so only output from the parse itself is taken.
    // Each start must be paired with the GetCapturedStdout below, since gtest refuses a second
    // capture while one is running.
    testing::internal::CaptureStdout();
    try {
        run.result = parser->parse(&handler);
    } catch (const std::exception &e) {
        // Catching here lets the function go on to end the capture. The text waits in run.out
        // until the captured output can be put in front of it.
        run.out = "thrown: " + std::string(e.what()) + "\n";
    }
    // Console output comes first and the "thrown: " line second, which is the order in which they
    // happened.
    run.out = testing::internal::GetCapturedStdout() + run.out;
    run.plugin = handler.getPluginCreated();
    run.journal = adapter_test::journal(run.plugin);
    run.log = log.taken();
    return run;
}

// The error line of a value that failed.
std::string failed(const std::string &what, const std::string &value, const std::string &path)
{
    // The line is compared byte for byte, including the two spaces after the colon and the
    // spelling, so it can change only together with the code that prints it. The path is the chain
    // of field names joined by dots, as in properties.zoom_lock.
    return "ERROR:  parser encountered exception: " + what + " when parsing value " + value + " at locatoin " + path + "\n";
}

// This is the what() text of boost::bad_lexical_cast. Readings refused for other reasons carry
// their own message, such as "Exception" for an unknown word.
const char kBadCast[] = "bad lexical cast: source type value could not be interpreted as target";

// Gives each test the first folder of recording plug-ins and a provider of its own.
class ManifestTest : public testing::Test {
protected:
    // Hides the free function of the same name, so the call inside needs the leading :: to reach
    // that one instead of calling itself.
    Outcome parse(const std::string &text) { return ::parse(text, m_provider); }

    // Declared before the provider, so the plug-ins are loaded before the provider is built and
    // outlive it.
    PluginFolder m_plugins{RECORDING_PLUGINS};
    ResourceProviderQuor m_provider{nullptr};
};

// Runs with the second folder: a non-interactive "PanZoomVesk", a plain "PanoramaVesk", and
// neither "VideoPlugin" nor "ButtonVesk".
class OtherPluginsTest : public ManifestTest {
protected:
    // The base fixture has already loaded the first folder by now. The second takes its place
    // rather than adding to it: ButtonVesk is found under ManifestTest but is not registered here.
    OtherPluginsTest() : m_other(OTHER_RECORDING_PLUGINS) {}
    PluginFolder m_other;
};

// Checks the conversions on their own, without a manifest around them. A number must fill the
// whole text: a space on either side, a second sign or an exponent without digits is refused.
TEST(ManifestReadings, TypedReadingsOfValueText)
{
    using Vesk::Plugin::Manifests::BaseParser;
    struct Case {
        const char *text;
        const char *asInt;     // null: refused
        const char *asDouble;  // null: refused
    };
    // The rows around 2147483647 mark the limits of a 32-bit int: one more is refused as an int
    // yet still reads as a double. 1e999 is too large for a double and is refused rather than
    // turned into infinity, which has to be spelled out.
    const Case cases[] = {
        {"3", "3", "3"},       {"+3", "3", "3"},     {"-3", "-3", "-3"},       {"+-3", nullptr, nullptr},
        {" 3", nullptr, nullptr}, {"3 ", nullptr, nullptr}, {"", nullptr, nullptr}, {"3.5", nullptr, "3.5"},
        {"+.5", nullptr, "0.5"}, {"1.", nullptr, "1"},  {"25e-1", nullptr, "2.5"}, {"1e", nullptr, nullptr},
        {"1e+", nullptr, nullptr}, {"0x10", nullptr, nullptr}, {"2147483647", "2147483647", "2147483647"},
        {"2147483648", nullptr, "2147483648"}, {"-2147483648", "-2147483648", "-2147483648"},
        {"nan", nullptr, "nan"}, {"NAN", nullptr, "nan"}, {"nan(7)", nullptr, "nan"}, {"-infinity", nullptr, "-inf"},
        {"INFINITY", nullptr, "inf"}, {"1e999", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // When a null row is read without an exception, the number is compared with "refused"
            // and fails. When a row with a value throws, the catch finds asInt set and fails, so
            // both directions are covered.
            EXPECT_EQ(std::to_string(BaseParser::readInt(c.text)), c.asInt ? c.asInt : "refused");
        } catch (const std::exception &) {
            EXPECT_EQ(nullptr, c.asInt);
        }
        try {
            char text[40];
            // Seventeen significant digits tell any two doubles apart, and %g drops trailing
            // zeros, so 25e-1 prints as 2.5. The longest such text is 24 characters, well within
            // the buffer.
            std::snprintf(text, sizeof text, "%.17g", BaseParser::readDouble(c.text));
            EXPECT_STREQ(text, c.asDouble ? c.asDouble : "refused");
        } catch (const std::exception &e) {
            EXPECT_EQ(nullptr, c.asDouble);
            EXPECT_STREQ(e.what(), kBadCast);
        }
    }
    for (const char *text : {"1", "+1"}) EXPECT_TRUE(BaseParser::readBool(text));
    for (const char *text : {"0", "+0", "-0"}) EXPECT_FALSE(BaseParser::readBool(text));
    // A sign is allowed before a single digit, but the value must still be 0 or 1: "-0" is false
    // while "-1" is refused. The words true and false are not accepted as text.
    for (const char *text : {"true", "01", "-1", "2", ""}) EXPECT_THROW(BaseParser::readBool(text), std::exception) << text;
}

// The first annotation alone picks the plug-in, and its case matters: button::panorama gives a
// button, while Button is unsupported.
TEST_F(ManifestTest, DispatchByFirstAnnotation)
{
    struct Case {
        const char *manifest;
        int result;
        const char *plugin;
        Lines log;
    };
    // A struct of unknown or missing type gives a warning and result 1. Lists, numbers, strings
    // and S-expressions at the top level are passed over with result 0, even when a list holds an
    // annotated struct. Of two manifests in one text, the later one's plug-in is reported.
    const Case cases[] = {
        {"{id:\"a\"}", 1, "(none)", {"WARN::unsupported plugin type \r"}},
        {"Button::{id:\"a\"}", 1, "(none)", {"WARN::unsupported plugin type Button\r"}},
        {"button::panorama::{}", 0, "ButtonVesk", {}},
        {"hyperlink::{}", 0, "ButtonVesk", {}},
        {"panorama::{} zoomable::{}", 0, "PanZoomVesk", {}},
        {"[button::{}] 3 \"x\" (a b)", 0, "(none)", {}},
        {"", 0, "(none)", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.manifest);
        Outcome run = parse(c.manifest);
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.name(), c.plugin);
        EXPECT_EQ(run.log, c.log);
        EXPECT_EQ(run.out, "");
    }
    Outcome hyperlink = parse("hyperlink::{id:\"h\", facets:{uri:\"http://x\"}}");
    Outcome button = parse("button::{id:\"h\", facets:{uri:\"http://x\"}}");
    // The journal is also spelled out below, so that two empty journals could not pass as equal.
    EXPECT_EQ(hyperlink.journal, button.journal);
    EXPECT_EQ(button.journal, (Lines{"setPluginId=\"h\"", "setNavigationActionMap={url=\"http://x\"}",
                                     "setImageProvider=ImageProvider"}));
}

// Values are turned into text first and read back as the type the property needs. That is why the
// float 3e0 is a valid loop count, and why a quoted "25e-1" works as a frame rate.
TEST_F(ManifestTest, ValuesBecomeTextAndAreReadBack)
{
    struct Case {
        const char *fields;  // of an image sequence
        int result;
        Lines sent;          // before the end-of-manifest properties
        std::string out;
    };
    const std::string loop = "properties.play_context.loop_count";
    // The boolean true becomes the text "1", so circular_view:true passes, the string "true" is
    // refused, and process_order:true reports the value 1. Floats are written with 17 digits,
    // which makes 0.1e0 appear as 0.10000000000000001. Nulls, timestamps, blobs, clobs and
    // S-expressions send nothing; of the five image entries only the symbol i1 arrives.
    const Case cases[] = {
        {"properties:{play_context:{loop_count:3e0}}", 0, {"setLoopCount=i:3"}, ""},
        {"properties:{play_context:{loop_count:-3}}", 0, {"setLoopCount=i:-3"}, ""},
        {"properties:{play_context:{loop_count:3.5e0}}", 1, {}, failed(kBadCast, "3.5", loop)},
        {"properties:{play_context:{loop_count:0.1e0}}", 1, {}, failed(kBadCast, "0.10000000000000001", loop)},
        {"properties:{play_context:{loop_count:nan}}", 1, {}, failed(kBadCast, "nan", loop)},
        {"properties:{play_context:{loop_count:-inf}}", 1, {}, failed(kBadCast, "-infinity", loop)},
        {"properties:{play_context:{loop_count:2147483648}}", 1, {}, failed(kBadCast, "2147483648", loop)},
        {"properties:{play_context:{fps:2.5}}", 0, {"setFrameRate=d:2.5"}, ""},  // a decimal
        {"properties:{play_context:{fps:\"25e-1\"}}", 0, {"setFrameRate=d:2.5"}, ""},
        {"properties:{play_context:{fps:\"1e\"}}", 1, {}, failed(kBadCast, "1e", "properties.play_context.fps")},
        {"properties:{circular_view:true}", 0, {"setRollover=true"}, ""},
        {"properties:{circular_view:false}", 0, {"setRollover=false"}, ""},
        {"properties:{circular_view:\"+1\"}", 0, {"setRollover=true"}, ""},
        {"properties:{circular_view:\"true\"}", 1, {}, failed(kBadCast, "true", "properties.circular_view")},
        {"properties:{circular_view:\"01\"}", 1, {}, failed(kBadCast, "01", "properties.circular_view")},
        {"events:{completed:{name:true}}", 0, {"setStopOnLastImage=false"}, ""},
        {"events:{completed:{name:reset}}", 0, {"setStopOnLastImage=true"}, ""},
        {"properties:{play_context:{process_order:true}}", 1, {}, failed("Exception", "1", "properties.play_context.process_order")},
        {"properties:{play_context:{fps:null, loop_count:null.int}}", 0, {}, ""},
        {"facets:{images:[{uri:2020-01-01T}, {uri:{{aGVsbG8=}}}, {uri:{{\"clob\"}}}, {uri:(a b)}, {uri:i1}]}", 0,
         {"addImageName=\"i1\""}, ""},
        // Empty field names add nothing to the key path; the end properties still come once.
        {"'':{'':{uri:x}}, facets:{'':{images:{uri:y}}}", 0, {"addImageName=\"y\""}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        Outcome run = parse(std::string("image_sequence::{") + c.fields + "}");
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.out, c.out);
        Lines expected = c.sent;
        // The image provider is handed over at the end of a manifest, so a refused one must lack
        // this line.
        if (c.result == 0) expected.push_back("setImageProvider=ImageProvider");
        EXPECT_EQ(run.journal, expected);
    }
}

TEST_F(ManifestTest, CommonKeysOfAnInteractivePlugin)
{
    Outcome both = parse("button::{properties:{event_propagation:{bubble:stop, pass_through:\"stop\"}, zoom_lock:1}}");
    // The flags add up: stopping the bubble gives 1, and stopping the pass-through as well gives
    // 5, so the latter adds 4. They come after the zoom lock although event_propagation stands
    // first in the text, because both parts are gathered before the single call.
    EXPECT_EQ(both.journal, (Lines{"setZoomLock 1", "setEventFlags 5", "setNavigationActionMap={}",
                                   "setImageProvider=ImageProvider"}));
    Outcome bubble = parse("button::{properties:{event_propagation:{bubble:stop, pass_through:go}}}");
    EXPECT_EQ(bubble.journal.front(), "setEventFlags 1");
    // "Stop" with a capital does not match, and a zoom lock of 0 is not sent, so only the closing
    // calls remain.
    Outcome none = parse("button::{properties:{event_propagation:{bubble:Stop}, zoom_lock:\"0\"}}");
    EXPECT_EQ(none.journal, (Lines{"setNavigationActionMap={}", "setImageProvider=ImageProvider"}));

    Outcome yes = parse("button::{properties:{zoom_lock:yes}}");
    EXPECT_EQ(yes.result, 1);
    EXPECT_EQ(yes.out, failed(kBadCast, "yes", "properties.zoom_lock"));

    struct Case {
        const char *value;
        int lock;
    };
    // An unknown word leaves the lock at 0 without an error, unlike zoom_lock, where an unreadable
    // value ends the manifest.
    for (const Case &c : {Case{"landscape", 2}, Case{"portrait", 1}, Case{"other", 0}}) {
        SCOPED_TRACE(c.value);
        Outcome run = parse(std::string("button::{properties:{orientation_lock:") + c.value + "}}");
        ASSERT_TRUE(run.plugin);
        EXPECT_EQ(run.plugin->getOrientationLock(), c.lock);
    }
}

TEST_F(OtherPluginsTest, CommonKeysOfOtherPlugins)
{
    Outcome onScreen = parse("zoomable::{properties:{event_propagation:{bubble:stop, pass_through:stop}, zoom_lock:1,"
                         " orientation_lock:landscape}}");
    EXPECT_EQ(onScreen.result, 0);
    // This plug-in is not interactive, so event_propagation is read without any setEventFlags
    // call, while the zoom and orientation locks still apply.
    EXPECT_EQ(onScreen.journal, (Lines{"setZoomLock 1", "setImageProvider=ImageProvider"}));
    ASSERT_TRUE(onScreen.plugin);
    EXPECT_EQ(onScreen.plugin->getOrientationLock(), 2);

    // A plug-in that is not on screen is not taken.
    Outcome plain = parse("panorama::{properties:{zoom:{value:2}}}");
    EXPECT_EQ(plain.result, 1);
    EXPECT_FALSE(plain.plugin);
    EXPECT_EQ(plain.out, "");
}

TEST_F(OtherPluginsTest, PluginsThatNoLibraryProvides)
{
    // For video and audio the handler turns the missing plug-in into a log line and result 1. The
    // console line comes on top of that.
    Outcome video = parse("video::{facets:{media:{uri:v}}}");
    EXPECT_EQ(video.result, 1);
    EXPECT_FALSE(video.plugin);
    EXPECT_EQ(video.out, "ERROR:  There is no VideoPlugin registered.\n");
    EXPECT_EQ(video.log, Lines{"ERROR::PluginParserHandler: Failed to parse video manifest: VideoPlugin!\r"});

    Outcome audio = parse("audio::{}");
    EXPECT_EQ(audio.log, Lines{"ERROR::PluginParserHandler: Failed to parse audio manifest: AudioPlugin!\r"});

    // Unguarded kinds leave the exception to the resource provider.
    Outcome button = parse("button::{}");
    // Here the exception leaves the parser, so parse adds the "thrown: " line and nothing is
    // logged.
    EXPECT_EQ(button.out, "ERROR:  There is no ButtonVesk registered.\nthrown: ButtonVesk\n");
    EXPECT_TRUE(button.log.empty());
}

TEST_F(ManifestTest, Audio)
{
    // A list sends one call per entry in list order, and a single value in its place, as for
    // pause_images, counts as one entry.
    Outcome run = parse("audio::{facets:{media:{uri:song}, player:{type:image_based, play_images:[p1, \"p2\", p3],"
                    " pause_images:q1}}, properties:{event_propagation:{bubble:stop}}}");
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.journal, (Lines{"audio=\"song\"", "playImage=\"p1\"", "playImage=\"p2\"", "playImage=\"p3\"",
                                  "pauseImage=\"q1\"", "setEventFlags 1", "resources=ResourceProvider",
                                  "images=ImageProvider"}));
    Outcome bad = parse("audio::{facets:{player:{type:x}}}");
    EXPECT_EQ(bad.result, 1);
    EXPECT_EQ(bad.out, failed("unsupported player type", "x", "facets.player.type"));
}

TEST_F(ManifestTest, Video)
{
    // The binding id is taken from the top level of the manifest. The one under properties is
    // ignored, so m2 does not appear.
    Outcome run = parse("video::{facets:{media:{uri:clip}, player:{type:default}}, binding_id:m1,"
                    " properties:{binding_id:m2, play_context:{view_mode:inline}}}");
    EXPECT_EQ(run.journal, (Lines{"video=\"clip\"", "shouldDisplayControls=true", "mediaId=\"m1\"",
                                  "autoFullscreen=false", "provider=ResourceProvider"}));
    Outcome full = parse("video::{properties:{play_context:{view_mode:fullscreen}}, facets:{player:{type:custom}}}");
    EXPECT_EQ(full.journal, (Lines{"autoFullscreen=true", "shouldDisplayControls=false", "provider=ResourceProvider"}));
}

// The delay is divided by 1000 whatever the unit says: 1500 with unit s still gives 1.5, plus a
// warning. It counts only with the name start, and a list of events is ignored. The colour has to
// be a number, so the string "0" sends nothing.
TEST_F(ManifestTest, WebView)
{
    struct Case {
        const char *fields;
        Lines sent;
        Lines log;
    };
    const Case cases[] = {
        {"properties:{background:{color:0}}", {"setBackgroundTransparent=true"}, {}},
        {"properties:{background:{color:16777215}}", {"setBackgroundTransparent=false"}, {}},
        {"properties:{background:{color:\"0\"}}", {}, {}},
        {"events:{enter_view:{name:start}}", {"setAutomaticallyPlay=true", "setAutomaticPlayDelay=d:0"}, {}},
        {"events:{enter_view:{name:start, delay:{value:1500, unit:s}}}",
         {"setAutomaticallyPlay=true", "setAutomaticPlayDelay=d:1.5"},
         {"WARN::unsupported events.enter_view.delay.unit value 's' for web content; assuming ms\r"}},
        {"events:{enter_view:{name:start, delay:{value:250, unit:ms}}}",
         {"setAutomaticallyPlay=true", "setAutomaticPlayDelay=d:0.25"}, {}},
        {"events:{enter_view:{name:stop, delay:{value:250}}}", {}, {}},
        {"events:{enter_view:[{name:start}]}", {}, {}},
        {"facets:{uri:\"no such resource\"}", {"setContentResourceUri=\"no such resource\""}, {}},
        {"properties:{user_interaction:disabled, scale_type:scale_to_fit}",
         {"setUserInteractionEnabled=false", "setScaleContentToFit=true"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fields);
        Outcome run = parse(std::string("webview::{") + c.fields + "}");
        EXPECT_EQ(run.result, 0);
        Lines expected = c.sent;
        expected.push_back("setResourceProvider=ResourceProvider");
        EXPECT_EQ(run.journal, expected);
        EXPECT_EQ(run.log, c.log);
    }
    Outcome bad = parse("webview::{properties:{user_interaction:maybe}}");
    EXPECT_EQ(bad.result, 1);
    EXPECT_EQ(bad.out, failed("Exception", "maybe", "properties.user_interaction"));
}

TEST_F(ManifestTest, PanoramaFaces)
{
    // A face is sent once its struct is complete, so role and uri may come in either order. A
    // repeated role is sent again, while a missing or unknown one is dropped. Calls made before
    // the bad pantype stay in the journal, but the image provider is missing because the manifest
    // failed.
    Outcome run = parse("panorama::{facets:{images:[{uri:f, role:front}, {role:top, uri:t1}, {uri:t2, role:top},"
                    " {uri:x, role:Top}, {uri:y}]}, properties:{zoom:{min:0.5}, x_axis_rotation:{max:90},"
                    " pantype:sphere}}");
    EXPECT_EQ(run.result, 1);
    EXPECT_EQ(run.journal, (Lines{"setFrontImageName=\"f\"", "setTopImageName=\"t1\"", "setTopImageName=\"t2\"",
                                  "setMinZoom=d:0.5", "setMaxHAngle=d:90"}));
    EXPECT_EQ(run.out, failed("This panorama isn't a cube. This kind of panorama isn't supported.", "sphere",
                              "properties.pantype"));

    // The empty field name leaves the key path unchanged, so the inner uri and role replace b and
    // bottom, and one face is sent. The uri and role directly under facets belong to no image and
    // are ignored.
    Outcome cube = parse("panorama::{facets:{images:[{uri:b, role:bottom, '':{uri:inner, role:back}}], uri:z, role:left},"
                     " properties:{pantype:cube, y_axis_rotation:{value:-10}}}");
    EXPECT_EQ(cube.result, 0);
    EXPECT_EQ(cube.journal, (Lines{"setBackImageName=\"inner\"", "setVAngle=d:-10", "setImageProvider=ImageProvider"}));
}

TEST_F(ManifestTest, ImageSequenceAndZoomableImage)
{
    struct Case {
        const char *delay;
        Lines end;
    };
    // An image sequence takes the delay only with unit ms: 2000 becomes 2, and a missing value
    // counts as 0. Any other unit, or none, sends no call.
    for (const Case &c : {Case{"{value:2000, unit:ms}", {"setAutoPlay=d:2"}}, Case{"{unit:ms}", {"setAutoPlay=d:0"}},
                          Case{"{value:2000, unit:s}", {}}, Case{"{value:2000}", {}}}) {
        SCOPED_TRACE(c.delay);
        Outcome run = parse(std::string("image_sequence::{events:{enter_view:{delay:") + c.delay + "}}}");
        Lines expected = c.end;
        expected.push_back("setImageProvider=ImageProvider");
        EXPECT_EQ(run.journal, expected);
    }

    Outcome zoom = parse("zoomable::{facets:{media:{uri:map}}, properties:{zoom:{value:2, min:1, max:4},"
                     " initial_scroll_offset:{x:{value:10, unit:px}, y:{value:5, unit:px}}}}");
    EXPECT_EQ(zoom.journal, (Lines{"setImageName=\"map\"", "setZoom=d:2", "setMinZoom=d:1", "setMaxZoom=d:4", "setX=d:10",
                                   "setY=d:5", "setImageProvider=ImageProvider"}));
    Outcome percent = parse("zoomable::{properties:{initial_scroll_offset:{x:{value:10, unit:percent}}}}");
    EXPECT_EQ(percent.result, 1);
    // The value is sent as soon as it is read, before its unit is looked at, so setX remains
    // although the unit is then refused.
    EXPECT_EQ(percent.journal, Lines{"setX=d:10"});
    EXPECT_EQ(percent.out, "ERROR:  expect unit px but got unit percent\n" +
                               failed("Exception", "percent", "properties.initial_scroll_offset.x.unit"));
}

TEST_F(ManifestTest, ButtonActionsBindingsImagesAndLink)
{
    Outcome one = parse("button::{events:{click:{name:play, target:\"v1\", target_properties:{play_context:"
                    "{stop_at_last_frame:true}}}}}");
    EXPECT_EQ(one.journal, (Lines{"addAction=[actionName=\"play\", actionTarget=\"v1\", actionStopAtLastFrame=true]",
                                  "setNavigationActionMap={}", "setImageProvider=ImageProvider"}));

    // Each struct in the click list becomes one action. by:1 and by:-1 stand for the next and
    // previous state, while by:0 still adds an action, but an empty one. An image without a uri
    // sends an empty name if its role is known; the role other is ignored.
    Outcome two = parse("button::{events:{click:[{name:a, state:s1}, {target:t, by:1}, {by:-1}, {by:0}]},"
                    " observes:[{target:o1, case:{when:{attr:state, operation:eq, value:on}, then:{button_state:downstate}}},"
                    " {target:o2, case:{then:{button_state:upstate}}}],"
                    " facets:{images:[{uri:u, role:upstate}, {uri:d, role:downstate}, {role:upstate}, {uri:n, role:other}],"
                    " uri:\"javascript:alert(1)\"}, properties:{app:reader, require_confirmation:1}, id:b}");
    EXPECT_EQ(two.result, 0);
    EXPECT_EQ(two.journal,
              (Lines{"addAction=[actionName=\"a\", actionState=\"s1\"]",
                     "addAction=[actionTarget=\"t\", actionName=\"change_state_to_next\"]",
                     "addAction=[actionName=\"change_state_to_previous\"]", "addAction=[]",
                     "addBinding=[bindingOverlayId=\"o1\", bindingState=\"on\", isBoundToDownState=true]",
                     "addBinding=[bindingOverlayId=\"o2\", isBoundToDownState=false]", "setUpStateImage=\"u\"",
                     "setDownStateImage=\"d\"", "setUpStateImage=\"\"", "setPluginId=\"b\"",
                     "setNavigationActionMap={openInApplication=true, requireUserConfirmation=true,"
                     " url=\"javascript:alert(1)\"}",
                     "setImageProvider=ImageProvider"}));

    struct Case {
        const char *fields;
        std::string out;
    };
    // List entries add no index to the reported path: a failure inside the first observes entry
    // reads observes.case.then.button_state.
    for (const Case &c : {Case{"events:{click:{by:x}}", failed(kBadCast, "x", "events.click.by")},
                          Case{"properties:{app:browser}", failed("Exception", "browser", "properties.app")},
                          Case{"observes:[{case:{then:{button_state:half}}}]",
                               failed("Exception", "half", "observes.case.then.button_state")}}) {
        SCOPED_TRACE(c.fields);
        Outcome run = parse(std::string("button::{") + c.fields + "}");
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.out, c.out);
    }
    // The action map is sent once at the end, so a repeated facets struct replaces the earlier uri
    // and b wins over a.
    Outcome late = parse("button::{properties:{app:device}, facets:{uri:\"a\"}, facets:{uri:\"b\"}}");
    EXPECT_EQ(late.journal.at(0), "setNavigationActionMap={openInApplication=false, url=\"b\"}");
}

TEST_F(ManifestTest, SlideshowChildren)
{
    // Covers most slideshow fields in one manifest. The struct under more is skipped, so deeper
    // does not become a child or change the id of c1.
    Outcome run = parse("slideshow::{id:s, facets:{children:[{id:c1, uri:r1, state:on, bounds:{x:{value:10, unit:percent},"
                    " y:{value:20, unit:px}, w:{value:30}, h:{value:40}}, more:[{id:deeper}]}, {id:c2}]},"
                    " properties:{initial_visibility:show, initial_state:on, circular_view:0,"
                    " play_context:{loop_count:2, process_order:backward, fps:12, transition_effect:{type:fade,"
                    " duration:{value:250, unit:ms}}}}, events:{completed:{name:reset}, swipe:{name:change_state, by:1},"
                    " click:{name:toggle_play}, dblclick:{name:x}, enter_view:{delay:{value:500, unit:s}}}}");
    EXPECT_EQ(run.result, 0);
    // Both providers are set before any field, and finishedParsing closes the list. A child keeps
    // the first unit it meets: percent from x stays, px from y is not recorded. The play delay and
    // the fade duration are held back to the end and divided by 1000, so 500 gives 0.5 even with
    // unit s.
    EXPECT_EQ(run.journal,
              (Lines{"setImageProvider=ImageProvider", "setPluginProvider=PluginProvider", "setPluginId=\"s\"",
                     "addChild=[childId=\"c1\", childUri=\"r1\", childState=\"on\", childBoundX=f:10,"
                     " childBoundsUnit=\"percent\", childBoundY=f:20, childBoundWidth=f:30, childBoundHeight=f:40]",
                     "addChild=[childId=\"c2\"]", "setInitialVisibility=true", "setInitialState=\"on\"",
                     "setRollover=false", "setLoopCount=i:2", "setProcessForward=false", "setFrameRate=d:12",
                     "setStopOnFirstFrame=true", "setNavigationGesturesEnabled=true", "setSingleTapEnabled=true",
                     "setDoubleTapEnabled=false", "setAutomaticPlayDelay=d:0.5", "setTransitionEffectDuration=d:0.25",
                     "finishedParsing=true"}));

    // A delay without a unit is dropped, and by:0 does not turn on the swipe gesture.
    Outcome noUnit = parse("slideshow::{events:{enter_view:{delay:{value:500}}, swipe:{by:0}}}");
    EXPECT_EQ(noUnit.journal, (Lines{"setImageProvider=ImageProvider", "setPluginProvider=PluginProvider",
                                     "finishedParsing=true"}));
    Outcome badBy = parse("slideshow::{events:{swipe:{by:\"one\"}}}");
    EXPECT_EQ(badBy.result, 1);
    Outcome badVisibility = parse("slideshow::{properties:{initial_visibility:maybe}}");
    EXPECT_EQ(badVisibility.result, 1);
}

TEST_F(ManifestTest, ScrollableFrameChildren)
{
    Outcome run = parse("scrollable::{id:f, facets:{children:[{id:c1, uri:r1, state:on, bounds:{w:{value:50, unit:percent},"
                    " h:{value:1e0, unit:px}}, nested:[{id:deeper}]}]}, properties:{scroll_direction:vertical,"
                    " scroll_indicators:always}}");
    EXPECT_EQ(run.result, 0);
    // Unlike in a slideshow, the child's state is not passed on and no image provider is set.
    EXPECT_EQ(run.journal, (Lines{"setPluginProvider=PluginProvider", "setPluginId=\"f\"",
                                  "addChild=[childId=\"c1\", childUri=\"r1\", childBoundWidth=f:50,"
                                  " childBoundsUnit=\"percent\", childBoundHeight=f:1]",
                                  "setScrollDirection=\"vertical\"", "setScrollIndicators=\"always\""}));
    Outcome bad = parse("scrollable::{facets:{children:[{id:c1, bounds:{x:{value:wide}}, uri:r1}]}}");
    EXPECT_EQ(bad.result, 1);
    // The child that failed part-way is still sent, with the fields read before.
    EXPECT_EQ(bad.journal, (Lines{"setPluginProvider=PluginProvider", "addChild=[childId=\"c1\"]"}));
}

// Wraps the number 1 in the given count of lists inside one struct, so the depth is levels + 1:
// nested(2) is image_sequence::{a:[[1]]}.
std::string nested(int levels)
{
    std::string text = "image_sequence::{a:";
    for (int i = 0; i < levels; ++i) text += "[";
    text += "1";
    for (int i = 0; i < levels; ++i) text += "]";
    return text + "}";
}

TEST_F(ManifestTest, NestingDeeperThan64LevelsEndsTheManifest)
{
    // The manifest struct and 63 lists: 64 levels.
    Outcome deepest = parse(nested(63));
    EXPECT_EQ(deepest.result, 0);
    EXPECT_EQ(deepest.out, "");
    // 64 lists and the struct make 65 levels, the first depth refused. 10000 shows that the
    // outcome stays the same far beyond the limit.
    for (int levels : {64, 10000}) {
        SCOPED_TRACE(levels);
        Outcome run = parse(nested(levels));
        EXPECT_EQ(run.result, 1);
        EXPECT_EQ(run.out, "ERROR:  manifest nested deeper than 64 levels\n");
    }
    // Skipped deep values outside a manifest do no harm either.
    std::string deepList(10000, '[');
    deepList += std::string(10000, ']');
    // The lists carry no annotation and lie outside any manifest, so they are skipped and the
    // zoomable after them is still read.
    Outcome skipped = parse(deepList + " zoomable::{}");
    EXPECT_EQ(skipped.name(), "PanZoomVesk");
}

TEST_F(ManifestTest, ErrorLineShowsOnlyPrintableBytes)
{
    Outcome run = parse("image_sequence::{properties:{play_context:{loop_count:\"1\\n\\u00e92\"}}}");
    EXPECT_EQ(run.result, 1);
    // Each byte that cannot be printed becomes one question mark: the newline gives one and U+00E9
    // gives two, being two bytes in UTF-8, hence three between 1 and 2.
    EXPECT_EQ(run.out, failed(kBadCast, "1???2", "properties.play_context.loop_count"));
    Outcome type = parse("'bad\\rtype'::{}");
    // The carriage return within the type name is replaced, while the one at the end belongs to
    // the log line itself.
    EXPECT_EQ(type.log, Lines{"WARN::unsupported plugin type bad?type\r"});
}

}  // namespace
