// The annotation bar: its layout, drawing and hit circles, and what each button does with the
// last finished selection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PropertyList.h"
#include "UlxSymbols.h"
#include "interface/QuorException.h"
#include "render/annotations/AnnotationUI.h"
#include "render/annotations/DecorationCollection.h"
#include "render/annotations/tests/AnnotationFixtures.h"
#include "services/testing/FakeViewObjects.h"

namespace {

using annotation_test::at;
using annotation_test::point;
using quor::ContentDecorationEntry;
using ::testing::_;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

// A canvas of a chosen size that writes the calls as lines.
class PathCanvas : public quor::__AbstractCanvas {
public:
    PathCanvas(int32_t width, int32_t height) : m_width(width), m_height(height) {}
    std::shared_ptr<quor::AbstractGC> getGraphicsContext() const override { return m_gc; }
    int32_t getWidth() const override { return m_width; }
    int32_t getHeight() const override { return m_height; }
    void rectangle(float x, float y, float w, float h) override { add("rect", {x, y, w, h}); }
    void setFillColor(uint32_t color) override { addColor("fill color", color); }
    void setStrokeColor(uint32_t color) override { addColor("stroke color", color); }
    void setLineWidth(float width) override { add("width", {width}); }
    void moveTo(float x, float y) override { add("move", {x, y}); }
    void lineTo(float x, float y) override { add("line", {x, y}); }
    void fill() override { log.push_back("fill"); }
    void stroke() override { log.push_back("stroke"); }

    std::vector<std::string> log;

private:
    void add(const char *what, std::initializer_list<float> values)
    {
        // The stream's default six significant digits decide the text that tests compare: 713.6f
        // is written as 713.6 and 72.0f as 72.
        std::ostringstream line;
        line << what;
        for (float v : values) line << " " << v;
        log.push_back(line.str());
    }
    void addColor(const char *what, uint32_t color)
    {
        std::ostringstream line;
        // Hex without a prefix and in lower case, so 0xFFB3B3B3 becomes ffb3b3b3.
        line << what << " " << std::hex << color;
        log.push_back(line.str());
    }
    std::shared_ptr<quor::AbstractGC> m_gc = std::make_shared<quor::testing::FakeGC>();
    int32_t m_width;
    int32_t m_height;
};

class CommitCounter : public quor::IContentDecorationListener {
public:
    void decorationsChanged(const ContentDecorationEntry *, int32_t firstCount, const ContentDecorationEntry *,
                            int32_t secondCount) override
    {
        // Keeps only the two counts; the tests read them as decorations added and decorations
        // removed, so (2, 0) is one commit that added two.
        commits.emplace_back(firstCount, secondCount);
    }
    void decorationsReset() override {}
    std::vector<std::pair<int32_t, int32_t>> commits;
};

// What a registration handed the document.
struct Registered {
    uint32_t category;
    quorsdk::SharedPtr<quorsdk::__PropertyList> style;
};

// The values are indices into the bar's buttons, not button types: both highlight buttons have
// type 2, so a type would not tell them apart. The order has to match the one
// NineButtonsInBarOrder checks, or tap presses the wrong button.
enum Button { kDelete, kHighlight, kHighlight2, kGraphical, kSquircle, kUnderline, kNotes, kPopular, kComponent };

class AnnotationBarTest : public annotation_test::DocumentTest {
protected:
    void SetUp() override
    {
        // Gives the document its book before the bar is built on that document.
        DocumentTest::SetUp();
        auto answer = [this](uint32_t category) {
            return [this, category](quor::IDecorationStyleSource *source) -> uint32_t {
                registered.push_back({category, source->getStyle()});
                // The count already includes this registration, so the first style of category
                // 0x1000000 gets 0x1000001 and the next one, of whatever category, ends in 2. A
                // refused style is answered with 0 but is still recorded.
                return refuse ? 0u : category + static_cast<uint32_t>(registered.size());
            };
        };
        ON_CALL(document, setDecorationStyle1(_)).WillByDefault(Invoke(answer(0x1000000)));
        ON_CALL(document, setDecorationStyle2(_)).WillByDefault(Invoke(answer(0x2000000)));
        ON_CALL(document, setDecorationStyle3(_)).WillByDefault(Invoke(answer(0x4000000)));
        ON_CALL(document, setDecorationStyle4(_)).WillByDefault(Invoke(answer(0x8000000)));
        bar.reset(new quor::AnnotationBar(document));
        bar->getProvider().setListener(&listener);
    }
    // Ends a selection over the range as a handler would tell it.
    void select(const quorsdk::Position &start, const quorsdk::Position &end)
    {
        // The handler lives only for this call, so the bar has to have taken the range over by the
        // time onSelectionEnd returns.
        NiceMock<quor::testing::FakeSelectionHandler> handler;
        ON_CALL(handler, getSelectionRange(_, _)).WillByDefault(Invoke([&](quorsdk::Position *s, quorsdk::Position *e) {
            *s = start;
            *e = end;
        }));
        bar->onSelectionStart(&handler);
        bar->onSelectionChange(&handler);
        bar->onSelectionEnd(&handler);
    }
    // Taps the middle of the button's top edge after a layout at 240 dpi.
    bool tap(Button which)
    {
        // The draw comes first because it places the buttons; without it the coordinates would be
        // those of the bar's initial layout. The y used is the button's top edge, not its middle,
        // since the hit circles are centred there.
        PathCanvas canvas(1000, 800);
        bar->draw(240, &canvas);
        const quor::AnnotationButton &button = *bar->getButtons()[which];
        return bar->click(button.x + bar->getButtonSize() / 2, button.y, 60);
    }
    std::vector<ContentDecorationEntry> stored() { return bar->getProvider().getStored(); }

