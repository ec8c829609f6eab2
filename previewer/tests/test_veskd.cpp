// The in-process manager over the document view widget, with the widget library's harness
// book (a real plug-in host on a pbuffer that stands for the window).
#include "BookViewManager_VeskD.h"
#include "DeviceProfile.h"

#include "E2EBook.h"
#include "ViewTestSupport.h"

#include <quordoc/QuorDocView.h>

#include <Vesk/Core/ViewSettings.h>
#include <Vesk/Types/Color.h>

#include <QPointer>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

using namespace veskdirect_test;

namespace {

// Records the widget calls that are virtual.
class RecordingView : public quordoc::QuorDocView {
public:
    // The widget keeps a pointer to the caller's list, so the list has to outlive it. The fixture
    // sees to this by deleting the widgets in TearDown, while the manager that holds the list
    // still exists.
    RecordingView(const Vesk::Core::ViewSettings &aSettings, std::vector<std::string> *aCalls)
        : QuorDocView(aSettings, true, false, nullptr), calls(aCalls)
    {
    }
    // The call is noted first and then passed on, so the real widget still does the work. Default
    // stream formatting drops trailing zeros: a factor of 1.5f is written as "1.5" and -1.0f as
    // "-1".
    quordoc::Result zoom(float a, float b, float c, float d) override
    {
        std::ostringstream text;
        text << "zoom " << a << " " << b << " " << c << " " << d;
        calls->push_back(text.str());
        return QuorDocView::zoom(a, b, c, d);
    }
    quordoc::Result pan(float a, float b, float c, float d) override
    {
        std::ostringstream text;
        text << "pan " << a << " " << b << " " << c << " " << d;
        calls->push_back(text.str());
        return QuorDocView::pan(a, b, c, d);
    }
    std::vector<std::string> *calls;
};

// The manager with recording widgets and the harness document for every book.
class HarnessManager : public BookViewManager_VeskD {
public:
    // Successive widgets write to the same list, so calls from before and after a device change
    // would form one sequence.
    quordoc::QuorDocView *makeView(const Vesk::Core::ViewSettings &aSettings) override
    {
        made = new RecordingView(aSettings, &calls);
        return made;
    }
    // The book argument is ignored, which is why openShown can pass a null book pointer and still
    // get a document.
    boost::any documentOf(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &) override { return document; }
    veskdirect_e2e::DocumentHandle document;
    std::vector<std::string> calls;
    RecordingView *made = nullptr;
};

class VeskDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetPlatform();
        fitDevicesToHeight(1000.0f);
        manager.document = boost::make_shared<veskdirect_e2e::Document>();
    }
    void TearDown() override
    {
        // After openBook the canvas and the widget are one object. widget() is therefore asked
        // after the first delete, when it must answer null for that object; reading both pointers
        // beforehand would delete it twice.
        delete manager.canvas();
        delete manager.widget();
        // The harness objects go before their module.
        manager.document.reset();
        resetPlatform();
    }
    // Opens the harness document on device 1 and waits until a new frame has been drawn, so that
    // drawing caused by the opening does not mix with what the test does next.
    void openShown()
    {
        manager.setDevice(1, false);
        // The count is taken before openBook because frames can arrive while it runs; taken
        // afterwards, the first frame could be missed and the loop would wait out its ten seconds.
        const int frames = manager.document->frames.load();
        ASSERT_TRUE(manager.openBook(quorsdk::SharedPtr<quorsdk::IDigitalBook>()));
        auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (manager.document->frames.load() == frames && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Both records are emptied so that a test compares just the calls it makes itself.
        manager.document->journal->clear();
        manager.calls.clear();
    }
    HarnessManager manager;
};

TEST_F(VeskDTest, SettingsAreFixedAndSizedToTheTurnedScreen)
{
    // The profile is a reference into the shared device table. Its screen size is changed for the
    // one setDevice call and put back at once, so later checks and tests see the usual numbers.
    DeviceProfile &device = *findDeviceById(2);
    const float width = device.scaledScreenWidth, height = device.scaledScreenHeight;
    device.scaledScreenWidth = 400.7f;
    device.scaledScreenHeight = 640.2f;
    manager.setDevice(2, true);
    device.scaledScreenWidth = width;
    device.scaledScreenHeight = height;
    ASSERT_TRUE(manager.widget());
    // The turned screen swaps the sides and drops the fractions: 400.7 by 640.2 becomes 640 by
    // 400. Equal minimum and maximum sizes keep a layout from stretching the widget.
    EXPECT_EQ(QSize(640, 400), manager.widget()->minimumSize());
    EXPECT_EQ(QSize(640, 400), manager.widget()->maximumSize());
    EXPECT_FALSE(manager.widget()->isVisible());
    EXPECT_EQ(&device, manager.deviceProfile());
    EXPECT_FALSE(manager.isLandscape());

    // The profile has its own size back by now, so the expected width and height are the whole
    // parts of the saved values, unswapped because the turn flag is false.
    const Vesk::Core::ViewSettings s = BookViewManager_VeskD::settingsFor(device, false);
    EXPECT_EQ(18.0f, s.getFontSize());
    EXPECT_EQ(1, static_cast<int>(s.getFontSizeUnit()));
    EXPECT_EQ(1.0f, s.getLineSpacing());
    EXPECT_EQ(2, static_cast<int>(s.getLineSpacingUnit()));
    EXPECT_EQ(0.0f, s.getTopMargin());
    EXPECT_EQ(0.0f, s.getBottomMargin());
    EXPECT_TRUE(s.getTextColor() == Vesk::Types::Color::s_black);
    EXPECT_TRUE(s.getBackgroundColor() == Vesk::Types::Color::s_white);
    EXPECT_FALSE(s.getPageTransitionPluginStatus());
    EXPECT_FALSE(s.getMarginalPluginStatus());
    EXPECT_EQ(int(width), s.getWidth());
    EXPECT_EQ(int(height), s.getHeight());
}

