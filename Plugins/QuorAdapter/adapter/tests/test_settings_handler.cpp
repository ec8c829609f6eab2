/*
 * Exercises the path of a view settings change: applySettings posts an event on the bus, the
 * handler receives it, converts the settings to a renderer record and hands that to the view
 * through the adapter; if the view accepts, the handler keeps the settings and calls its
 * listeners. The conversion tests call the static converter directly. The fixture's tests share a
 * handler that starts at 600x800 in both orientation slots, over a scripted view whose stored
 * records and chosen result codes show what was sent and how a refusal is treated. The last tests
 * read capabilities from a book's metadata.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/any.hpp>
#include <boost/make_shared.hpp>

#include <Vesk/Core/ContentViewer.h>
#include <Vesk/Core/Decoration.h>
#include <Vesk/Core/EventHandler.h>

#include "CapabilitiesQuor.h"
#include "PluginHostFakes.h"
#include "PropertyValue.h"
#include "QuorDocumentRenderAdapter.h"
#include "ScriptedRenderView.h"
#include "SettingsHandlerQuor.h"
#include "TextBook.h"
#include "UlxSymbols.h"
#include "interface/Composition.h"
#include "interface/ResultCode.h"
#include "services/ColorTheme.h"

using Vesk::Core::Orientation;
using Vesk::Core::ViewSettings;
using Vesk::Plugin::CapabilitiesQuor;
using Vesk::Plugin::QuorDocumentRenderAdapter;
using Vesk::Plugin::SettingsChangePayload;
using Vesk::Plugin::SettingsHandlerQuor;
using Vesk::Types::Color;

namespace {

using quor_adapter_test::FakeRenderingHandler;

// A scripted view that keeps the records it is given and answers a scripted code.
class SettingsView : public quor_adapter_test::ScriptedRenderView {
public:
    quor::ResultCode setSettings(const quor::Settings &settings) override
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Stored before the answer is given, so a refused record counts too: records().size() is
        // the number of attempts, not of acceptances.
        m_records.push_back(settings);
        return settingsResult;
    }
    quor::ResultCode setPageZoom(float zoom) override
    {
        lastZoom = zoom;
        return zoomResult;
    }
    // Returns a copy made under the lock, so a test can look through it while later calls append.
    // An element needed beyond one expression must be copied out, as the returned vector is a
    // temporary.
    std::vector<quor::Settings> records()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_records;
    }

    // The codes a test wants answered. They are atomic and apart from m_mutex, so they can be
    // switched between calls without taking the lock.
    std::atomic<quor::ResultCode> settingsResult{quor::kResultSuccess};
    std::atomic<quor::ResultCode> zoomResult{quor::kResultSuccess};
    std::atomic<float> lastZoom{0.0f};

private:
    std::mutex m_mutex;
    std::vector<quor::Settings> m_records;
};

// Notes every change as "old -> new" sizes, under its name.
class RecordingListener : public Vesk::Core::SettingsChangedListener {
public:
    RecordingListener(std::string name, std::vector<std::string> &journal) : m_name(name), m_journal(journal) {}
    void onSettingsChanged(const ViewSettings &oldSettings, const ViewSettings &newSettings) override
    {
        m_journal.push_back(m_name + ":" + size(oldSettings) + "->" + size(newSettings));
    }
    static std::string size(const ViewSettings &s)
    {
        return std::to_string(s.getWidth()) + "x" + std::to_string(s.getHeight());
    }

private:
    std::string m_name;
    // Refers to a vector local to the test body, while the handler keeps the listener until the
    // fixture is torn down. No change may be applied after the body has returned.
    std::vector<std::string> &m_journal;
};

// Carries nothing but an id, which is the key the handler files the highlight properties under:
// Style(7) shows up as first == 7 in the record's highlightStyles.
class Style : public Vesk::Core::DecorationStyle {
public:
    explicit Style(int32_t id) : m_id(id) {}
    int32_t getStyleId() const override { return m_id; }

private:
    int32_t m_id;
};

// The renderer's own colour themes, for records made while it lives.
class RootGraphics {
public:
    RootGraphics() : m_installed(set()) {}

private:
    // Static because it runs while m_installed, the one member, is still being initialised.
    static quor::Services set()
    {
        quor::Services services;
        services.graphics = &quor::rootGraphicsServices();
        return services;
    }
    quor::ScopedServices m_installed;
};

ViewSettings sized(int width, int height)
{
    ViewSettings s;
    s.setWidth(width);
    s.setHeight(height);
    // With a scale of 1 the record's device pixels equal the view's sizes, so tests can compare
    // them directly: a width of 300 gives a record width of 300.
    s.setBackingScaleFactor(1.0f);
    return s;
}

quor::Settings converted(const ViewSettings &view)
{
    // Starts from an empty record, so that any field found set afterwards was put there by the
    // conversion.
    quor::Settings record;
    SettingsHandlerQuor::convertViewSettingsToQuorSettings(&view, record);
    return record;
}

// Joins a handler to a real event bus, a fake rendering handler and an adapter over a
// SettingsView. Tests change settings through apply and read the outcome from the view's records,
// a listener's journal, slots() and the captured output.
class SettingsHandlerTest : public ::testing::Test {
protected:
    SettingsHandlerTest() : m_root(new RootGraphics)
    {
        std::unique_ptr<SettingsView> view(new SettingsView);
        // Taken before the adapter becomes the owner. The pointer is good for as long as m_adapter
        // holds the view.
        m_view = view.get();
        m_adapter = boost::make_shared<QuorDocumentRenderAdapter>(std::move(view));
        m_rendering = boost::make_shared<FakeRenderingHandler>();
        m_bus = boost::make_shared<Vesk::Core::EventHandler>();
        m_handler = SettingsHandlerQuor::create(m_rendering, m_adapter, sized(600, 800));
        m_handler->setEventHandler(m_bus);
        // applySettings does no more than post the event. Without this registration the handler
        // would never receive it, and no change would be applied.
        m_bus->registerListener(Vesk::Core::Event::eApplySettings, m_handler);
    }
    // Uses m_bus without a check, so a test that drops the bus has to put another in its place
    // before it ends.
    ~SettingsHandlerTest() override { m_bus->removeAllListeners(); }

    // Posts and returns once applied (the event is synchronous), with what was printed.
    std::string apply(const ViewSettings &settings, Orientation orientation)
    {
        // The handler reports a refusal by printing, so the output is part of the result.
        // Googletest allows one stdout capture at a time, so apply must not be called while a test
        // has its own capture open.
        testing::internal::CaptureStdout();
        m_handler->applySettings(settings, orientation);
        return testing::internal::GetCapturedStdout();
    }
    // The sizes each slot answers, portrait first.
    std::string slots()
    {
        return RecordingListener::size(m_handler->getSettings(Vesk::Core::eOrientationPortrait)) + " " +
               RecordingListener::size(m_handler->getSettings(Vesk::Core::eOrientationLandscape));
    }

    // Declared first, so the renderer's colour themes are installed before the handler converts
    // anything and are removed after the handler has been destroyed.
    std::unique_ptr<RootGraphics> m_root;
    SettingsView *m_view = nullptr;
    boost::shared_ptr<QuorDocumentRenderAdapter> m_adapter;
    boost::shared_ptr<FakeRenderingHandler> m_rendering;
    boost::shared_ptr<Vesk::Core::EventHandler> m_bus;
    boost::shared_ptr<SettingsHandlerQuor> m_handler;
};

TEST(SettingsConversion, SizesAreDevicePixelsTruncatedAndHeldInRange)
{
    struct Case {
        int width, height;
        float scale;
        int32_t pixelsWide, pixelsHigh;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int most = std::numeric_limits<int32_t>::max();
    // Sizes are multiplied by the scale and cut, not rounded: 601 * 1.25 = 751.25 gives 751. A
    // scale of zero, below zero or NaN is taken as 1, so 600x400 stays 600x400. An infinite scale
    // pushes both sides to INT_MAX.
    for (const Case &c : {Case{600, 400, 1.5f, 900, 600}, Case{601, 400, 1.25f, 751, 500},
                          Case{600, 400, 0.0f, 600, 400},     // no scale counts as 1
                          Case{600, 400, -2.0f, 600, 400}, Case{600, 400, nan, 600, 400},
                          Case{most, 10, 2.0f, most, 20},     // held to INT_MAX
                          Case{-5, 10, 1.0f, 0, 10},          // and to 0
                          Case{3, 10, std::numeric_limits<float>::infinity(), most, most}}) {
        SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.scale));
        ViewSettings view = sized(c.width, c.height);
        view.setBackingScaleFactor(c.scale);
        quor::Settings record = converted(view);
        ASSERT_TRUE(record.width().isSet);
        ASSERT_TRUE(record.height().isSet);
        EXPECT_EQ(record.width().value, c.pixelsWide);
        EXPECT_EQ(record.height().value, c.pixelsHigh);
    }
    // The view's defaults make a record the renderer takes; a size held to 0 does not.
    EXPECT_TRUE(converted(ViewSettings()).isValid());
    EXPECT_FALSE(converted(sized(-5, 10)).isValid());

    ViewSettings dpi = sized(10, 10);
    for (float value : {160.9f, -3.0f, nan, 1e20f}) {
        dpi.setDPI(value);
        // The DPI is cut and held in range in the same way, 160.9 giving 160 and 1e20 giving
        // INT_MAX. NaN differs from the scale case: it has no fallback of 1 and ends as 0, as -3
        // does, which the expression covers because NaN > 0 is false.
        EXPECT_EQ(converted(dpi).getDpi(), value == 160.9f ? 160 : value > 0 ? most : 0) << value;
    }
}

TEST(SettingsConversion, LineHeightFollowsTheFontSizeUnit)
{
    struct Case {
        float fontSize;
        ViewSettings::ePropertyUnit fontUnit;
        float spacing;
        ViewSettings::ePropertyUnit spacingUnit;
        double height;
        int unit;
    };
    const auto pt = ViewSettings::eUnitPoints, px = ViewSettings::eUnitPixels, em = ViewSettings::eUnitEm;
    // With font size and spacing both in points, the height is their sum over the font size, in
    // line-height units: (20 + 4) / 20 = 1.2, and 20 / 20 = 1.0 without spacing. With another
    // spacing unit, or a font size of 0 that cannot be divided by, the spacing is passed on in its
    // own unit, and a spacing of 0 becomes 1.0.
    for (const Case &c : {Case{20, pt, 4, pt, 1.2, quor::kSettingsLh}, Case{20, pt, 0, pt, 1.0, quor::kSettingsLh},
                          Case{20, pt, 4, px, 4.0, px}, Case{20, pt, 0, em, 1.0, em},
                          Case{0, pt, 4, pt, 4.0, pt},  // no font size: the raw spacing
                          Case{0, pt, 0, pt, 1.0, pt}}) {
        SCOPED_TRACE(std::to_string(c.fontSize) + "/" + std::to_string(c.spacing));
        ViewSettings view = sized(10, 10);
        view.setFontSize(c.fontSize, c.fontUnit);
        view.setLineSpacing(c.spacing, c.spacingUnit);
        quor::Settings record = converted(view);
        ASSERT_TRUE(record.lineHeight().isSet);
        EXPECT_DOUBLE_EQ(record.lineHeight().value.value, c.height);
        // Compares a record unit with the view's own enumerator in the raw spacing cases, so
        // points, pixels and em must have the same numbers in both enumerations.
        EXPECT_EQ(record.lineHeight().value.unit, c.unit);
        ASSERT_TRUE(record.fontSize().isSet);
        EXPECT_DOUBLE_EQ(record.fontSize().value.value, c.fontSize);
        EXPECT_EQ(record.fontSize().value.unit, c.fontUnit);
    }
}

TEST(SettingsConversion, AlignmentsAndLayoutsOutOfRangeLeaveTheField)
{
    struct Case {
        int alignment;
        bool set;
        int32_t code;
    };
    // The codes for 0 and 2 are swapped between view and record, while 1 and 3 stay as they are.
    // Value 4 clears the field even though 1 was stored beforehand; value 7 is unknown and leaves
    // that 1 in place.
    for (const Case &c : {Case{0, true, 2}, Case{1, true, 1}, Case{2, true, 0}, Case{3, true, 3}, Case{4, false, 0},
                          Case{7, true, 1}}) {
        SCOPED_TRACE(c.alignment);
        ViewSettings view = sized(10, 10);
        view.setTextAlignment(static_cast<ViewSettings::eTextAlignment>(c.alignment));
        quor::Settings record;
        record.setTextAlignment(1);  // kept unless the view names another
        SettingsHandlerQuor::convertViewSettingsToQuorSettings(&view, record);
        EXPECT_EQ(record.textAlignment().isSet, c.set);
        if (c.set) {
            EXPECT_EQ(record.textAlignment().value, c.code);
        }
    }
    for (int layout : {0, 1, 2, 3}) {
        ViewSettings view = sized(10, 10);
        view.setSectionLayoutMode(static_cast<ViewSettings::eSectionLayout>(layout));
        quor::Settings record;
        // A starting value that shows whether the field was written: layouts 0 and 2 replace it,
        // and the unknown layout 3 leaves it at 1.
        record.setSectionLayout(1);
        SettingsHandlerQuor::convertViewSettingsToQuorSettings(&view, record);
        EXPECT_EQ(record.getSectionLayout(), layout == 3 ? 1 : layout) << layout;
    }
}

TEST(SettingsConversion, ColoursBecomeOpaqueArgbWordsAndTheRestPassesUnchanged)
{
    // Has to be alive before converted() runs, so that the record can be given the colour theme
    // read further down.
    RootGraphics root;
    ViewSettings view = sized(10, 10);
    // An alpha of 0 is turned into 0xFF, here and for the link colour, so this becomes 0xFF112233.
    // The background's alpha of 0x80 is kept, which gives 0x80445566.
    view.setTextColor(Color(uint8_t(0x11), uint8_t(0x22), uint8_t(0x33), uint8_t(0)));
    view.setBackgroundColor(Color(uint8_t(0x44), uint8_t(0x55), uint8_t(0x66), uint8_t(0x80)));
    view.setLinkColor(Color(uint8_t(0x77), uint8_t(0x88), uint8_t(0x99), uint8_t(0)));
    view.setLeftMargin(1, ViewSettings::eUnitPixels);
    view.setRightMargin(2, ViewSettings::eUnitPoints);
    view.setTopMargin(3, ViewSettings::eUnitPercentWidth);
    view.setBottomMargin(4, ViewSettings::eUnitPercentHeight);
    view.setDefaultFontFace("Georgia");
    view.setSelectionMode(true);
    view.setMaxPageZoom(3.5f);
    view.setContentZoom(1.25f);

    quor::Settings record = converted(view);
    EXPECT_EQ(record.textColor().value, 0xFF112233u);
    EXPECT_EQ(record.backgroundColor().value, 0x80445566u);
    ASSERT_TRUE(record.colorTheme());
    uint32_t word = 0;
    EXPECT_EQ(record.colorTheme()->getTextColor(word), 0xFF112233u);
    EXPECT_EQ(record.colorTheme()->getBackgroundColor(word), 0x80445566u);
    EXPECT_EQ(record.colorTheme()->getLinkColor(word), 0xFF778899u);
    // Indexed by the renderer's side constants, which therefore have to run left, right, top,
    // bottom from 0. The four different values would expose two swapped sides.
    const double margins[] = {1, 2, 3, 4};
    for (int side = quor::kMarginLeft; side <= quor::kMarginBottom; ++side) {
        ASSERT_TRUE(record.margin(side)->isSet);
        EXPECT_DOUBLE_EQ(record.margin(side)->value.value, margins[side]);
    }
    EXPECT_EQ(record.margin(quor::kMarginRight)->value.unit, quor::kSettingsPoint);
    EXPECT_EQ(record.margin(quor::kMarginTop)->value.unit, quor::kSettingsVw);
    EXPECT_EQ(record.margin(quor::kMarginBottom)->value.unit, quor::kSettingsVh);
    EXPECT_EQ(record.defaultFontFace().value, "Georgia");
    EXPECT_EQ(record.getSelectionMode(), 1);
    // No setter above names separate overlays, yet the converted record has them switched on.
    EXPECT_EQ(record.getSeparateOverlays(), 1);
    float zoom = 0;
    ASSERT_TRUE(record.getMaxPageZoom(zoom));
    EXPECT_FLOAT_EQ(zoom, 3.5f);
    ASSERT_TRUE(record.getContentZoom(zoom));
    EXPECT_FLOAT_EQ(zoom, 1.25f);
    EXPECT_TRUE(record.isValid());

    quor::Settings untouched;
    // A null view is accepted and leaves the record as it was.
    SettingsHandlerQuor::convertViewSettingsToQuorSettings(nullptr, untouched);
    EXPECT_FALSE(untouched.width().isSet);
}

TEST_F(SettingsHandlerTest, AChangeForTheOrientationNotShownIsOnlyKept)
{
    std::vector<std::string> journal;
    m_handler->addSettingsChangedListener(boost::make_shared<RecordingListener>("a", journal));

    // Portrait is shown at the start, so this change fills the landscape slot and goes no further:
    // no record is sent, no listener is called and nothing is printed.
    EXPECT_EQ(apply(sized(800, 600), Vesk::Core::eOrientationLandscape), "");
    EXPECT_TRUE(m_view->records().empty());
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(slots(), "600x800 800x600");

    EXPECT_EQ(apply(sized(300, 500), Vesk::Core::eOrientationPortrait), "");
    ASSERT_EQ(m_view->records().size(), 1u);
    EXPECT_EQ(m_view->records()[0].width().value, 300);
    EXPECT_EQ(m_handler->getQuorSettings().width().value, 300);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:600x800->300x500"}));
    EXPECT_EQ(slots(), "300x500 800x600");

    // Both orientations: applied at once and kept in both slots.
    EXPECT_EQ(apply(sized(1000, 700), Vesk::Core::eOrientationBoth), "");
    ASSERT_EQ(m_view->records().size(), 2u);
    EXPECT_EQ(m_view->records()[1].height().value, 700);
    EXPECT_EQ(slots(), "1000x700 1000x700");
    EXPECT_EQ(journal.back(), "a:300x500->1000x700");

    // Landscape is shown now: a portrait change waits, a landscape one applies.
    EXPECT_EQ(apply(sized(400, 900), Vesk::Core::eOrientationPortrait), "");
    EXPECT_EQ(m_view->records().size(), 2u);
    EXPECT_EQ(slots(), "400x900 1000x700");
    EXPECT_EQ(apply(sized(900, 400), Vesk::Core::eOrientationCurrent), "");
    EXPECT_EQ(m_view->records().size(), 3u);
    EXPECT_EQ(slots(), "400x900 900x400");
    EXPECT_EQ(journal.size(), 3u);
}

TEST_F(SettingsHandlerTest, EqualSettingsCallNoListenerAndLeaveTheRenderer)
{
    std::vector<std::string> journal;
    m_handler->addSettingsChangedListener(boost::make_shared<RecordingListener>("a", journal));
    // The handler already holds 600x800 in both slots, so for each orientation value the change is
    // found equal and dropped before the view is asked.
    for (Orientation o : {Vesk::Core::eOrientationPortrait, Vesk::Core::eOrientationBoth, Vesk::Core::eOrientationCurrent})
        apply(sized(600, 800), o);
    EXPECT_TRUE(m_view->records().empty());
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(slots(), "600x800 600x800");
}

TEST_F(SettingsHandlerTest, ListenersHearOldAndNewInRegistrationOrderOncePerRegistration)
{
    std::vector<std::string> journal;
    boost::shared_ptr<RecordingListener> a = boost::make_shared<RecordingListener>("a", journal);
    m_handler->addSettingsChangedListener(a);
    m_handler->addSettingsChangedListener(boost::make_shared<RecordingListener>("b", journal));
    // Registering the same listener again adds a second entry, so it hears each change twice,
    // around b. The null listener added next is accepted and must not break the calls.
    m_handler->addSettingsChangedListener(a);
    m_handler->addSettingsChangedListener(boost::shared_ptr<Vesk::Core::SettingsChangedListener>());
    apply(sized(500, 700), Vesk::Core::eOrientationPortrait);
    apply(sized(700, 500), Vesk::Core::eOrientationBoth);
    EXPECT_EQ(journal, (std::vector<std::string>{"a:600x800->500x700", "b:600x800->500x700", "a:600x800->500x700",
                                                 "a:500x700->700x500", "b:500x700->700x500", "a:500x700->700x500"}));
}

TEST_F(SettingsHandlerTest, ARefusedRecordChangesNothingAndTellsNoListener)
{
    std::vector<std::string> journal;
    m_handler->addSettingsChangedListener(boost::make_shared<RecordingListener>("a", journal));
    m_view->settingsResult = quor::kResultLoadFailure;
    // A copy, so that it still holds the earlier width after the handler has tried the new record.
    const quor::Settings before = m_handler->getQuorSettings();
    for (Orientation o : {Vesk::Core::eOrientationPortrait, Vesk::Core::eOrientationBoth, Vesk::Core::eOrientationCurrent}) {
        SCOPED_TRACE(o);
        EXPECT_EQ(apply(sized(500, 700), o), "ERROR:  Renderer refused the view settings\n");
        EXPECT_TRUE(journal.empty());
        EXPECT_EQ(slots(), "600x800 600x800");
        EXPECT_EQ(m_handler->getQuorSettings().width(), before.width());
    }
    // Each of the three attempts reached the view, which shows that the messages came from its
    // refusal and not from an earlier check.
    EXPECT_EQ(m_view->records().size(), 3u);

    // The same change taken later is a change still: the refusal kept nothing.
    m_view->settingsResult = quor::kResultSuccess;
    EXPECT_EQ(apply(sized(500, 700), Vesk::Core::eOrientationPortrait), "");
    EXPECT_EQ(journal, (std::vector<std::string>{"a:600x800->500x700"}));
    EXPECT_EQ(m_handler->getQuorSettings().width().value, 500);
}

TEST_F(SettingsHandlerTest, OnceTheAdapterIsGoneChangesAreRefused)
{
    std::vector<std::string> journal;
    m_handler->addSettingsChangedListener(boost::make_shared<RecordingListener>("a", journal));
    // The handler does not keep the adapter alive, so the adapter and its view are destroyed here,
    // and m_view must not be used from now on.
    m_adapter.reset();
    EXPECT_EQ(apply(sized(500, 700), Vesk::Core::eOrientationPortrait), "ERROR:  Renderer refused the view settings\n");
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(m_handler->setPageZoom(2.0f));
    EXPECT_FALSE(m_handler->getCapabilities());
    // m_adapter is null by now, and create answers with a null handler instead of one that could
    // never apply anything.
    EXPECT_FALSE(SettingsHandlerQuor::create(m_rendering, m_adapter, sized(1, 1)));
}

TEST_F(SettingsHandlerTest, WithoutABusNothingIsPosted)
{
    m_handler->setEventHandler(boost::weak_ptr<Vesk::Core::EventHandler>());
    // With no bus to post to, the change is dropped silently: it is not applied directly and no
    // error is printed.
    EXPECT_EQ(apply(sized(500, 700), Vesk::Core::eOrientationBoth), "");
    EXPECT_EQ(slots(), "600x800 600x800");
    m_handler->setEventHandler(m_bus);
    m_bus->removeAllListeners();
    m_bus.reset();  // the handler held it weakly
    EXPECT_EQ(apply(sized(500, 700), Vesk::Core::eOrientationBoth), "");
    EXPECT_TRUE(m_view->records().empty());
    m_bus = boost::make_shared<Vesk::Core::EventHandler>();
}

TEST_F(SettingsHandlerTest, OtherEventsAreIgnoredAndAnotherPayloadIsABadCast)
{
    // Called directly, without the bus. The string payload would fail the cast, so this passing
    // quietly shows that the event type is checked before the payload is read.
    m_handler->notifyEvent(Vesk::Core::Event(Vesk::Core::Event::eFrameDrawn, boost::any(std::string("x"))));
    EXPECT_THROW(m_handler->notifyEvent(Vesk::Core::Event(Vesk::Core::Event::eApplySettings, boost::any(true))),
                 boost::bad_any_cast);
    // An empty payload, or one without settings, changes nothing.
    m_handler->notifyEvent(Vesk::Core::Event(Vesk::Core::Event::eApplySettings,
                                             boost::any(boost::shared_ptr<SettingsChangePayload>())));
    m_handler->notifyEvent(Vesk::Core::Event(
        Vesk::Core::Event::eApplySettings,
        boost::any(boost::make_shared<SettingsChangePayload>(boost::shared_ptr<const ViewSettings>(),
                                                             Vesk::Core::eOrientationBoth))));
    EXPECT_TRUE(m_view->records().empty());
    EXPECT_EQ(slots(), "600x800 600x800");
}

TEST_F(SettingsHandlerTest, TheCurrentOrientationComesFromTheRenderingHandler)
{
    // Landscape is not shown, so this just gives the two slots different widths, 600 and 800. The
    // width read back then tells which slot answered.
    apply(sized(800, 600), Vesk::Core::eOrientationLandscape);
    EXPECT_EQ(m_handler->getSettings(Vesk::Core::eOrientationCurrent).getWidth(), 600);
    m_rendering->orientation = Vesk::Core::eOrientationLandscape;
    EXPECT_EQ(m_handler->getSettings(Vesk::Core::eOrientationCurrent).getWidth(), 800);
    // When reading, eOrientationBoth names no slot of its own and gives the same answer as
    // eOrientationCurrent.
    EXPECT_EQ(m_handler->getSettings(Vesk::Core::eOrientationBoth).getWidth(), 800);
    m_rendering.reset();
    // The handler does not keep the rendering handler alive. Once that is gone, the current
    // orientation falls back to portrait, whose width is 600.
    EXPECT_EQ(m_handler->getSettings(Vesk::Core::eOrientationCurrent).getWidth(), 600);
}

TEST_F(SettingsHandlerTest, EachThreadReadsItsOwnCopy)
{
    const ViewSettings &mine = m_handler->getSettings(Vesk::Core::eOrientationPortrait);
    const ViewSettings &landscape = m_handler->getSettings(Vesk::Core::eOrientationLandscape);
    EXPECT_NE(&mine, &landscape);
    const ViewSettings *theirs = nullptr;
    // The address is compared and never followed, since the copy belongs to a thread that has
    // already ended.
    std::thread([&]() { theirs = &m_handler->getSettings(Vesk::Core::eOrientationPortrait); }).join();
    EXPECT_NE(theirs, &mine);

    // A change does not reach an answer already given; the next question sees it.
    apply(sized(500, 700), Vesk::Core::eOrientationPortrait);
    EXPECT_EQ(mine.getWidth(), 600);
    EXPECT_EQ(m_handler->getSettings(Vesk::Core::eOrientationPortrait).getWidth(), 500);
    // Asking again refreshed the same object, so the older reference changed with it. A reference
    // from getSettings therefore holds its values until the same thread next asks for that
    // orientation; a caller that needs them longer must copy them.
    EXPECT_EQ(mine.getWidth(), 500);

    // Readers on other threads while changes are applied see whole settings only.
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&]() {
            while (!done) {
                const ViewSettings &s = m_handler->getSettings(Vesk::Core::eOrientationCurrent);
                // Each size applied below adds up to 1200, as does the 500x700 in force before the
                // loop. A mix of two changes, such as width 105 with height 1100, would give 1205
                // and be counted.
                if (s.getWidth() + s.getHeight() != 1200) ++torn;
            }
        });
    // Runs from 100x1100 to 595x605, so the width stays below the height throughout.
    for (int width = 100; width < 600; width += 5) apply(sized(width, 1200 - width), Vesk::Core::eOrientationPortrait);
    // Has to come before the joins, as the readers loop until they see it.
    done = true;
    for (std::thread &t : readers) t.join();
    EXPECT_EQ(torn, 0);
}

TEST_F(SettingsHandlerTest, HighlightStylesJoinTheRecordOnlyWhenTheRendererTakesIt)
{
    apply(sized(500, 700), Vesk::Core::eOrientationPortrait);
    ASSERT_EQ(m_view->records().size(), 1u);
    const Color a(uint8_t(0x11), uint8_t(0x22), uint8_t(0x33), uint8_t(0));
    const Color b(uint8_t(0x44), uint8_t(0x55), uint8_t(0x66), uint8_t(0xFF));
    const Color c(uint8_t(0x77), uint8_t(0x88), uint8_t(0x99), uint8_t(0x80));

    // Opened after apply has returned, because apply makes a stdout capture of its own.
    testing::internal::CaptureStdout();
    m_handler->changeHighlightStyle(boost::make_shared<Style>(7), a, b, c, 2.5f, 4.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(m_view->records().size(), 2u);
    const quor::Settings sent = m_view->records()[1];
    EXPECT_EQ(sent.width().value, 500);  // the whole record
    ASSERT_TRUE(sent.highlightStyles());
    ASSERT_EQ(sent.highlightStyles()->size(), 1u);
    EXPECT_EQ(sent.highlightStyles()->at(0).first, 7);
    const quorsdk::SharedPtr<quorsdk::__PropertyList> list = sent.highlightStyles()->at(0).second;
    ASSERT_TRUE(list);
    // The words as they are: no alpha is added.
    EXPECT_EQ(list->getProperty(quorsdk::kSym_text_color), quorsdk::PropertyValue::setInteger(0x00112233, 0));
    EXPECT_EQ(list->getProperty(quorsdk::kSym_text_background_color),
              quorsdk::PropertyValue::setInteger(int32_t(0xFF445566u), 0));
    EXPECT_EQ(list->getProperty(quorsdk::kSym_border_color_left), quorsdk::PropertyValue::setInteger(0x80778899, 0));
    EXPECT_EQ(list->getProperty(quorsdk::kSym_border_weight_top), quorsdk::PropertyValue::setNumber(2.5f, 0));
    EXPECT_EQ(list->getProperty(quorsdk::kSym_border_radius_bottom_right), quorsdk::PropertyValue::setNumber(4.0f, 0));
    EXPECT_EQ(m_handler->getQuorSettings().highlightStyles()->size(), 1u);

    // Refused by the renderer, or without a style: the message, and the record stays.
    m_view->settingsResult = quor::kResultLoadFailure;
    testing::internal::CaptureStdout();
    m_handler->changeHighlightStyle(boost::make_shared<Style>(8), a, b, c, 1.0f, 1.0f);
    m_handler->changeHighlightStyle(boost::shared_ptr<Vesk::Core::DecorationStyle>(), a, b, c, 1.0f, 1.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ERROR:  Cannot modify the decoration style\nERROR:  Cannot modify the decoration style\n");
    // One more than before: style 8 was sent and refused, while the missing style was turned down
    // before the view was called.
    EXPECT_EQ(m_view->records().size(), 3u);
    EXPECT_EQ(m_handler->getQuorSettings().highlightStyles()->size(), 1u);
    EXPECT_EQ(sent.highlightStyles()->size(), 1u);  // the refused style reached no shared table
}

TEST_F(SettingsHandlerTest, RecordGivenByTheBookIsKeptAndNotSent)
{
    quor::Settings record = converted(sized(320, 480));
    m_handler->setQuorSettings(record);
    EXPECT_TRUE(m_view->records().empty());
    EXPECT_EQ(m_handler->getQuorSettings().width().value, 320);
    // Sends a record built on the one just given, which the width of 320 proves; one rebuilt from
    // the view settings would have had 600.
    m_handler->changeHighlightStyle(boost::make_shared<Style>(1), Color::s_white, Color::s_white, Color::s_white, 1, 1);
    ASSERT_EQ(m_view->records().size(), 1u);
    EXPECT_EQ(m_view->records()[0].width().value, 320);

    // Copies carry the settings and the record.
    SettingsHandlerQuor copy(*m_handler);
    EXPECT_EQ(copy.getQuorSettings().width().value, 320);
    // Still the starting height and not the record's 480: setQuorSettings replaces the record and
    // leaves the orientation slots alone.
    EXPECT_EQ(copy.getSettings(Vesk::Core::eOrientationPortrait).getHeight(), 800);
}

TEST_F(SettingsHandlerTest, PageZoomIsTakenOnSuccessOnly)
{
    EXPECT_TRUE(m_handler->setPageZoom(2.5f));
    EXPECT_FLOAT_EQ(m_view->lastZoom, 2.5f);
    m_view->zoomResult = quor::kResultNotSupported;
    // The result is the view's answer, so any caller can tell a refused zoom from an accepted one.
    EXPECT_FALSE(m_handler->setPageZoom(1.5f));
}

TEST(Capabilities, FollowTheBooksCapabilityMetadata)
{
    struct Case {
        const char *metadata;  // null: none
        bool answers[6];
    };
    const char *head = "book_metadata::{categorised_metadata:[{category:\"ovello_capability_metadata\", metadata:[";
    // Answers follow the order of the calls below. Font size and line spacing need a book with
    // text that is not fixed layout; margins and colours need just the latter. Column count is
    // refused and page zoom allowed in all four cases. Flags may be booleans or integers, and a
    // missing one means not fixed and with text.
    for (const Case &c : {Case{nullptr, {true, true, true, false, true, true}},
                          Case{"{key:\"quor_fixed_layout\", value:true}", {false, false, false, false, false, true}},
                          Case{"{key:\"quor_fixed_layout\", value:0}, {key:\"quor_has_text\", value:false}",
                               {false, false, true, false, true, true}},
                          Case{"{key:\"quor_has_text\", value:1}", {true, true, true, false, true, true}}}) {
        SCOPED_TRACE(c.metadata ? c.metadata : "(none)");
        quor_adapter_test::TextBook text("folimor-adapter-capabilities");
        // The head leaves its lists and structs open, and this tail closes them. Without metadata
        // the book is a single line break, so it still opens but has no capability entries.
        ASSERT_TRUE(text.open(c.metadata ? std::string(head) + c.metadata + "]}]}\n" : std::string("\n")));
        CapabilitiesQuor caps(text.book.get());
        const bool answers[6] = {caps.canChangeFontSize(), caps.canChangeLineSpacing(), caps.canChangeMargins(),
                                 caps.canChangeColumnCount(), caps.canChangeColors(), caps.canZoomPages()};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(answers[i], c.answers[i]) << i;
    }
    // No book at all gives the same defaults as a book without the metadata.
    CapabilitiesQuor none(nullptr);
    EXPECT_FALSE(none.isFixedLayout());
    EXPECT_TRUE(none.hasText());
}

TEST_F(SettingsHandlerTest, CapabilitiesAreMadeOnceForTheAdaptersBook)
{
    quor_adapter_test::TextBook text("folimor-adapter-capabilities");
    ASSERT_TRUE(text.open("book_metadata::{categorised_metadata:[{category:\"ovello_capability_metadata\", "
                          "metadata:[{key:\"quor_fixed_layout\", value:true}]}]}\n"));
    m_view->book = text.book;
    boost::shared_ptr<Vesk::Core::Capabilities> caps = m_handler->getCapabilities();
    ASSERT_TRUE(caps);
    EXPECT_FALSE(caps->canChangeMargins());
    EXPECT_TRUE(caps->canZoomPages());
    // Takes the book away from the view, so the same pointer below can come from nothing but the
    // object kept since the first call.
    m_view->book.reset();
    EXPECT_EQ(m_handler->getCapabilities(), caps);
}

}  // namespace