    std::vector<Registered> registered;
    bool refuse = false;
    // Declared before bar so that it is destroyed after it: the bar's provider was given a plain
    // pointer to it.
    CommitCounter listener;
    std::unique_ptr<quor::AnnotationBar> bar;
};

TEST_F(AnnotationBarTest, NineButtonsInBarOrder)
{
    std::vector<int32_t> types;
    for (const auto &button : bar->getButtons()) types.push_back(button->getType());
    EXPECT_EQ(types, (std::vector<int32_t>{1, 2, 2, 6, 7, 8, 3, 4, 5}));
}

TEST_F(AnnotationBarTest, LayoutAt240DpiOn1000By800)
{
    // Everything follows from the button size of 36. The bar is 72 high, two sizes, and 684 wide:
    // nine buttons and ten gaps of 36. Centred, it starts at (1000 - 684) / 2 = 158, and its top
    // is 1.2 bar heights above the canvas bottom, 800 - 86.4 = 713.6. The first button sits one
    // gap in, at 158 + 36 = 194, and half a size down, at 713.6 + 18 = 731.6.
    PathCanvas canvas(1000, 800);
    bar->draw(240, &canvas);
    EXPECT_FLOAT_EQ(bar->getBarHeight(), 72.0f);
    EXPECT_FLOAT_EQ(bar->getButtonSize(), 36.0f);
    EXPECT_FLOAT_EQ(bar->getBarWidth(), 684.0f);
    EXPECT_EQ(bar->getBarX(), 158.0f);
    EXPECT_EQ(bar->getBarY(), 713.6f);
    const auto &buttons = bar->getButtons();
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_FLOAT_EQ(buttons[i]->x, 194.0f + 72.0f * static_cast<float>(i)) << i;
        EXPECT_EQ(buttons[i]->y, 731.6f) << i;
    }
    EXPECT_EQ(buttons.back()->x, 770.0f);
    std::vector<std::string> head(canvas.log.begin(), canvas.log.begin() + 7);
    EXPECT_EQ(head, (std::vector<std::string>{"rect 158 713.6 684 72", "fill color ffb3b3b3", "fill",
                                              "rect 158 713.6 684 72", "stroke color ff000000", "stroke",
                                              "stroke color ff000000"}));
}