TEST_F(VeskDTest, WithoutABookNothingMovesAndThereAreNoLocations)
{
    // These two calls come before setDevice, when no device has been chosen; the same answers are
    // expected again once a widget exists but no book is open.
    EXPECT_FALSE(manager.nextPage());
    EXPECT_EQ(-1, manager.locationCount());
    manager.setDevice(1, false);
    EXPECT_EQ(-1, manager.locationCount());
    EXPECT_FALSE(manager.nextPage());
    EXPECT_FALSE(manager.previousPage());
    EXPECT_FALSE(manager.viewTOC());
    manager.gotoLocation(2);
    EXPECT_EQ(nullptr, manager.canvas());
    EXPECT_FALSE(manager.isBookOpen());
}

TEST_F(VeskDTest, ABookNoParserTakesIsRefusedWithoutAnException)
{
    // The plain manager is used because HarnessManager would supply a document for any book.
    BookViewManager_VeskD plain;
    plain.setDevice(1, false);
    EXPECT_FALSE(plain.openBook(quorsdk::SharedPtr<quorsdk::IDigitalBook>()));
    EXPECT_FALSE(plain.openBook(std::string("/nonexistent/book.ulx")));
    // The path is remembered even though the open failed; the canvas and the open state are what
    // tell a refusal.
    EXPECT_EQ("/nonexistent/book.ulx", plain.openedPath());
    EXPECT_EQ(nullptr, plain.canvas());
    EXPECT_FALSE(plain.isBookOpen());
}

TEST_F(VeskDTest, ShownBookNavigatesScrollsAndZooms)
{
    openShown();
    EXPECT_EQ(static_cast<QWidget *>(manager.widget()), manager.canvas());
    EXPECT_TRUE(manager.isBookOpen());
    EXPECT_EQ(12, manager.locationCount());
    EXPECT_TRUE(manager.nextPage());
    manager.gotoLocation(3);
    manager.gotoBeginning();
    manager.gotoEnd();
    EXPECT_EQ((std::vector<std::string>{"nav.gotoNextPage", "nav.gotoSection 3",
                                        "nav.gotoFirstPage", "nav.gotoLastPage"}),
              manager.document->journal->entries("nav.go"));

    // The pan starts at 200, a quarter of 800, and 300, the whole part of a quarter of 1202.
    // Scrolling down ends 20 higher, at 280, and scrolling up 20 lower, at 320, with x unchanged.
    manager.scrollDown(800, 1202);
    manager.scrollUp(800, 1202);
    manager.setZoom(1.5f);
    EXPECT_EQ((std::vector<std::string>{"pan 200 300 200 280", "pan 200 300 200 320", "zoom 1.5 -1 -1 0"}), manager.calls);
    EXPECT_EQ((std::vector<std::string>{"render.redraw 1"}), manager.document->journal->entries("render.redraw 1"));
}

TEST_F(VeskDTest, AWidgetThatNeverBecameTheCanvasGoesWithTheNextDevice)
{
    manager.setDevice(1, false);
    // The QPointer turns null when the widget is destroyed, so it can be tested after setDevice
    // without touching freed memory.
    QPointer<QWidget> unused = manager.widget();
    manager.setDevice(3, false);
    EXPECT_TRUE(unused.isNull());
    openShown();
    QPointer<QWidget> shown = manager.canvas();
    ASSERT_TRUE(shown);
    manager.setDevice(2, false);
    // The canvas belongs to the frame that shows it.
    EXPECT_FALSE(shown.isNull());
    EXPECT_NE(shown.data(), static_cast<QWidget *>(manager.widget()));
    // The test plays the owning frame here. The manager must notice the deletion by itself and
    // report no canvas; TearDown then has just the widget of device 2 to delete.
    delete shown.data();
    EXPECT_EQ(nullptr, manager.canvas());
}

}  // namespace