TEST_F(AnnotationBarTest, ADpiChangeMovesTheBarACanvasSizeAloneDoesNot)
{
    PathCanvas big(1000, 800), small(500, 400);
    bar->draw(240, &big);
    // The same dpi on a smaller canvas keeps the old layout, so the bar stays at 158 even though
    // it no longer fits the 500 wide canvas.
    bar->draw(240, &small);
    EXPECT_EQ(bar->getBarX(), 158.0f);
    // The new dpi triggers a fresh layout, now with the small canvas: width 19 * 18 = 342, x = 79
    // and y = 400 - 43.2 = 356.8.
    bar->draw(120, &small);
    EXPECT_FLOAT_EQ(bar->getButtonSize(), 18.0f);
    EXPECT_FLOAT_EQ(bar->getBarX(), (500.0f - 342.0f) / 2);
    EXPECT_FLOAT_EQ(bar->getBarY(), 400.0f - 36.0f * 1.2f);
    EXPECT_FLOAT_EQ(bar->getButtons()[0]->x, bar->getBarX() + 18.0f);
    // Without a canvas the draw must leave the layout alone, although the dpi differs from the
    // last one.
    bar->draw(240, nullptr);
    EXPECT_FLOAT_EQ(bar->getButtonSize(), 18.0f);
}

TEST_F(AnnotationBarTest, HitCirclesSitOnTheMiddleOfEachButtonsTopEdge)
{
    // Before the first draw: bar at (0, 0), buttons of 25.
    EXPECT_EQ(bar->getBarX(), 0.0f);
    EXPECT_EQ(bar->getBarY(), 0.0f);
    EXPECT_EQ(bar->getButtonSize(), 25.0f);
    // The first button starts one size in, at 25, so its centre is 25 + 12.5 = 37.5, and its top
    // edge is at 12.5. The next centre lies two sizes further, at 87.5. A y of 14 is 1.5 below the
    // edge and misses a radius of 1.
    EXPECT_EQ(bar->hitTestButtons(1, 37.5f, 12.5f), 0);
    EXPECT_EQ(bar->hitTestButtons(1, 87.5f, 12.5f), 1);
    EXPECT_EQ(bar->hitTestButtons(1, 37.5f, 14.0f), -1);

    PathCanvas canvas(1000, 800);
    bar->draw(240, &canvas);
    const auto &buttons = bar->getButtons();
    for (size_t j = 0; j < buttons.size(); ++j) {
        float cx = buttons[j]->x + 18.0f, cy = buttons[j]->y;
        EXPECT_EQ(bar->hitTestButtons(1, cx, cy), static_cast<int32_t>(j));
        // The radius is inclusive: exactly 10 away still hits, 10.5 does not.
        EXPECT_EQ(bar->hitTestButtons(10, cx + 10, cy), static_cast<int32_t>(j));
        EXPECT_EQ(bar->hitTestButtons(10, cx + 10.5f, cy), -1);
    }
    // Overlapping circles: the lower index wins.
    EXPECT_EQ(bar->hitTestButtons(100, buttons[1]->x + 18.0f, buttons[1]->y), 0);
    EXPECT_EQ(bar->hitTestButtons(60, 10, 10), -1);
    EXPECT_FALSE(bar->click(10, 10, 60));
}

TEST_F(AnnotationBarTest, OnlyTheEndOfASelectionIsKept)
{
    EXPECT_EQ(bar->getSelectionStart().elementId, 0u);
    select(at(3, 1), at(3, 9));
    EXPECT_EQ(bar->getSelectionStart(), at(3, 1));
    EXPECT_EQ(bar->getSelectionEnd(), at(3, 9));
    NiceMock<quor::testing::FakeSelectionHandler> other;
    // Checked when the mock is destroyed at the end of the test; it proves that start and change
    // do not even ask for the range.
    EXPECT_CALL(other, getSelectionRange(_, _)).Times(0);
    bar->onSelectionStart(&other);
    bar->onSelectionChange(&other);
    // A null handler at the end is accepted and leaves the previous range in place.
    bar->onSelectionEnd(nullptr);
    EXPECT_EQ(bar->getSelectionEnd(), at(3, 9));
}

TEST_F(AnnotationBarTest, NotesAddANoteAtTheSelectionsEnd)
{
    // The start differs from the end on purpose: the note must take (3, 9) for both of its
    // positions and ignore (3, 1).
    select(at(3, 1), at(3, 9));
    ASSERT_TRUE(tap(kNotes));
    std::vector<ContentDecorationEntry> all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].start, at(3, 9));
    EXPECT_EQ(all[0].end, at(3, 9));
    EXPECT_EQ(all[0].type, 1u);
    EXPECT_EQ(listener.commits.size(), 1u);
}

// Paragraphs of another view, or a cached page's map, keep what the bar's provider answered
// after the bar is gone; each hands its array back to a provider that is still there.
TEST_F(AnnotationBarTest, CollectionsItsProviderAnsweredOutliveTheBar)
{
    select(at(3, 1), at(3, 9));
    ASSERT_TRUE(tap(kNotes));
    auto early = std::make_shared<quor::DecorationCollection>(&bar->getProvider(), at(3), at(4));
    auto late = std::make_shared<quor::DecorationCollection>(&bar->getProvider(), at(1), at(5));
    // Stays in scope until the test ends, after the last array has gone back. Being empty, it has
    // nothing to return and must not reach for the provider when it is destroyed.
    quor::DecorationCollection none(&bar->getProvider(), at(7), at(8));
    ASSERT_EQ(early->size(), 1);
    ASSERT_EQ(late->size(), 1);
    EXPECT_TRUE(none.empty());

    // From here on only the two arrays still out keep the provider alive. Returning the first must
    // not free it, which is why late is read after early has gone.
    bar.reset();
    EXPECT_EQ((*early)[0].start, at(3, 9));
    early.reset();
    EXPECT_EQ((*late)[0].type, 1u);
    // The last array back frees the provider (the leak check sees it otherwise).
    late.reset();
}

TEST_F(AnnotationBarTest, PopularHighlightsAddAHighlightWithTheirPayload)
{
    select(at(3, 1), at(3, 9));
    ASSERT_TRUE(tap(kPopular));
    std::vector<ContentDecorationEntry> all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].type, 3u);
    EXPECT_STREQ(all[0].payload, "1234567890 highlights");
    // The highlight uses the built-in type, so no style is registered with the document.
    EXPECT_TRUE(registered.empty());
}

TEST_F(AnnotationBarTest, NoteComponentOnAPointAddsOneComponentOtherwiseAnUnderlineAndANote)
{
    // Positions that are points lead to the single component. It is placed at the start point for
    // both of its ends, so (30, 40) is dropped, and no style is needed.
    select(point(4, 10, 20), point(4, 30, 40));
    ASSERT_TRUE(tap(kComponent));
    std::vector<ContentDecorationEntry> all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].type, 6u);
    EXPECT_EQ(all[0].start, point(4, 10, 20));
    EXPECT_EQ(all[0].end, point(4, 10, 20));
    EXPECT_STREQ(all[0].payload, "Dummy Vorta");
    EXPECT_TRUE(registered.empty());

    // Positions with a plain offset take the other path: a registered underline without payload,
    // then a note carrying the payload over the same range. Entry 0 is still the component from
    // the first tap.
    select(at(5, 1), at(5, 9));
    ASSERT_TRUE(tap(kComponent));
    all = stored();
    ASSERT_EQ(all.size(), 3u);
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].category, 0x8000000u);
    EXPECT_EQ(all[1].type, 0x8000001u);
    EXPECT_EQ(all[1].payload, nullptr);
    EXPECT_EQ(all[2].type, 1u);
    EXPECT_STREQ(all[2].payload, "Dummy Vorta");
    EXPECT_EQ(all[2].start, at(5, 1));
    EXPECT_EQ(all[2].end, at(5, 9));
    // Both additions arrive in one commit, so a listener never sees the underline without its
    // note.
    EXPECT_EQ(listener.commits.back(), std::make_pair(2, 0));
}

TEST_F(AnnotationBarTest, StyledButtonsRegisterANewStyleAtEveryTap)
{
    select(at(3, 1), at(3, 9));
    ASSERT_TRUE(tap(kSquircle));
    ASSERT_TRUE(tap(kSquircle));
    std::vector<ContentDecorationEntry> all = stored();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].type, 0x4000001u);
    EXPECT_EQ(all[1].type, 0x4000002u);
    ASSERT_EQ(registered.size(), 2u);
    // The pointers can be compared because registered holds on to both styles, so the second
    // cannot reuse the address of a freed first one.
    EXPECT_NE(registered[0].style.get(), registered[1].style.get());
    quor::RoundedSquareStyle style = quor::readRoundedSquareStyle(registered[0].style.get());
    EXPECT_EQ(style.color, 0xFFFF2400u);
    EXPECT_FLOAT_EQ(style.thickness, 2.0f);
}

TEST_F(AnnotationBarTest, EachStyledButtonRegistersItsStyleInItsCategory)
{
    // The last value in each wanted style only fills the struct; the loop does not compare it.
    struct Case {
        Button button;
        uint32_t category;
        quor::HighlightStyle want;  // the colours and weight, read as highlight styles
    } cases[] = {
        {kHighlight, 0x1000000, {0xFF000000, 0xFFFFFF00, 0xFF000000, 0.0f, 0}},
        {kHighlight2, 0x1000000, {0xFFFFFFFF, 0xFF993333, 0xFF99CCFF, 2.0f, 0}},
        {kGraphical, 0x2000000, {0xFF000000, 0xFF000000, 0x7F00FF00, 10.0f, 0}},
        {kUnderline, 0x8000000, {0xFF000000, 0xFF000000, 0xFFB47FDD, 2.0f, 0}},
    };
    select(at(3, 1), at(3, 9));
    ::testing::internal::CaptureStdout();
    for (const Case &c : cases) {
        // Clearing restarts the count behind the answered type, which is why each case expects its
        // category + 1. The stored decorations are not cleared, so the newest is read from the
        // back.
        registered.clear();
        ASSERT_TRUE(tap(c.button));
        ASSERT_EQ(registered.size(), 1u) << c.button;
        EXPECT_EQ(registered[0].category, c.category) << c.button;
        quor::HighlightStyle style = quor::readHighlightStyle(registered[0].style.get());
        EXPECT_EQ(style.textColor, c.want.textColor) << c.button;
        EXPECT_EQ(style.backgroundColor, c.want.backgroundColor) << c.button;
        EXPECT_EQ(style.borderColor, c.want.borderColor) << c.button;
        EXPECT_FLOAT_EQ(style.borderWeight, c.want.borderWeight) << c.button;
        EXPECT_EQ(stored().back().type, c.category + 1) << c.button;
    }
    ::testing::internal::GetCapturedStdout();
}

TEST_F(AnnotationBarTest, TheFramedBoxWritesItsRangeAsPoints)
{
    // The ends lie in different elements and have fractional coordinates, so that a swapped or
    // rounded value shows in the text. The output ends without a newline.
    select(point(7, 12.5, 40), point(8, 80, 99.25));
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(tap(kGraphical));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Start: 7 12.5 40 End: 8 80 99.25");
    quor::BoxStyle box = quor::readBoxStyle(registered.at(0).style.get());
    EXPECT_EQ(box.color, 0x7F00FF00u);
    EXPECT_FLOAT_EQ(box.lineWeight, 10.0f);
    EXPECT_TRUE(registered[0].style->hasProperty(quorsdk::kSym_border_radius_bottom_left, false));
}

TEST_F(AnnotationBarTest, ARefusedStyleThrowsAndAddsNothing)
{
    select(at(3, 1), at(3, 9));
    refuse = true;
    struct Case {
        // The underline and the note component expect the same location because the component
        // registers its underline through the same step. That step comes before its note is added,
        // so a refusal leaves no half of the pair behind.
        Button button;
        const char *location;
    } cases[] = {{kHighlight, "render\\annotations\\AnnotationUI:258"},
                 {kGraphical, "render\\annotations\\AnnotationUI:276"},
                 {kSquircle, "render\\annotations\\AnnotationUI:288"},
                 {kUnderline, "render\\annotations\\AnnotationUI:300"},
                 {kComponent, "render\\annotations\\AnnotationUI:300"}};
    for (const Case &c : cases) {
        try {
            tap(c.button);
            // Reached only when the tap did not throw; an exception of another type is not caught
            // here and fails the test as a whole.
            ADD_FAILURE() << c.button;
        } catch (const QuorException &e) {
            EXPECT_EQ(e.getCode(), 1005) << c.button;
            EXPECT_STREQ(e.what(), c.location) << c.button;
        }
    }
    EXPECT_TRUE(stored().empty());
    // Checks what is waiting as well as what is stored: a leftover addition would otherwise slip
    // in with the next button's commit.
    EXPECT_EQ(bar->getProvider().pendingAdditions(), 0u);
    EXPECT_TRUE(listener.commits.empty());
}

TEST_F(AnnotationBarTest, DeleteRemovesWhatLiesInTheRangeAndAnEmptyRangeStillCommits)
{
    quor::ContentDecorationProvider &provider = bar->getProvider();
    // By the book's ids (element * 100 + offset) these cover 302 to 304, 308 to 401 and 600 to
    // 604, against a selection of 300 to 309. The second reaches past the selection's end and is
    // still removed.
    provider.addDecoration(nullptr, at(3, 2), at(3, 4), 3);
    provider.addDecoration(nullptr, at(3, 8), at(4, 1), 1);
    provider.addDecoration(nullptr, at(6, 0), at(6, 4), 3);
    provider.commitChanges();
    // Drops the commit made by the setup, so that the list below holds only what the button
    // caused.
    listener.commits.clear();

    select(at(3, 0), at(3, 9));
    ASSERT_TRUE(tap(kDelete));
    std::vector<ContentDecorationEntry> all = stored();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].start, at(6, 0));
    EXPECT_EQ(listener.commits, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));

    // Nothing lies here, yet the button commits all the same, with counts (0, 0).
    select(at(9, 0), at(9, 9));
    ASSERT_TRUE(tap(kDelete));
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(listener.commits.back(), std::make_pair(0, 0));
}

TEST_F(AnnotationBarTest, ButtonsDrawTheirSquares)
{
    PathCanvas canvas(1000, 800);
    bar->draw(240, &canvas);
    const std::vector<std::string> &log = canvas.log;
    // Looks for a line anywhere in the log, so these checks prove that a call was made, not its
    // order or which button made it.
    auto find = [&](const std::string &line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    // Delete: red square, black border, white cross inset by a fifth.
    EXPECT_TRUE(find("fill color ffff0000"));
    // A fifth of 36 is 7.2, so the cross runs from 194 + 7.2 = 201.2 to 194 + 28.8 = 222.8, and
    // likewise down from 731.6.
    EXPECT_TRUE(find("move 201.2 738.8"));
    EXPECT_TRUE(find("line 222.8 760.4"));
    EXPECT_TRUE(find("width 4"));
    // The two highlights: the second has a border of weight 2 in its border colour.
    EXPECT_TRUE(find("fill color ffffff00"));
    EXPECT_TRUE(find("stroke color ff99ccff"));
    // Squircle: its first segment from (0.8, 0.2) to (0.2, 0.2) of the square at x 482.
    EXPECT_TRUE(find("move 510.8 738.8"));
    // 482 + 0.2 * 36 = 489.2, at the same height as the start, so the first segment is horizontal.
    EXPECT_TRUE(find("line 489.2 738.8"));
    // Notes: three lines 3 in from each side.
    EXPECT_TRUE(find("move 629 740.6"));
    // The button's x is 194 + 6 * 72 = 626, so the line runs from 629 to 659; its y is a quarter
    // of the size below the top, 731.6 + 9.
    EXPECT_TRUE(find("line 659 740.6"));
    // Note component: blue square.
    EXPECT_TRUE(find("fill color ff0000ff"));
    EXPECT_TRUE(find("rect 770 731.6 36 36"));
    size_t rects = 0;
    for (const std::string &line : log) rects += line.compare(0, 4, "rect") == 0;
    // The bar twice; each button once, the bordered ones twice.
    EXPECT_EQ(rects, 2u + 9u + 1u + 1u + 1u);
}

TEST_F(AnnotationBarTest, UnboundTheBarIsNotVisible)
{
    EXPECT_FALSE(bar->isVisible());
    // Binding null is allowed and counts as unbound.
    bar->bindView(nullptr);
    EXPECT_FALSE(bar->isVisible());
}

}  // namespace
